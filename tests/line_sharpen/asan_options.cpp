// SPDX-License-Identifier: GPL-2.0-or-later
// Read by AddressSanitizer at start-up when the suite is built with it; the
// huge-mask case needs a failed allocation to come back as nullptr, as it
// does without the sanitizer, instead of aborting the run.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
