// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace filter_host {

// Plug-in texts are Shift-JIS (code page 932). Bytes that do not decode are
// shown as U+FFFD so that a damaged table still prints.
std::string cp932_to_utf8(std::string_view cp932);

}  // namespace filter_host
