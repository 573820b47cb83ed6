// SPDX-License-Identifier: GPL-2.0-or-later
// The line sharpener's passes beside their plain forms, registered into
// line_sharpen_bench.
#pragma once

namespace bench {

void register_plain_comparison_cases();

}  // namespace bench
