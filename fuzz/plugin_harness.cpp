// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/plugin_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame_driver/worker_count.h"
#include "host_interface/process_call.h"

namespace fuzz {
namespace {

// Pixels kept before and after each buffer; a write there is a write outside
// the frame that AddressSanitizer cannot see, since it is inside the block.
constexpr size_t guard_pixels = 32;

// Prints the geometry and both runs' thread counts and code paths, so the abort message alone
// names the configuration that broke, then aborts so the harness turns the broken promise into a
// crash.
[[noreturn]] void fail(const char* what, const PluginCase& input) {
    std::fprintf(stderr,
                 "plug-in fault: %s (width %d, height %d, buffer_width %d, threads %d/%d, "
                 "paths %d/%d)\n",
                 what, input.width, input.height, input.buffer_width, input.first_run_threads,
                 input.second_run_threads, input.first_run_variant, input.second_run_variant);
    std::abort();
}

// Bytes past the end read as 0, so a short input still decodes; for example, bytes {0x01, 0x02} at
// offset 0 give 0x00000201.
uint32_t read_le32(std::span<const uint8_t> bytes, size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        const size_t at = offset + i;
        const uint32_t byte = at < bytes.size() ? bytes[at] : 0;
        value |= byte << (8 * i);
    }
    return value;
}

// Uses the same rule as read_le32: an offset past the end reads as 0.
uint8_t read_byte(std::span<const uint8_t> bytes, size_t offset) {
    return offset < bytes.size() ? bytes[offset] : 0;
}

// A value that differs from place to place and from buffer to buffer, so a
// stray write of "the same" value is unlikely to go unnoticed.
int16_t marker_sample(uint32_t salt, size_t index) {
    // Mixes the index with the salt, so two buffers with different salts hold different markers at
    // the same index.
    uint32_t x = static_cast<uint32_t>(index) * 2654435761u ^ salt * 40503u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    // Keeps the low 16 bits and reads them as signed, so markers cover the whole 16-bit range,
    // including values outside the nominal pixel ranges.
    return static_cast<int16_t>(x & 0xffff);
}

// Gives each pixel three consecutive sample indices, so every component of every pixel gets its
// own marker.
PixelYC marker_pixel(uint32_t salt, size_t index) {
    return PixelYC{marker_sample(salt, 3 * index), marker_sample(salt, 3 * index + 1),
                   marker_sample(salt, 3 * index + 2)};
}

// A dense width x height frame, row by row.
using DenseFrame = std::vector<PixelYC>;

DenseFrame frame_from_sample_bytes(const PluginCase& input) {
    const size_t pixels = static_cast<size_t>(input.width) * static_cast<size_t>(input.height);
    DenseFrame frame(pixels, PixelYC{0, 0, 0});
    // An odd trailing byte is dropped; with no whole sample, every pixel stays {0, 0, 0}.
    const size_t sample_count = input.sample_bytes.size() / 2;
    if (sample_count == 0) {
        return frame;
    }
    // Sample k wraps modulo sample_count. With 2 samples, pixel 0 takes samples 0, 1, 0 and pixel
    // 1 takes samples 1, 0, 1.
    auto sample = [&](size_t k) {
        const size_t at = 2 * (k % sample_count);
        // Little-endian, with the bit pattern read as signed, so bytes 0xFF 0xFF give -1.
        return static_cast<int16_t>(
            static_cast<uint16_t>(input.sample_bytes[at] | (input.sample_bytes[at + 1] << 8)));
    };
    for (size_t i = 0; i < pixels; ++i) {
        frame[i] = PixelYC{sample(3 * i), sample(3 * i + 1), sample(3 * i + 2)};
    }
    return frame;
}

// One host buffer: guards, then `height` rows of `buffer_width` pixels whose
// columns beyond `width` are padding, then guards. Guards and padding hold
// markers that must survive the call.
class GuardedBuffer {
public:
    // Width 3, buffer_width 5 and height 2 give 64 + 10 = 74 pixels. All of them start as markers,
    // and store() then overwrites only the frame pixels.
    GuardedBuffer(const PluginCase& input, uint32_t salt)
        : input_(input),
          salt_(salt),
          storage_(2 * guard_pixels +
                   static_cast<size_t>(input.height) * static_cast<size_t>(input.buffer_width)) {
        for (size_t i = 0; i < storage_.size(); ++i) {
            storage_[i] = marker_pixel(salt_, i);
        }
    }

    PixelYC* frame() {
        // The frame begins after the leading guards, so a write up to guard_pixels before or after
        // it stays inside the vector and is caught by outside_untouched.
        return storage_.data() + guard_pixels;
    }

    PixelYC& at(int32_t row, int32_t column) {
        // Row-major with stride buffer_width; callers keep row below height and column below
        // width.
        return frame()[static_cast<size_t>(row) * static_cast<size_t>(input_.buffer_width) +
                       static_cast<size_t>(column)];
    }

    // Copies only the first width columns of each row, so the padding columns keep their markers.
    void store(const DenseFrame& pixels) {
        for (int32_t r = 0; r < input_.height; ++r) {
            for (int32_t c = 0; c < input_.width; ++c) {
                at(r, c) = pixels[dense_index(r, c)];
            }
        }
    }

