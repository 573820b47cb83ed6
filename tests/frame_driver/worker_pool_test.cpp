// SPDX-License-Identifier: GPL-2.0-or-later
// The process's workers: every band of every phase runs once, a phase starts
// only after the one before it (or, when the job says so, after the
// neighbouring bands of it), and callers on several threads at once (or from
// inside a band) all finish.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "frame_driver/row_bands.h"
#include "frame_driver/worker_count.h"

namespace {

using frame_driver::PhaseWaits;

struct JobShape {
    int bands;
    int phases;
    int workers;  // the calling thread's limit
    PhaseWaits waits = PhaseWaits::whole_phase;
};

std::string shape_name(const JobShape& s) {
    return std::to_string(s.bands) + "_bands_" + std::to_string(s.phases) + "_phases_" +
           std::to_string(s.workers) + "_workers" +
           (s.waits == PhaseWaits::neighbour_bands ? "_neighbours" : "");
}

// Runs a job that records, for every band of every phase, how often it ran,
// how many bands of the phase before (and how many phases of each of its
// neighbouring bands) had finished when it started, and whether another
// band held its worker's number at the same time.
struct Record {
    std::vector<std::atomic<int>> runs;
    std::vector<std::atomic<int>> finished_in_phase;
    std::vector<std::atomic<int>> phases_of_band;  // phases each band has finished
    std::vector<int> earlier_finished_at_start;
    std::vector<int> least_neighbour_phases_at_start;
    std::vector<std::atomic<int>> inside_worker;  // bands running under each worker number
    std::atomic<int> shared_workers{0};
    std::atomic<int> workers_out_of_range{0};

