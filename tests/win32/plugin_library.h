// SPDX-License-Identifier: GPL-2.0-or-later
// Loading a plug-in the way the host does, on either platform: LoadLibrary
// and GetProcAddress for the 32-bit Windows build, dlopen and dlsym natively.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host_interface/filter_plugin.h"

namespace win32_host {

using GetFilterTableFunc = FilterTable* (*)();

struct LoadedPlugin {
    void* handle = nullptr;
    GetFilterTableFunc get_filter_table = nullptr;
};

// Loads the library and resolves GetFilterTable by its undecorated name.
// On failure the result has no handle and `error` says why.
LoadedPlugin load_plugin(const std::string& path, std::string& error);

// Unloads; true when the loader reported success.
bool unload_plugin(LoadedPlugin& plugin);

// Makes a crash on any thread end the process with a message and a non-zero
// exit code. Under Wine an unhandled fault in a worker thread otherwise goes
// to the debugger and can leave the process with exit code 0.
void report_crashes_as_failures();

// Runs `work` on a freshly created host thread and waits for it to end.
bool run_on_new_thread(const std::function<void()>& work);

// True where call_with_stack_offset really shifts the stack (32-bit x86).
bool can_misalign_stack();

// Calls `process` with the stack pointer `offset` bytes below a 16-byte
// boundary at the call instruction (0, 4, 8 or 12), as a host built by
// another compiler may do. Without can_misalign_stack() it is a plain call.
int32_t call_with_stack_offset(FilterProcessFunc process, FilterTable* filter, FrameInfo* frame,
                               uint32_t offset);
FilterTable* call_with_stack_offset(GetFilterTableFunc get_filter_table, uint32_t offset);

// The stack pointer's distance below a 16-byte boundary that a callee sees
// at its call instruction when called through call_with_stack_offset; lets
// the host prove that the shift is real.
uint32_t observed_stack_offset(uint32_t offset);

}  // namespace win32_host
