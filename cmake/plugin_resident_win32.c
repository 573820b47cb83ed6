// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * Linked into every .auf file. The plug-in's worker threads sleep in its own
 * code between frames. If the host unloaded the plug-in, they would wake
 * into unmapped memory. Pinning the module when
 * it is loaded keeps its code mapped until the process ends, as
 * -z nodelete does for the native plug-ins; FreeLibrary then succeeds and a
 * later LoadLibrary hands back the same, still valid module.
 */
#include <windows.h>

static void __attribute__((constructor)) keep_plugin_resident(void) {
    HMODULE self = NULL;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       (LPCWSTR)(const void*)&keep_plugin_resident, &self);
}
