// SPDX-License-Identifier: GPL-2.0-or-later
// A host of our own for the filter plug-ins. It loads a plug-in as the
// 32-bit Windows host does, checks the filter table word by word, sends a
// battery of frames and settings through the process callback with guarded
// records and buffers, and writes what came back. The same source runs
// natively (the reference) and under Wine (the .auf files users install).
//
// Besides the plain pass it repeats the battery from a stack shifted off
// 16-byte alignment by 4, 8 and 12 bytes (32-bit x86 only), on two fresh
// host threads one after the other, and after unloading and loading the
// plug-in again; every repetition must give the same frames.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frame_driver/simd_level.h"
#include "tests/support/expected_tables.h"
#include "tests/win32/frame_battery.h"
#include "tests/win32/plugin_library.h"
#include "tests/win32/result_log.h"

namespace win32_host {
namespace {

constexpr size_t max_reported_problems = 25;
// Exit status of a run that was not made (CTest's SKIP_RETURN_CODE).
constexpr int skipped_status = 77;

struct Options {
    std::string plugin_name;
    const ExpectedTable* expected = nullptr;  // none for a filter without one
    std::string plugin_path;
    std::string results_path;
    std::string reference_path;
};

void print_usage() {
    std::fprintf(stderr,
                 "usage: plugin_host <plug-in name> <plug-in file> <results file> "
                 "[--reference <results file>]\n"
                 "       (a plug-in without an expected table gets its table's own settings)\n"
                 "       plugin_host --version\n");
}

bool parse_options(int argc, char** argv, Options& options) {
    if (argc != 4 && argc != 6) {
        return false;
    }
    const std::string filter = argv[1];
    options.plugin_name = filter;
    if (filter == "kerbastel") {
        options.expected = &line_sharpen_table();
    } else if (filter == "velloran") {
        options.expected = &curvature_smooth_table();
    }
    options.plugin_path = argv[2];
    options.results_path = argv[3];
    if (argc == 6) {
        if (std::strcmp(argv[4], "--reference") != 0) {
            return false;
        }
        options.reference_path = argv[5];
        if (options.reference_path == options.results_path) {
            std::fprintf(stderr, "plugin_host: the results file would overwrite the reference\n");
            return false;
        }
    }
    return true;
}

void add_all(std::vector<std::string>& problems, const std::string& prefix,
             const std::vector<std::string>& more) {
    for (const std::string& line : more) {
        problems.push_back(prefix + line);
    }
}

// GetFilterTable must give the same address every time, also when the host
// calls it from a stack that is not 16-byte aligned.
FilterTable* checked_filter_table(const LoadedPlugin& plugin, std::vector<std::string>& problems) {
    FilterTable* table = plugin.get_filter_table();
    if (table == nullptr) {
        problems.push_back("GetFilterTable returned 0");
        return nullptr;
    }
    for (uint32_t offset : {0u, 4u, 8u, 12u}) {
        if (call_with_stack_offset(plugin.get_filter_table, offset) != table) {
            problems.push_back(
                "GetFilterTable returned another address on call with stack offset " +
                std::to_string(offset));
        }
    }
    return table;
}

std::vector<CaseResult> run_battery(const std::vector<BatteryCase>& battery,
                                    const FilterTable& table, uint32_t stale_seed,
                                    const ProcessCaller& call, const std::string& pass,
                                    std::vector<std::string>& problems) {
    std::vector<std::string> found;
    std::vector<CaseResult> results;
    for (const BatteryCase& c : battery) {
        results.push_back(run_case(c, table, stale_seed, call, found));
    }
    add_all(problems, pass + ": ", found);
    return results;
}

void compare_results(const std::vector<CaseResult>& expected, const std::vector<CaseResult>& actual,
                     const std::string& what, std::vector<std::string>& problems) {
    if (expected.size() != actual.size()) {
        problems.push_back(what + ": " + std::to_string(actual.size()) + " cases, expected " +
                           std::to_string(expected.size()));
        return;
    }
    for (size_t k = 0; k < expected.size(); ++k) {
        const std::string difference = first_difference(expected[k], actual[k]);
        if (!difference.empty()) {
            problems.push_back(what + ", case " + expected[k].name + ": " + difference);
        }
    }
}

int32_t call_directly(FilterProcessFunc process, FilterTable* filter, FrameInfo* frame) {
    return process(filter, frame);
}

void check_stack_shifts(std::vector<std::string>& problems) {
    for (uint32_t offset : {0u, 4u, 8u, 12u}) {
        const uint32_t observed = observed_stack_offset(offset);
        if (observed != offset) {
            problems.push_back("stack shift of " + std::to_string(offset) + " bytes came out as " +
                               std::to_string(observed) + "; the test itself is broken");
        }
    }
}

// The repetitions that must not change a single sample.
void run_repetitions(const LoadedPlugin& plugin, const std::vector<BatteryCase>& battery,
                     const std::vector<CaseResult>& reference, std::vector<std::string>& problems) {
    const FilterTable& table = *plugin.get_filter_table();
    uint32_t stale_seed = 100;
    if (can_misalign_stack()) {
        check_stack_shifts(problems);
        for (uint32_t offset : {4u, 8u, 12u}) {
            const std::string pass = "stack offset " + std::to_string(offset);
            const ProcessCaller shifted = [offset](FilterProcessFunc p, FilterTable* f,
                                                   FrameInfo* i) {
                return call_with_stack_offset(p, f, i, offset);
            };
            compare_results(reference,
                            run_battery(battery, table, ++stale_seed, shifted, pass, problems),
                            pass, problems);
        }
    }
    for (const char* pass : {"host thread A", "host thread B"}) {
        std::vector<CaseResult> results;
        const uint32_t seed = ++stale_seed;
        if (!run_on_new_thread([&] {
                results = run_battery(battery, table, seed, call_directly, pass, problems);
            })) {
            problems.push_back(std::string(pass) + ": could not start the thread");
            continue;
        }
        compare_results(reference, results, pass, problems);
    }
}

int run(const Options& options) {
    std::vector<std::string> problems;
    const std::string prefix = options.plugin_name + ": ";

    std::vector<CaseResult> reference;
    std::string error;
    if (!options.reference_path.empty() &&
        !read_results(options.reference_path, reference, error)) {
        std::fprintf(stderr, "plugin_host: %s\n", error.c_str());
        return 2;
    }

    LoadedPlugin plugin = load_plugin(options.plugin_path, error);
    if (plugin.handle == nullptr) {
        std::fprintf(stderr, "plugin_host: %s: %s\n", options.plugin_path.c_str(), error.c_str());
        return 1;
    }
    FilterTable* table = checked_filter_table(plugin, problems);
    if (table == nullptr) {
        std::fprintf(stderr, "plugin_host: %sGetFilterTable returned 0\n", prefix.c_str());
        return 1;
    }
    if (options.expected != nullptr) {
        add_all(problems, "table: ", table_problems(*table, *options.expected));
        add_all(problems, "table: ", raw_word_problems(*table, *options.expected));
    }
    if (table->process == nullptr) {
        std::fprintf(stderr, "plugin_host: %sthe table has no process callback\n", prefix.c_str());
        return 1;
    }
    const FilterTable table_on_load = *table;

    const std::vector<BatteryCase> battery = battery_for(*table, options.expected);
    const std::vector<CaseResult> results =
        run_battery(battery, *table, 1, call_directly, "direct calls", problems);
    if (!reference.empty()) {
        compare_results(reference, results, "against the reference", problems);
    }

    run_repetitions(plugin, battery, results, problems);
    if (std::memcmp(plugin.get_filter_table(), &table_on_load, sizeof table_on_load) != 0) {
        problems.push_back("the plug-in wrote its static table");
    }

    if (!unload_plugin(plugin)) {
        problems.push_back("unloading the plug-in failed");
    }
    // Whatever the plug-in left running (worker threads on their way out)
    // gets the time to run into the unloaded code before anything is mapped
    // at its place again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    plugin = load_plugin(options.plugin_path, error);
    if (plugin.handle == nullptr) {
        problems.push_back("loading again after unloading failed: " + error);
    } else {
        FilterTable* reloaded = checked_filter_table(plugin, problems);
        if (reloaded != nullptr) {
            if (options.expected != nullptr) {
                add_all(problems,
                        "table after reloading: ", table_problems(*reloaded, *options.expected));
            }
            compare_results(
                results,
                run_battery(battery, *reloaded, 200, call_directly, "after reloading", problems),
                "after reloading", problems);
        }
        unload_plugin(plugin);
    }

    if (!write_results(options.results_path, results, error)) {
        problems.push_back(error);
    }

    uint64_t digest = 0;
    for (const CaseResult& r : results) {
        digest = digest * 31 + result_digest(r);
    }
    std::printf("%s%zu cases, results digest %016llx\n", prefix.c_str(), results.size(),
                static_cast<unsigned long long>(digest));
    for (size_t k = 0; k < problems.size() && k < max_reported_problems; ++k) {
        std::printf("FAIL %s%s\n", prefix.c_str(), problems[k].c_str());
    }
    if (problems.size() > max_reported_problems) {
        std::printf("FAIL %s... and %zu more\n", prefix.c_str(),
                    problems.size() - max_reported_problems);
    }
    if (!problems.empty()) {
        return 1;
    }
    std::printf("%sall checks passed%s\n", prefix.c_str(),
                reference.empty() ? "" : ", identical to the reference");
    std::fflush(stdout);
    return 0;
}

// A run forced onto a SIMD path that this CPU, or the emulator running the
// host, does not offer would test a narrower path under the wider one's name.
bool forced_path_unavailable() {
    using namespace frame_driver;
    const char* cap = std::getenv("YC_SIMD_CAP");
    const SimdLevel best = cpu_simd_level();
    if (cap == nullptr || simd_level_cap(cap) <= best) {
        return false;
    }
    std::printf("SKIPPED: this CPU offers no %s path (its widest is %s)\n", cap,
                simd_level_name(best));
    return true;
}

}  // namespace
}  // namespace win32_host

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("plugin_host for the filter plug-ins\n");
        return 0;
    }
    win32_host::report_crashes_as_failures();
    win32_host::Options options;
    if (!win32_host::parse_options(argc, argv, options)) {
        win32_host::print_usage();
        return 2;
    }
    if (win32_host::forced_path_unavailable()) {
        return win32_host::skipped_status;
    }
    return win32_host::run(options);
}
