// SPDX-License-Identifier: GPL-2.0-or-later
// A shared library that is not a filter plug-in: it lacks GetFilterTable.
#include "host_interface/filter_plugin.h"

extern "C" FILTER_PLUGIN_EXPORT int32_t SomethingElse(void) {
    return 1;
}
