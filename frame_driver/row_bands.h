// SPDX-License-Identifier: GPL-2.0-or-later
// The one parallel schedule of both filters and of the host's conversions:
// a frame's rows are cut into contiguous bands, and one job on the process's
// workers runs every band (per phase, where a later step reads what an
// earlier one wrote anywhere in the frame).
#pragma once

#include <algorithm>
#include <cstdint>

#include "frame_driver/worker_count.h"
#include "frame_driver/worker_pool.h"

namespace frame_driver {

// Rows [begin, end).
struct RowBand {
    int32_t begin;
    int32_t end;
};

// Band `band` when `rows` rows from `first_row` on are cut into `bands`
// contiguous bands whose sizes differ by at most one, the larger ones first.
inline RowBand row_band(int32_t first_row, int32_t rows, int band, int bands) {
    const int32_t base = rows / bands;
    const int32_t larger = rows % bands;
    const int32_t begin = first_row + band * base + std::min<int32_t>(band, larger);
    return {begin, begin + base + (band < larger ? 1 : 0)};
}

// Bands for `rows` rows (or other items) of `row_cost` units of work each: up to
// `bands_per_worker` for each worker the calling thread may use, no more
// than there are rows, and no more than leave each band `min_cost_per_band`
// units, so that small frames stay on the calling thread. Several bands a
// worker keep a frame moving when the system gives a worker's CPU to
// someone else (the encoder beside us): the preempted worker holds back one
// small band while the others, the calling thread among them, take the rest.
inline int band_count(int64_t rows, int64_t row_cost, int64_t min_cost_per_band,
                      int bands_per_worker) {
    if (rows <= 0) {
        return 1;
    }
    const int64_t total = rows * std::max<int64_t>(row_cost, 0);
    const int64_t by_cost = min_cost_per_band > 0 ? total / min_cost_per_band : rows;
    const int64_t limit =
        std::min<int64_t>(int64_t{worker_limit()} * std::max(bands_per_worker, 1), rows);
    return static_cast<int>(std::clamp<int64_t>(by_cost, 1, limit));
}

// One call of a band's work: its rows, its number among the bands, the
// phase, and the number of the thread running it, from 0 to
// band_workers(bands) - 1, for scratch kept per worker.
struct BandCall {
    RowBand rows;
    int band;
    int phase;
    int worker;
};

// How many threads take part in a job of `bands` bands on the calling thread.
inline int band_workers(int bands) {
    return std::max(std::min(bands, worker_limit()), 1);
}

// Runs body(call) for every band of `rows` rows from `first_row` cut into
// `bands` bands, in `phases` phases: a band starts when the bands of the
// phase before that `waits` names have finished (by default all of them).
// Every band is called, even an empty one.
template <typename Body>
void for_each_band_in_phases(int32_t first_row, int32_t rows, int bands, int phases,
                             const Body& body, PhaseWaits waits = PhaseWaits::whole_phase) {
    struct Task final : BandTask {
        Task(const Body& b, int32_t first, int32_t count, int n)
            : body(b), first_row(first), rows(count), bands(n) {}
        void run(int phase, int band, int worker) const noexcept override {
            body(BandCall{row_band(first_row, rows, band, bands), band, phase, worker});
        }
        const Body& body;
        int32_t first_row;
        int32_t rows;
        int bands;
    };
    bands = std::max(bands, 1);
    const Task task(body, first_row, std::max(rows, 0), bands);
    run_band_task(bands, phases, band_workers(bands), task, waits);
}

// Runs body(call) for every band, as above in one phase.
template <typename Body>
void for_each_band(int32_t first_row, int32_t rows, int bands, const Body& body) {
    for_each_band_in_phases(first_row, rows, bands, 1, body);
}

// Runs body(begin, end) over items [0, count) cut into contiguous spans of
// at least `min_per_span` items, a few for each worker (as band_count
// explains): for work on a frame taken as one run of pixels.
template <typename Body>
void for_each_span(int64_t count, int64_t min_per_span, const Body& body) {
    if (count <= 0) {
        return;
    }
    constexpr int spans_per_worker = 4;
    const int spans = band_count(count, 1, min_per_span, spans_per_worker);
    struct Task final : BandTask {
        Task(const Body& b, int64_t n, int s) : body(b), count(n), spans(s) {}
        void run(int, int span, int) const noexcept override {
            body(count * span / spans, count * (span + 1) / spans);
        }
        const Body& body;
        int64_t count;
        int spans;
    };
    const Task task(body, count, spans);
    run_band_task(spans, 1, band_workers(spans), task);
}

}  // namespace frame_driver
