// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/plugins/control_names.h"

#include <span>

#include "filter_host/plugins/registered_filters.h"
#include "filter_host/plugins/text_encoding.h"

namespace filter_host {
namespace {

template <class Row>
std::string english_name_of(std::span<const Row> rows, const std::string& table_name) {
    for (const Row& row : rows) {
        if (cp932_to_utf8(row.table_name) == table_name) {
            return row.english_name;
        }
    }
    return {};
}

}  // namespace

// A name applies only to the control of that filter with that table name, so a
// plug-in that merely shares a display name gets none of them.
std::string english_control_name(const std::string& display_name, ControlKind kind,
                                 const std::string& table_name) {
    for (const filter_skeleton::FilterDescription* filter : registered_filters()) {
        if (filter->display_name != display_name) {
            continue;
        }
        return kind == ControlKind::track ? english_name_of(filter->tracks, table_name)
                                          : english_name_of(filter->checks, table_name);
    }
    return {};
}

}  // namespace filter_host
