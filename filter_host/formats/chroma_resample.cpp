// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/chroma_resample.h"

#include <algorithm>

namespace filter_host {
namespace {

// `n` samples to `full`, for lines of any sample type.
template <typename T>
void upsample_samples(const T* in, int n, T* out, int full, Siting siting) {
    // Indices are clamped, so a missing neighbour at either edge repeats the end sample.
    auto at = [&](int i) -> int32_t { return in[std::clamp(i, 0, n - 1)]; };
    // Writes pixels 2k and 2k+1; when full is odd the last sample has no second pixel and is
    // copied alone.
    auto one = [&](int k) {
        const int first = 2 * k;
        const bool pair = first + 1 < full;
        if (siting == Siting::cosited) {
            out[first] = in[k];
            if (pair) {
                // Co-sited: samples 10 and 15 give (10 + 15 + 1) >> 1 = 13 between them, and going
                // down takes 10 back.
                out[first + 1] = static_cast<T>(cosited_between(in[k], at(k + 1)));
            }
        } else if (pair) {
            // Centred, with C++20's flooring shift: neighbours 10 and 30 give (10 - 30) >> 3 = -3,
            // so a sample of 20 becomes 17 and 23, whose mean (17 + 23) >> 1 is 20 again.
            const int32_t quarter_slope = centred_quarter_slope(at(k - 1), at(k + 1));
            out[first] = static_cast<T>(in[k] + quarter_slope);
            out[first + 1] = static_cast<T>(in[k] - quarter_slope);
        } else {
            out[first] = in[k];
        }
    };
    // With fewer than three samples every sample goes through the clamped path.
    if (n < 3) {
        for (int k = 0; k < n; ++k) {
            one(k);
        }
        return;
    }
    // Inside the line every sample has both neighbours and covers two pixels.
    one(0);
    if (siting == Siting::cosited) {
        for (int k = 1; k < n - 1; ++k) {
            out[2 * k] = in[k];
            out[2 * k + 1] = static_cast<T>(cosited_between(in[k], in[k + 1]));
        }
    } else {
        for (int k = 1; k < n - 1; ++k) {
            const int32_t quarter_slope = centred_quarter_slope(in[k - 1], in[k + 1]);
            out[2 * k] = static_cast<T>(in[k] + quarter_slope);
            out[2 * k + 1] = static_cast<T>(in[k] - quarter_slope);
        }
    }
    // The last sample also handles an odd `full`, where it covers only one pixel.
    one(n - 1);
}

// `full` samples to (full + 1) / 2, for lines of any sample type.
template <typename T>
void downsample_samples(const T* in, int full, T* out, Siting siting) {
    // Odd `full` leaves one sample after the pairs: full 5 gives 2 pairs and out[2] = in[4].
    const int pairs = full / 2;
    if (siting == Siting::centred) {
        for (int j = 0; j < pairs; ++j) {
            out[j] = static_cast<T>(centred_mean(in[2 * j], in[2 * j + 1]));
        }
    } else {
        for (int j = 0; j < pairs; ++j) {
            out[j] = in[2 * j];
        }
    }
    if (2 * pairs < full) {
        out[pairs] = in[2 * pairs];
    }
}

}  // namespace

void upsample_line(const std::vector<int32_t>& in, std::vector<int32_t>& out, int full,
                   Siting siting) {
    // The output is sized first, since the sample routine writes through a raw pointer.
    out.resize(static_cast<size_t>(full));
    upsample_samples(in.data(), static_cast<int>(in.size()), out.data(), full, siting);
}

void downsample_line(const std::vector<int32_t>& in, std::vector<int32_t>& out, Siting siting) {
    const int full = static_cast<int>(in.size());
    // 5 samples give (5 + 1) / 2 = 3.
    out.resize(static_cast<size_t>((full + 1) / 2));
    downsample_samples(in.data(), full, out.data(), siting);
}

void upsample_row(const int16_t* in, int n, int16_t* out, int full, Siting siting) {
    upsample_samples(in, n, out, full, siting);
}

void downsample_row(const int16_t* in, int full, int16_t* out, Siting siting) {
    downsample_samples(in, full, out, siting);
}

}  // namespace filter_host
