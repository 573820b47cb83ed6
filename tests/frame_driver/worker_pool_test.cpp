// SPDX-License-Identifier: GPL-2.0-or-later
// The process's workers: every band of every phase runs once, a phase starts
// only after the one before it, and callers on several threads at once (or
// from inside a band) all finish.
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

struct JobShape {
    int bands;
    int phases;
    int workers;  // the calling thread's limit
};

// Runs a job that records, for every band of every phase, how often it ran,
// how many bands of the phase before had finished when it started, and
// whether another band held its worker's number at the same time.
struct Record {
    std::vector<std::atomic<int>> runs;
    std::vector<std::atomic<int>> finished_in_phase;
    std::vector<int> earlier_finished_at_start;
    std::vector<std::atomic<int>> inside_worker;  // bands running under each worker number
    std::atomic<int> shared_workers{0};
    std::atomic<int> workers_out_of_range{0};

    explicit Record(const JobShape& s)
        : runs(static_cast<size_t>(s.bands * s.phases)),
          finished_in_phase(static_cast<size_t>(s.phases)),
          earlier_finished_at_start(static_cast<size_t>(s.bands * s.phases), -1),
          inside_worker(static_cast<size_t>(s.bands)) {}
};

void run_recorded(const JobShape& s, Record& record, int32_t rows) {
    const frame_driver::WorkerLimitScope limit(s.workers);
    const int workers = frame_driver::band_workers(s.bands);
    frame_driver::for_each_band_in_phases(
        0, rows, s.bands, s.phases, [&](const frame_driver::BandCall& call) {
            const size_t item = static_cast<size_t>(call.phase * s.bands + call.band);
            if (call.worker < 0 || call.worker >= workers) {
                record.workers_out_of_range += 1;
                return;
            }
            auto& inside = record.inside_worker[static_cast<size_t>(call.worker)];
            record.shared_workers += inside.fetch_add(1) != 0;
            record.earlier_finished_at_start[item] =
                call.phase == 0 ? s.bands : record.finished_in_phase[call.phase - 1].load();
            record.runs[item].fetch_add(1);
            inside.fetch_sub(1);
            record.finished_in_phase[call.phase].fetch_add(1);
        });
}

void expect_complete(const JobShape& s, const Record& record) {
    EXPECT_EQ(record.workers_out_of_range.load(), 0);
    EXPECT_EQ(record.shared_workers.load(), 0);
    for (int item = 0; item < s.bands * s.phases; ++item) {
        SCOPED_TRACE("band " + std::to_string(item % s.bands) + " of phase " +
                     std::to_string(item / s.bands));
        EXPECT_EQ(record.runs[item].load(), 1);
        EXPECT_EQ(record.earlier_finished_at_start[item], s.bands);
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
                         [](const auto& info) {
                             const JobShape& s = info.param;
                             return std::to_string(s.bands) + "_bands_" + std::to_string(s.phases) +
                                    "_phases_" + std::to_string(s.workers) + "_workers";
                         });

// Jobs of different sizes one after another, back to back and after pauses
// long enough for the workers to fall asleep: a worker that has not yet left
// one job, or is not wanted by the next, or must be woken, never runs a band
// twice, under a number the job did not give out, or with the wrong phase.
TEST(BandJobsInTurn, ChangingSizesAndIdlePausesKeepEveryJobWhole) {
    const JobShape shapes[] = {{16, 3, 8}, {3, 2, 3}, {64, 1, 64}, {2, 6, 2}, {9, 4, 5}};
    for (int round = 0; round < 40; ++round) {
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
TEST(Callers, OnSeveralThreadsAndNestedAllFinish) {
    const JobShape outer{6, 4, 8};
    const JobShape inner{5, 2, 8};
    std::vector<std::thread> callers;
    std::atomic<int> failures{0};
    for (int caller = 0; caller < 6; ++caller) {
        callers.emplace_back([&] {
            for (int repeat = 0; repeat < 100; ++repeat) {
                Record record(outer);
                Record nested(inner);
                const frame_driver::WorkerLimitScope limit(outer.workers);
                frame_driver::for_each_band_in_phases(
                    0, 100, outer.bands, outer.phases, [&](const frame_driver::BandCall& call) {
                        if (call.band == 0 && call.phase == 1) {
                            run_recorded(inner, nested, 50);
                        }
                        record.runs[static_cast<size_t>(call.phase * outer.bands + call.band)]
                            .fetch_add(1);
                    });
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