    // Compacts the strided frame back into the dense layout that the rules and the second-run
    // comparison use.
    DenseFrame load() {
        DenseFrame pixels(static_cast<size_t>(input_.width) * static_cast<size_t>(input_.height));
        for (int32_t r = 0; r < input_.height; ++r) {
            for (int32_t c = 0; c < input_.width; ++c) {
                pixels[dense_index(r, c)] = at(r, c);
            }
        }
        return pixels;
    }

    // True when every pixel outside the frame still holds its marker.
    bool outside_untouched() const {
        // Each marker is recomputed from the salt and the index, so no copy of the storage is
        // needed.
        for (size_t i = 0; i < storage_.size(); ++i) {
            if (!inside_frame(i) && !same_pixel(storage_[i], marker_pixel(salt_, i))) {
                return false;
            }
        }
        return true;
    }

private:
    size_t dense_index(int32_t row, int32_t column) const {
        return static_cast<size_t>(row) * static_cast<size_t>(input_.width) +
               static_cast<size_t>(column);
    }

    // The leading guards, and everything past height rows (the trailing guards), are outside the
    // frame. For example, with width 3 and stride 5, element 7 (row 1, column 2) is inside and
    // element 8 (column 3) is padding. Stride 0 happens only when width and padding are both 0,
    // and then the frame is empty.
    bool inside_frame(size_t storage_index) const {
        if (storage_index < guard_pixels) {
            return false;
        }
        const size_t element = storage_index - guard_pixels;
        const size_t stride = static_cast<size_t>(input_.buffer_width);
        if (stride == 0 || element / stride >= static_cast<size_t>(input_.height)) {
            return false;
        }
        return element % stride < static_cast<size_t>(input_.width);
    }

    // A reference: the case must outlive the buffer.
    const PluginCase& input_;
    uint32_t salt_;
    std::vector<PixelYC> storage_;
};

// The host's frame record with words past word 5 that the plug-in must not
// touch.
struct HostFrameRecord {
    FrameInfo info;
    // Sits directly after the six FrameInfo words, so a write past word 5 lands here.
    uint32_t trailer[4];
};

constexpr int32_t frame_word_0 = 0x13572468;
constexpr uint32_t trailer_word = 0xA5C3E1F0u;

struct RunResult {
    DenseFrame result;  // what edit_frame names after the call
    DenseFrame other;   // what work_frame names after the call
};

// edit_frame and work_frame are left out because the plug-in may exchange them; check_pointers
// judges those two words.
void check_record_untouched(const HostFrameRecord& record, const PluginCase& input) {
    if (record.info.unused_0 != frame_word_0 || record.info.width != input.width ||
        record.info.height != input.height || record.info.buffer_width != input.buffer_width) {
        fail("a FrameInfo word other than edit_frame/work_frame changed", input);
    }
    for (uint32_t word : record.trailer) {
        if (word != trailer_word) {
            fail("a word after FrameInfo word 5 changed", input);
        }
    }
}

void check_pointers(host_interface::BufferWords buffers, bool exchange_expected,
                    const PluginCase& input) {
    // Any pointer state other than kept or exchanged is refused before the exchange rule is
    // checked.
    if (buffers == host_interface::BufferWords::foreign) {
        fail("edit_frame/work_frame are neither kept nor exactly exchanged", input);
    }
    const bool exchanged = buffers == host_interface::BufferWords::exchanged;
    if (exchanged != exchange_expected) {
        fail(exchange_expected ? "buffers not exchanged" : "buffers exchanged", input);
    }
}

RunResult run_once(const FilterTable& table, const PluginRules& rules, const PluginCase& input,
                   const DenseFrame& input_frame, uint32_t scratch_salt, int threads, int variant) {
    // The two buffers use different salts, so guard contents copied from one buffer into the other
    // are still noticed.
    GuardedBuffer edit(input, 0x1001u);
    GuardedBuffer work(input, 0x2002u);
    edit.store(input_frame);
    // Work's frame gets markers salted per run, so a result that depends on the scratch contents
    // differs between the two runs.
    DenseFrame scratch(input_frame.size());
    for (size_t i = 0; i < scratch.size(); ++i) {
        scratch[i] = marker_pixel(scratch_salt, i);
    }
    work.store(scratch);

    // The host's own record: a byte copy of the table with the value arrays
    // filled in. The plug-in may read it but write none of it.
    std::vector<int32_t> tracks(input.tracks, input.tracks + std::size(input.tracks));
    std::vector<int32_t> checks(input.checks, input.checks + std::size(input.checks));
    const std::vector<int32_t> tracks_before = tracks;
    const std::vector<int32_t> checks_before = checks;
    FilterTable filter_record;
    // A byte copy keeps every word of the static table, unused ones included, and memcmp later
    // catches a change in any of them.
    std::memcpy(&filter_record, &table, sizeof filter_record);
    filter_record.track_values = tracks.data();
    filter_record.check_values = checks.data();
    FilterTable record_before;
    std::memcpy(&record_before, &filter_record, sizeof record_before);
    FilterTable table_before;
    // Snapshots the plug-in's own static table, which it could also write without going through
    // the host's copy.
    std::memcpy(&table_before, &table, sizeof table_before);

    HostFrameRecord frame{};
    frame.info.unused_0 = frame_word_0;
    frame.info.edit_frame = edit.frame();
    frame.info.work_frame = work.frame();
    frame.info.width = input.width;
    frame.info.height = input.height;
    frame.info.buffer_width = input.buffer_width;
    // Fills the trailer words after word 5 with the marker that check_record_untouched compares
    // against.
    std::fill(std::begin(frame.trailer), std::end(frame.trailer), trailer_word);

    // Held until the end of run_once, so the thread count decoded from the input governs the
    // process call.
    const frame_driver::WorkerLimitScope worker_limit(threads);
    // The code path is chosen before the call it is meant to affect.
    rules.select_variant(variant);
    const host_interface::ProcessResult call =
        host_interface::call_process(table.process, filter_record, frame.info);

    // Every contract check runs before a result is loaded, so only a call that kept the contract
    // yields a result.
    if (call.returned != 1) {
        fail("process returned something other than 1", input);
    }
    check_record_untouched(frame, input);
    check_pointers(call.buffers, rules.expects_exchange(input), input);
    if (std::memcmp(&filter_record, &record_before, sizeof filter_record) != 0 ||
        tracks != tracks_before || checks != checks_before) {
        fail("the host's filter record or its value arrays changed", input);
    }
    if (std::memcmp(&table, &table_before, sizeof table) != 0) {
        fail("the static FilterTable changed", input);
    }
    if (!edit.outside_untouched() || !work.outside_untouched()) {
        fail("a pixel outside the frame (guard or stride padding) was written", input);
    }

    const bool exchanged = call.buffers == host_interface::BufferWords::exchanged;
    RunResult run;
    // The result is taken from whichever buffer edit_frame names after the call.
    run.result = exchanged ? work.load() : edit.load();
    run.other = exchanged ? edit.load() : work.load();
    return run;
}

}  // namespace

