// SPDX-License-Identifier: GPL-2.0-or-later
#include "frei0r_effects/effect_instance.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include "filter_skeleton/frame_plan.h"
#include "frame_driver/worker_count.h"
#include "frei0r_effects/parameter_mapping.h"
#include "host_interface/frame_limits.h"
#include "yc48_kernels/rgba_kernels.h"

namespace frei0r_effects {
namespace {

TrackRange track_range(const FilterTable& table, int index) {
    return {table.track_minimums[index], table.track_maximums[index]};
}

// Memory for one frame, not touched here: a value-initialised frame would
// write every page once before the first frame writes it again. A frame
// of a huge page or more is aligned to huge pages and asks for them, which
// spares most page faults of the first frame; the request is advice, and
// a kernel that ignores it changes nothing else.
PixelYC* frame_memory(int32_t width, int32_t height) {
    constexpr size_t huge_page = size_t{2} << 20;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels > std::numeric_limits<size_t>::max() / sizeof(PixelYC) - huge_page) {
        throw std::bad_alloc();
    }
    const size_t bytes = pixels * sizeof(PixelYC);
    void* memory = nullptr;
    if (bytes >= huge_page) {
        const size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
        memory = std::aligned_alloc(huge_page, rounded);
        if (memory != nullptr) {
            madvise(memory, rounded, MADV_HUGEPAGE);
        }
    } else {
        memory = std::malloc(bytes > 0 ? bytes : 1);
    }
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<PixelYC*>(memory);
}

}  // namespace

bool frame_size_accepted(uint64_t width, uint64_t height) {
    // The hosts' default limit, which a frei0r user cannot change: a size no
    // video has is refused before anything is allocated for it.
    return width != 0 && height != 0 &&
           !host_interface::frame_size_fault(width, height, host_interface::default_max_pixels);
}

int workers_from_environment() {
    const char* text = std::getenv("YC_FREI0R_THREADS");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    char* end = nullptr;
    const long workers = std::strtol(text, &end, 10);
    if (*end != '\0' || workers <= 0 || workers > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(workers);
}

EffectInstance::EffectInstance(const filter_skeleton::FilterDeclaration& filter,
                               const FilterTable& table, int32_t width, int32_t height, int workers)
    : filter_(filter),
      record_(table),
      width_(width),
      height_(height),
      workers_(workers),
      track_values_(table.track_defaults, table.track_defaults + table.track_count),
      check_values_(table.check_defaults, table.check_defaults + table.check_count),
      edit_(frame_memory(width, height)),
      work_(frame_memory(width, height)) {
    record_.track_values = track_values_.data();
    record_.check_values = check_values_.data();
}

void EffectInstance::FreeFrame::operator()(PixelYC* pixels) const noexcept {
    std::free(pixels);
}

void EffectInstance::set_parameter(int index, double fraction) {
    if (index >= 0 && index < track_count()) {
        track_values_[index] = track_value_from_fraction(fraction, track_range(record_, index));
    } else if (index >= track_count() && index < parameter_count()) {
        check_values_[index - track_count()] = check_value_from_fraction(fraction);
    }
    frame_work_.reset();
}

double EffectInstance::parameter(int index) const {
    if (index >= 0 && index < track_count()) {
        return fraction_from_track_value(track_values_[index], track_range(record_, index));
    }
    if (index >= track_count() && index < parameter_count()) {
        return fraction_from_check_value(check_values_[index - track_count()]);
    }
    return 0.0;
}

// One job a frame (filter_skeleton/frame_plan.h). When the output is not
// the input and the filter's plan allows it, the first pass reads the RGBA
// rows through the conversion as it goes (or each band converts the rows it
// reads into its worker's copy), and each band converts its rows of the
// result back after its last pass, so that each RGBA frame crosses memory
// once each way. Otherwise each band's pixels are converted into YC48 in a
// phase of their own, the filter's passes run, and each band is converted
// back as soon as its last pass is done; `out` may then be `in`: every band
// has read its input before any writes its output.
void EffectInstance::filter(const uint8_t* in, uint8_t* out) {
    // The instance's cap holds for the length of the frame, on this thread
    // only: another instance filtering on the same thread keeps its own.
    const frame_driver::WorkerLimitScope limit(workers_);
    FrameInfo frame{};
    frame.edit_frame = edit_.get();
    frame.work_frame = work_.get();
    frame.width = width_;
    frame.height = height_;
    frame.buffer_width = width_;
    const filter_skeleton::FrameSize size{width_, height_};
    if (!frame_work_) {
        frame_work_ = filter_skeleton::frame_work(filter_, record_, frame);
        if (frame_work_->plan && filter_skeleton::runs_on_band_copies(*frame_work_->plan)) {
            const std::size_t pixels =
                filter_skeleton::band_copies_pixels(*frame_work_->plan, size);
            if (band_copies_.size() < pixels) {
                band_copies_.resize(pixels);
            }
        }
    }
    const filter_skeleton::FrameWork& work = *frame_work_;
    const bool from_host = work.plan && in != out && work.plan->from_host.pass;
    // Without passes (no interior, nothing to do, or memory short: then the
    // next frame tries again) the frame goes out as it came.
    const filter_skeleton::ResultBuffer result_buffer =
        from_host ? work.plan->from_host.result : work.result;
    const PixelYC* result = work.plan && result_buffer == filter_skeleton::ResultBuffer::work_frame
                                ? work_.get()
                                : edit_.get();
    const yc48_kernels::RgbaKernels& kernels = yc48_kernels::process_rgba_kernels();
    // A band's pixels fit the kernels' count: a frame's are within the
    // hosts' pixel limit.
    const auto count_of = [this](frame_driver::RowBand rows) {
        return static_cast<int32_t>((rows.end - rows.begin) * width_);
    };
    const auto rgba_row = [this](const uint8_t* frame, int32_t row) {
        return frame + 4 * static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
    };
    // The frame's rows follow each other without a gap, so a conversion
    // from a column on may run on into the rows below.
    const filter_skeleton::RowConversion convert_row = [&](int32_t row, int32_t first,
                                                           int32_t count, PixelYC* to) {
        kernels.rgba8_to_yc(rgba_row(in, row) + 4 * static_cast<std::size_t>(first), to, count);
    };
    const filter_skeleton::ConversionIn convert_in = [&](frame_driver::RowBand rows,
                                                         filter_skeleton::PixelRows to) {
        convert_row(rows.begin, 0, count_of(rows), to.row(rows.begin));
    };
    const filter_skeleton::ConversionOut convert_out = [&](frame_driver::RowBand rows) {
        const std::size_t first = static_cast<std::size_t>(rows.begin) * width_;
        kernels.yc_to_rgba8(result + first, rgba_row(in, rows.begin), out + 4 * first,
                            count_of(rows));
    };
    if (from_host) {
        filter_skeleton::run_from_host(size, *work.plan, convert_row, convert_out);
        return;
    }
    if (work.plan && in != out && filter_skeleton::runs_on_band_copies(*work.plan)) {
        filter_skeleton::run_with_band_copies(size, *work.plan, band_copies_.data(), convert_in,
                                              convert_out);
        return;
    }
    const filter_skeleton::PixelRows edit_rows{edit_.get(), width_};
    filter_skeleton::run_with_conversions(
        size, work.plan ? &*work.plan : nullptr,
        [&](frame_driver::RowBand rows) { convert_in(rows, edit_rows); }, convert_out);
    if (!work.plan) {
        // Nothing was planned (no passes, or memory short): the next frame
        // plans again.
        frame_work_.reset();
    }
}

}  // namespace frei0r_effects
