// SPDX-License-Identifier: GPL-2.0-or-later
// A filter is one declaration: its description (texts and control rows),
// its passes (settings from the host's record, where the result ends, the
// plan of a frame) and its smallest frame. From it the skeleton makes the
// host's 35-word table, the process callback and what the frei0r effect
// runs; a filter writes none of them itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "filter_skeleton/filter_description.h"
#include "filter_skeleton/frame_call.h"
#include "filter_skeleton/frame_plan.h"
#include "host_interface/filter_plugin.h"

namespace filter_skeleton {

// A filter's passes over its own settings record. `plan` is asked only for
// frames of at least the declared smallest size; no plan means nothing to
// do when the result stays in edit_frame, and that the passes cannot run
// (memory is short) when it ends in work_frame: the frame then stays as it
// came.
template <class Settings>
struct FilterPasses {
    Settings (*settings)(const FilterTable& record);
    ResultBuffer (*result)(const Settings& settings);
    std::optional<FramePlan> (*plan)(const Settings& settings, const FrameInfo& frame);
};

// The same calls with the settings read from the record on each call, so
// that every filter's declaration has one type.
struct PassCalls {
    ResultBuffer (*result)(const FilterTable& record);
    std::optional<FramePlan> (*plan)(const FilterTable& record, const FrameInfo& frame);
};

template <const auto& Passes>
inline constexpr PassCalls pass_calls{
    [](const FilterTable& record) { return Passes.result(Passes.settings(record)); },
    [](const FilterTable& record, const FrameInfo& frame) {
        return Passes.plan(Passes.settings(record), frame);
    },
};

struct FilterDeclaration {
    const FilterDescription& description;
    PassCalls passes;
    // Smaller frames come back as they are (copied when the result is
    // expected in work_frame): a filter that reads a pixel's eight
    // neighbours declares {3, 3}.
    FrameSize smallest;
};

// What the filter makes of `frame` for the settings in `record`: where the
// result ends, and the plan of its passes for a frame of at least the
// smallest size.
FrameWork frame_work(const FilterDeclaration& filter, const FilterTable& record,
                     const FrameInfo& frame);

// Filters `frame` as the process callback does, the settings read from
// `record`; false, with both buffers and both words untouched, when the
// passes could not run.
bool filter_declared(const FilterDeclaration& filter, const FilterTable& record, FrameInfo& frame);

// The process callback of the table of `Filter`.
template <const FilterDeclaration& Filter>
FILTER_PLUGIN_ENTRY int32_t process_frame(FilterTable* record, FrameInfo* frame) {
    return process_call(
        record, frame, [](const FilterTable& r) -> const FilterTable& { return r; },
        [](const FilterTable& r, FrameInfo& f) { filter_declared(Filter, r, f); });
}

// The table's arrays, one entry per row of the description, in row order.
template <const FilterDeclaration& Filter>
struct TableArrays {
    static constexpr std::span<const Track> tracks = Filter.description.tracks;
    static constexpr std::span<const Check> checks = Filter.description.checks;
    static_assert(well_formed(Filter.description));

    template <std::size_t N, class Row, class Field>
    static constexpr auto column(std::span<const Row> rows, Field field) {
        std::array<decltype(field(std::declval<const Row&>())), N> out{};
        for (std::size_t i = 0; i < N; ++i) {
            out[i] = field(rows[i]);
        }
        return out;
    }

    static constexpr auto track_names =
        column<tracks.size()>(tracks, [](const Track& t) { return t.table_name; });
    static constexpr auto track_defaults =
        column<tracks.size()>(tracks, [](const Track& t) { return t.default_value; });
    static constexpr auto track_minimums =
        column<tracks.size()>(tracks, [](const Track& t) { return t.minimum; });
    static constexpr auto track_maximums =
        column<tracks.size()>(tracks, [](const Track& t) { return t.maximum; });
    static constexpr auto check_names =
        column<checks.size()>(checks, [](const Check& c) { return c.table_name; });
    static constexpr auto check_defaults = column<checks.size()>(
        checks, [](const Check& c) { return static_cast<int32_t>(c.default_on ? 1 : 0); });
};

template <const FilterDeclaration& Filter>
constexpr FilterTable make_table() {
    using Arrays = TableArrays<Filter>;
    return FilterTable{
        .flags = FILTER_FLAG_HAS_INFO_TEXT,
        .unused_1 = 0,
        .unused_2 = 0,
        .display_name = Filter.description.display_name,
        .track_count = static_cast<int32_t>(Arrays::tracks.size()),
        .track_names = Arrays::track_names.data(),
        .track_defaults = Arrays::track_defaults.data(),
        .track_minimums = Arrays::track_minimums.data(),
        .track_maximums = Arrays::track_maximums.data(),
        .check_count = static_cast<int32_t>(Arrays::checks.size()),
        .check_names = Arrays::check_names.data(),
        .check_defaults = Arrays::check_defaults.data(),
        .process = &process_frame<Filter>,
        .unused_13 = 0,
        .unused_14 = 0,
        .unused_15 = 0,
        .unused_16 = 0,
        // Filled by the host in its own copy of the record.
        .track_values = nullptr,
        .check_values = nullptr,
        .unused_19 = 0,
        .unused_20 = 0,
        .info_text = Filter.description.info_text,
        .unused_22_34 = {},
    };
}

// The static table of `Filter`, which GetFilterTable hands out. The host
// takes a pointer to a writable table; nothing writes it.
template <const FilterDeclaration& Filter>
inline constinit FilterTable declared_table = make_table<Filter>();

}  // namespace filter_skeleton