    explicit Record(const JobShape& s)
        : runs(static_cast<size_t>(s.bands * s.phases)),
          finished_in_phase(static_cast<size_t>(s.phases)),
          phases_of_band(static_cast<size_t>(s.bands)),
          earlier_finished_at_start(static_cast<size_t>(s.bands * s.phases), -1),
          least_neighbour_phases_at_start(static_cast<size_t>(s.bands * s.phases), -1),
          inside_worker(static_cast<size_t>(s.bands)) {}
};

// The body of a recorded job of shape `s`.
auto recording_body(const JobShape& s, Record& record) {
    return [&s, &record,
            workers = frame_driver::band_workers(s.bands)](const frame_driver::BandCall& call) {
        const size_t item = static_cast<size_t>(call.phase * s.bands + call.band);
        if (call.worker < 0 || call.worker >= workers) {
            record.workers_out_of_range += 1;
            return;
        }
        auto& inside = record.inside_worker[static_cast<size_t>(call.worker)];
        record.shared_workers += inside.fetch_add(1) != 0;
        record.earlier_finished_at_start[item] =
            call.phase == 0 ? s.bands : record.finished_in_phase[call.phase - 1].load();
        int least = s.phases;
        for (int band = std::max(call.band - 1, 0); band <= std::min(call.band + 1, s.bands - 1);
             ++band) {
            least = std::min(least, record.phases_of_band[static_cast<size_t>(band)].load());
        }
        record.least_neighbour_phases_at_start[item] = least;
        record.runs[item].fetch_add(1);
        inside.fetch_sub(1);
        record.finished_in_phase[call.phase].fetch_add(1);
        record.phases_of_band[static_cast<size_t>(call.band)].fetch_add(1);
    };
}

void run_recorded(const JobShape& s, Record& record, int32_t rows) {
    const frame_driver::WorkerLimitScope limit(s.workers);
    frame_driver::for_each_band_in_phases(0, rows, s.bands, s.phases, recording_body(s, record),
                                          s.waits);
}

// Every band of every phase ran once, on a worker number of its own, after
// what the job's rule makes it wait for: the whole phase before, or bands
// k - 1 .. k + 1 of it.
void expect_complete(const JobShape& s, const Record& record) {
    EXPECT_EQ(record.workers_out_of_range.load(), 0);
    EXPECT_EQ(record.shared_workers.load(), 0);
    for (int item = 0; item < s.bands * s.phases; ++item) {
        SCOPED_TRACE("band " + std::to_string(item % s.bands) + " of phase " +
                     std::to_string(item / s.bands));
        EXPECT_EQ(record.runs[item].load(), 1);
        if (s.waits == PhaseWaits::whole_phase) {
            EXPECT_EQ(record.earlier_finished_at_start[item], s.bands);
        } else {
            EXPECT_GE(record.least_neighbour_phases_at_start[item], item / s.bands);
        }
    }
}

class BandJobs : public testing::TestWithParam<JobShape> {};

TEST_P(BandJobs, RunEveryBandOnceAndEachPhaseAfterTheOneBefore) {
    const JobShape s = GetParam();
    for (int repeat = 0; repeat < 50; ++repeat) {
        Record record(s);
        run_recorded(s, record, 1000);
        expect_complete(s, record);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, BandJobs,
                         testing::Values(JobShape{1, 1, 1}, JobShape{1, 3, 8}, JobShape{4, 1, 1},
                                         JobShape{8, 5, 8}, JobShape{7, 9, 3}, JobShape{32, 4, 8},
                                         JobShape{64, 3, 64}),
                         [](const auto& info) { return shape_name(info.param); });

// One band, two (each the other's neighbour), odd counts, more bands than
// workers and as many.
INSTANTIATE_TEST_SUITE_P(NeighbourShapes, BandJobs,
                         testing::Values(JobShape{1, 5, 8, PhaseWaits::neighbour_bands},
                                         JobShape{2, 7, 8, PhaseWaits::neighbour_bands},
                                         JobShape{3, 9, 3, PhaseWaits::neighbour_bands},
                                         JobShape{7, 9, 8, PhaseWaits::neighbour_bands},
                                         JobShape{13, 8, 8, PhaseWaits::neighbour_bands},
                                         JobShape{33, 5, 4, PhaseWaits::neighbour_bands},
                                         JobShape{64, 4, 64, PhaseWaits::neighbour_bands}),
                         [](const auto& info) { return shape_name(info.param); });

// Under the neighbour rule a band does not wait for bands farther away: band 0
// of phase 1 runs while band 2 of phase 0 is still running (and waits for
// it, up to a bound far beyond any band, where a whole-phase wait would
// never let it).
TEST(NeighbourWaits, ABandDoesNotWaitForBandsBeyondItsNeighbours) {
    const frame_driver::WorkerLimitScope limit(3);
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> near_band_ran{false};
        std::atomic<int> far_band_saw_it{0};
        frame_driver::for_each_band_in_phases(
            0, 30, 3, 2,
            [&](const frame_driver::BandCall& call) {
                if (call.phase == 1 && call.band == 0) {
                    near_band_ran = true;
                }
                if (call.phase == 0 && call.band == 2) {
                    const auto give_up =
                        std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (!near_band_ran && std::chrono::steady_clock::now() < give_up) {
                        std::this_thread::yield();
                    }
                    far_band_saw_it = near_band_ran ? 1 : 0;
                }
            },
            PhaseWaits::neighbour_bands);
        ASSERT_EQ(far_band_saw_it.load(), 1) << "round " << round;
    }
}

// Jobs of different sizes one after another, back to back and after pauses
// long enough for the workers to fall asleep: a worker that has not yet left
// one job, or is not wanted by the next, or must be woken, never runs a band
// twice, under a number the job did not give out, or with the wrong phase.
TEST(BandJobsInTurn, ChangingSizesAndIdlePausesKeepEveryJobWhole) {
    const JobShape shapes[] = {{16, 3, 8},
                               {3, 2, 3},
                               {64, 1, 64},
                               {2, 6, 2},
                               {9, 4, 5},
                               {11, 5, 8, PhaseWaits::neighbour_bands},
                               {4, 3, 4, PhaseWaits::neighbour_bands},
                               {64, 3, 64, PhaseWaits::neighbour_bands},
                               {1, 4, 8, PhaseWaits::neighbour_bands}};
    for (int round = 0; round < 72; ++round) {
        const JobShape& s = shapes[round % std::size(shapes)];
        SCOPED_TRACE("round " + std::to_string(round));
        if (round % 8 == 7) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Record record(s);
        run_recorded(s, record, 500);
        expect_complete(s, record);
    }
}

// The bands cover the rows exactly, the larger ones first, whoever runs them.
TEST(RowBands, CoverTheRowsInOrderWithSizesOneApart) {
    for (int32_t rows : {0, 1, 5, 1080}) {
        for (int bands : {1, 3, 8}) {
            std::vector<frame_driver::RowBand> seen(static_cast<size_t>(bands));
            frame_driver::for_each_band(10, rows, bands, [&](const frame_driver::BandCall& call) {
                seen[static_cast<size_t>(call.band)] = call.rows;
            });
            int32_t next = 10;
            for (const frame_driver::RowBand& band : seen) {
                EXPECT_EQ(band.begin, next);
                EXPECT_GE(band.end - band.begin, rows / bands);
                EXPECT_LE(band.end - band.begin, rows / bands + 1);
                next = band.end;
            }
            EXPECT_EQ(next, 10 + rows);
        }
    }
}

// Several threads call at once, as a host that renders frames in parallel
// does, and one band calls again from inside: every job completes in full.
// The callers that find the pool busy run their bands themselves, under
// either rule; half the callers' jobs wait for neighbouring bands only.
TEST(Callers, OnSeveralThreadsAndNestedAllFinish) {
    const JobShape outers[] = {{6, 4, 8}, {7, 4, 8, PhaseWaits::neighbour_bands}};
    const JobShape inners[] = {{5, 2, 8}, {5, 3, 8, PhaseWaits::neighbour_bands}};
    std::vector<std::thread> callers;
    std::atomic<int> failures{0};
    for (int caller = 0; caller < 6; ++caller) {
        callers.emplace_back([&, caller] {
            const JobShape& outer = outers[caller % 2];
            const JobShape& inner = inners[caller / 2 % 2];
            for (int repeat = 0; repeat < 100; ++repeat) {
                Record record(outer);
                Record nested(inner);
                const frame_driver::WorkerLimitScope limit(outer.workers);
                const auto recording = recording_body(outer, record);
                frame_driver::for_each_band_in_phases(
                    0, 100, outer.bands, outer.phases,
                    [&](const frame_driver::BandCall& call) {
                        if (call.band == 0 && call.phase == 1) {
                            run_recorded(inner, nested, 50);
                        }
                        recording(call);
                    },
                    outer.waits);
                expect_complete(outer, record);
                expect_complete(inner, nested);
                for (const auto& runs : record.runs) {
                    failures += runs.load() != 1;
                }
                for (const auto& runs : nested.runs) {
                    failures += runs.load() != 1;
                }
            }
        });
    }
    for (std::thread& t : callers) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

TEST(Spans, CoverEveryItemOnce) {
    for (int64_t count : {int64_t{1}, int64_t{1000}, int64_t{1} << 22}) {
        std::vector<std::atomic<uint8_t>> seen(static_cast<size_t>(count));
        const frame_driver::WorkerLimitScope limit(8);
        frame_driver::for_each_span(count, 1000, [&](int64_t first, int64_t last) {
            for (int64_t i = first; i < last; ++i) {
                seen[static_cast<size_t>(i)].fetch_add(1);
            }
        });
        int64_t wrong = 0;
        for (const auto& s : seen) {
            wrong += s.load() != 1;
        }
        EXPECT_EQ(wrong, 0) << count << " items";
    }
}

TEST(WorkerCount, ReadsTheFirstEntryOfACountList) {
    struct Case {
        const char* text;
        int count;
    };
    for (const Case c :
         {Case{nullptr, 0}, Case{"", 0}, Case{"4", 4}, Case{" 3", 3}, Case{"6,2", 6}, Case{"0", 0},
          Case{"-2", 0}, Case{"four", 0}, Case{"4x", 0}, Case{"99999999999999999999", 0}}) {
        EXPECT_EQ(frame_driver::worker_count_from_text(c.text), c.count)
            << (c.text ? c.text : "(unset)");
    }
}

TEST(WorkerCount, AQuotaPaysForWholeCpusRoundedUp) {
    struct Case {
        long long quota, period;
        int cpus;
    };
    for (const Case c : {Case{-1, 100000, 0}, Case{200000, 100000, 2}, Case{150000, 100000, 2},
                         Case{50000, 100000, 1}, Case{100000, 0, 0}}) {
        EXPECT_EQ(frame_driver::cpus_of_quota(c.quota, c.period), c.cpus)
            << c.quota << "/" << c.period;
    }
}

TEST(WorkerCount, AThreadsLimitHoldsForItsScopeOnItsThreadOnly) {
    const int process = frame_driver::worker_limit();
    {
        const frame_driver::WorkerLimitScope limit(3);
        EXPECT_EQ(frame_driver::worker_limit(), 3);
        int elsewhere = 0;
        std::thread([&] { elsewhere = frame_driver::worker_limit(); }).join();
        EXPECT_EQ(elsewhere, process);
        const frame_driver::WorkerLimitScope unchanged(0);
        EXPECT_EQ(frame_driver::worker_limit(), 3);
    }
    EXPECT_EQ(frame_driver::worker_limit(), process);
}

}  // namespace