PluginCase decode_plugin_case(const FilterTable& table, const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    PluginCase input;
    // Sides run from 0 to 64; zero-sized frames are part of the range under test.
    input.width = read_byte(bytes, 0) % 65;
    input.height = read_byte(bytes, 1) % 65;
    // Adds 0 to 255 pixels of padding, so the stride is never below the width.
    input.buffer_width = input.width + read_byte(bytes, 2);
    const uint8_t threads = read_byte(bytes, 3);  // and code paths
    // Byte 3 holds four 2-bit fields. For example, 0xB6 (10110110) gives first run 3 threads,
    // second run 2 threads, first path 3 and second path 2.
    input.first_run_threads = 1 + (threads & 3);
    input.second_run_threads = 1 + ((threads >> 2) & 3);
    input.first_run_variant = (threads >> 4) & 3;
    input.second_run_variant = (threads >> 6) & 3;

    size_t offset = 4;
    // A negative count in the table reads as 0, and counts above 8 are clamped; value slots that
    // are not read stay 0.
    const size_t track_count = std::min<size_t>(static_cast<size_t>(std::max(table.track_count, 0)),
                                                std::size(input.tracks));
    for (size_t i = 0; i < track_count; ++i, offset += 4) {
        input.tracks[i] = static_cast<int32_t>(read_le32(bytes, offset));
    }
    const size_t check_count = std::min<size_t>(static_cast<size_t>(std::max(table.check_count, 0)),
                                                std::size(input.checks));
    for (size_t i = 0; i < check_count; ++i, offset += 4) {
        input.checks[i] = static_cast<int32_t>(read_le32(bytes, offset));
    }
    // A view into the caller's data, so that data must outlive the case.
    input.sample_bytes = offset < size ? bytes.subspan(offset) : std::span<const uint8_t>();
    return input;
}

void run_plugin_case(const FilterTable& table, const PluginRules& rules, PluginCase input) {
    // Runs before the frame is built, since it may rewrite the case; the case is taken by value,
    // so the caller's copy is unchanged.
    rules.bound_run_time(input);
    const DenseFrame input_frame = frame_from_sample_bytes(input);

    const RunResult first = run_once(table, rules, input, input_frame, 0x3003u,
                                     input.first_run_threads, input.first_run_variant);
    // Promises are checked on the first run only; the second run is judged against the first.
    if (const char* broken = rules.check_result(input, input_frame.data(), first.result.data(),
                                                first.other.data())) {
        fail(broken, input);
    }

    // Same input, other scratch contents, thread count and code path: the
    // result must not depend on any of them.
    const RunResult second = run_once(table, rules, input, input_frame, 0x4004u,
                                      input.second_run_threads, input.second_run_variant);
    // Only the result buffers are compared, because the scratch contents differ between the runs
    // by design.
    if (!std::equal(first.result.begin(), first.result.end(), second.result.begin(), same_pixel)) {
        fail("a second run on the same input gave another result", input);
    }
}

}  // namespace fuzz
