// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/plugins/control_names.h"

#include <string_view>

namespace filter_host {
namespace {

struct NamePair {
    std::string_view display_name;
    ControlKind kind;
    std::string_view table_name;
    std::string_view english_name;
};

// A name applies only to the control of that filter with that table name, so a
// plug-in that merely shares a display name gets none of them.
constexpr NamePair names[] = {
    {"Dravik", ControlKind::track, "明度閾値", "brightness threshold"},
    {"Dravik", ControlKind::track, "色差閾値", "colour-difference threshold"},
    {"Dravik", ControlKind::track, "差分閾値", "difference threshold"},
    {"Dravik", ControlKind::track, "明Gain", "bright gain"},
    {"Dravik", ControlKind::track, "暗Gain", "dark gain"},
    {"Dravik", ControlKind::track, "Offset", "offset"},
    {"Dravik", ControlKind::check, "調整モード", "adjustment mode"},
    {"Velloran", ControlKind::track, "回数", "passes"},
    {"Velloran", ControlKind::track, "係数", "coefficient"},
    {"Velloran", ControlKind::track, "Mode", "mode"},
    {"Velloran", ControlKind::check, "輝度のみ", "luminance only"},
};

}  // namespace

std::string english_control_name(const std::string& display_name, ControlKind kind,
                                 const std::string& table_name) {
    for (const NamePair& n : names) {
        if (n.display_name == display_name && n.kind == kind && n.table_name == table_name) {
            return std::string(n.english_name);
        }
    }
    return {};
}

}  // namespace filter_host
