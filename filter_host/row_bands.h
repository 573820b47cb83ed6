// The host's one schedule for work on a frame: inside a parallel region, each
// thread takes a contiguous band of `count` rows (or row pairs).
#pragma once

#include <omp.h>

namespace filter_host {

struct RowBand {
    int first;
    int last;  // exclusive
};

inline RowBand band_of(int job, int jobs, int count) {
    return {static_cast<int>(static_cast<long long>(count) * job / jobs),
            static_cast<int>(static_cast<long long>(count) * (job + 1) / jobs)};
}

// Called inside a parallel region.
inline RowBand this_threads_band(int count) {
    return band_of(omp_get_thread_num(), omp_get_num_threads(), count);
}

}  // namespace filter_host
