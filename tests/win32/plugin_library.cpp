// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/win32/plugin_library.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#endif

namespace win32_host {

#if defined(__i386__)
// cdecl trampoline: int32_t yc_call_shifted(fn, first, second, offset).
// Aligns the stack down to 16 bytes, drops it by `offset`, pushes the two
// arguments and calls fn, so fn starts with the stack `offset` bytes off
// the alignment its compiler may have assumed. The frame pointer restores
// the caller's stack afterwards.
extern "C" uint32_t yc_call_shifted(const void* fn, const void* first, const void* second,
                                    uint32_t offset) __asm__("yc_call_shifted");
// Returns the stack pointer as it was at the caller's call instruction.
extern "C" uint32_t yc_stack_probe() __asm__("yc_stack_probe");

// With fn, first, second and offset at 8, 12, 16 and 20 bytes above the saved frame pointer, the
// stack is aligned down to 16 bytes, lowered by offset and by 8 more, and the two pushed arguments
// take another 8. At the call the stack pointer therefore sits offset bytes below a 16-byte
// boundary: for offset 4 and an aligned value A it is A - 20. The callee's result stays in eax,
// and restoring esp from ebp drops the arguments and padding whatever the callee did with the
// stack. yc_stack_probe adds back the 4 bytes of its own return address.
__asm__(
    ".text\n"
    ".p2align 4\n"
    "yc_call_shifted:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    movl 20(%ebp), %ecx\n"
    "    andl $-16, %esp\n"
    "    subl %ecx, %esp\n"
    "    subl $8, %esp\n"
    "    pushl 16(%ebp)\n"
    "    pushl 12(%ebp)\n"
    "    call *8(%ebp)\n"
    "    movl %ebp, %esp\n"
    "    popl %ebp\n"
    "    ret\n"
    ".p2align 4\n"
    "yc_stack_probe:\n"
    "    leal 4(%esp), %eax\n"
    "    ret\n");
#endif

#if defined(_WIN32)

LoadedPlugin load_plugin(const std::string& path, std::string& error) {
    LoadedPlugin plugin;
    // On failure nothing is loaded and the returned plugin keeps its null handle, which is what
    // callers test.
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return plugin;
    }
    // A module without the export is freed again before returning, so a failed lookup leaves no
    // library loaded.
    FARPROC symbol = GetProcAddress(module, "GetFilterTable");
    if (symbol == nullptr) {
        error = "GetProcAddress(\"GetFilterTable\") failed with error " +
                std::to_string(GetLastError());
        FreeLibrary(module);
        return plugin;
    }
    // The handle is set only after both steps succeeded, so a non-null handle always comes with a
    // resolved get_filter_table.
    plugin.handle = module;
    // void (*)() is the type GCC accepts as a bridge between function types.
    plugin.get_filter_table =
        reinterpret_cast<GetFilterTableFunc>(reinterpret_cast<void (*)()>(symbol));
    return plugin;
}

bool unload_plugin(LoadedPlugin& plugin) {
    const bool freed = FreeLibrary(static_cast<HMODULE>(plugin.handle)) != 0;
    // Resetting clears both pointers, so no caller keeps a pointer into a library that may no
    // longer be mapped; the host then loads into the same variable again.
    plugin = LoadedPlugin{};
    return freed;
}

namespace {
// The message is formatted into a stack buffer and written straight to the standard error handle,
// because TerminateProcess ends the process without flushing stdio buffers. Exit code 3 sets a
// crash apart from the host's own statuses 1 and 2.
LONG WINAPI fail_on_crash(EXCEPTION_POINTERS* exception) {
    char text[128];
    const int length =
        std::snprintf(text, sizeof text, "FAIL crash: exception 0x%08lx at address %p\n",
                      static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
                      exception->ExceptionRecord->ExceptionAddress);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}
}  // namespace

void report_crashes_as_failures() {
    SetUnhandledExceptionFilter(fail_on_crash);
}

namespace {
// The argument is the caller's std::function; it stays alive because run_on_new_thread waits for
// this thread before returning.
DWORD WINAPI run_thread_work(LPVOID work) {
    (*static_cast<const std::function<void()>*>(work))();
    return 0;
}
}  // namespace

bool run_on_new_thread(const std::function<void()>& work) {
    HANDLE thread = CreateThread(nullptr, 0, run_thread_work,
                                 const_cast<std::function<void()>*>(&work), 0, nullptr);
    if (thread == nullptr)
        return false;
    // True only when the thread started and the wait completed; the handle is closed either way.
    const bool joined = WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return joined;
}

#else

LoadedPlugin load_plugin(const std::string& path, std::string& error) {
    LoadedPlugin plugin;
    // RTLD_NOW resolves every symbol at load time, so an unresolvable one fails here rather than
    // in the middle of a case.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = std::string("dlopen failed: ") + dlerror();
        return plugin;
    }
    void* symbol = dlsym(library, "GetFilterTable");
    if (symbol == nullptr) {
        error = "dlsym(\"GetFilterTable\") found nothing";
        dlclose(library);
        return plugin;
    }
    plugin.handle = library;
    plugin.get_filter_table = reinterpret_cast<GetFilterTableFunc>(symbol);
    return plugin;
}

bool unload_plugin(LoadedPlugin& plugin) {
    // dlclose reports success with 0 and FreeLibrary with non-zero; both versions return true on
    // success.
    const bool closed = dlclose(plugin.handle) == 0;
    plugin = LoadedPlugin{};
    return closed;
}

// A crash raises a signal, which already fails the run.
void report_crashes_as_failures() {}

namespace {
void* run_thread_work(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}
}  // namespace

bool run_on_new_thread(const std::function<void()>& work) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, run_thread_work,
                       const_cast<std::function<void()>*>(&work)) != 0) {
        return false;
    }
    return pthread_join(thread, nullptr) == 0;
}

#endif

#if defined(__i386__)

bool can_misalign_stack() {
    return true;
}

int32_t call_with_stack_offset(FilterProcessFunc process, FilterTable* filter, FrameInfo* frame,
                               uint32_t offset) {
    return static_cast<int32_t>(
        yc_call_shifted(reinterpret_cast<const void*>(process), filter, frame, offset));
}

FilterTable* call_with_stack_offset(GetFilterTableFunc get_filter_table, uint32_t offset) {
    // cdecl: the two unused arguments are the caller's to remove.
    return reinterpret_cast<FilterTable*>(static_cast<uintptr_t>(yc_call_shifted(
        reinterpret_cast<const void*>(get_filter_table), nullptr, nullptr, offset)));
}

uint32_t observed_stack_offset(uint32_t offset) {
    const uint32_t stack_at_call =
        yc_call_shifted(reinterpret_cast<const void*>(&yc_stack_probe), nullptr, nullptr, offset);
    // The distance below the next boundary is the negated address modulo 16: a stack pointer of
    // 0xFFC at the call gives 4.
    return (0u - stack_at_call) & 15u;
}

#else

bool can_misalign_stack() {
    return false;
}

int32_t call_with_stack_offset(FilterProcessFunc process, FilterTable* filter, FrameInfo* frame,
                               uint32_t) {
    return process(filter, frame);
}

FilterTable* call_with_stack_offset(GetFilterTableFunc get_filter_table, uint32_t) {
    return get_filter_table();
}

// The host runs check_stack_shifts only where can_misalign_stack() holds, so this 0 is never
// compared with a non-zero shift.
uint32_t observed_stack_offset(uint32_t) {
    return 0;
}

#endif

}  // namespace win32_host
