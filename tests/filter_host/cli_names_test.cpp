// SPDX-License-Identifier: GPL-2.0-or-later
// How people name plug-ins and controls: plug-ins by file or filter name in
// any case, found only in the documented folders; controls by the table's name
// or the English one the frei0r effects use; one version everywhere.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

extern "C" {
#include <frei0r.h>
}

#include "host_runner.h"

using namespace filter_host_test;

namespace {

std::string display_name_of(const HostResult& r) {
    return r.exit_code == 0 ? nlohmann::json::parse(r.out)["display_name"].get<std::string>()
                            : "error: " + r.err;
}

struct NameCase {
    const char* name;
    const char* display_name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class PluginName : public testing::TestWithParam<NameCase> {};

// With no search path the build's own plug-ins are found by any of their names.
TEST_P(PluginName, FindsTheProjectsPlugin) {
    const auto [name, display_name] = GetParam();
    const HostResult r = run_host({"info", "--json", name}, "", "FILTER_HOST_PLUGIN_PATH=");
    EXPECT_EQ(display_name_of(r), display_name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PluginName,
    testing::Values(NameCase{"Dravik", "Dravik"}, NameCase{"dravik", "Dravik"},
                    NameCase{"DRAVIK", "Dravik"}, NameCase{"kerbastel", "Dravik"},
                    NameCase{"Kerbastel.so", "Dravik"}, NameCase{"Velloran", "Velloran"},
                    NameCase{"velloran", "Velloran"}, NameCase{"velloran.so", "Velloran"}),
    [](const auto& info) {
        std::string label = info.param.name;
        for (char& c : label) {
            c = c == '.' ? '_' : c;
        }
        return label;
    });

// Files of the same name in the current folder (here copies of the probe
// plug-in) are never picked up by a bare name; a path with a slash is a file.
TEST(PluginSearch, ABareNameIsNeverTakenFromTheCurrentFolder) {
    ScratchDir dir;
    ASSERT_EQ(
        run_shell("cp " + quote(PROBE_PLUGIN_PATH) + " " + quote(dir.path("velloran")) + " && cp " +
                  quote(PROBE_PLUGIN_PATH) + " " + quote(dir.path("velloran.so")) + " && cp " +
                  quote(PROBE_PLUGIN_PATH) + " " + quote(dir.path("probe.so"))),
        0);
    const std::string cwd = dir.path("");
    for (const char* name : {"velloran", "velloran.so"}) {
        EXPECT_EQ(display_name_of(
                      run_host({"info", "--json", name}, "", "FILTER_HOST_PLUGIN_PATH=", cwd)),
                  "Velloran")
            << name;
    }
    EXPECT_EQ(display_name_of(run_host({"info", "--json", "./velloran.so"}, "", "", cwd)),
              "プローブ");
    const HostResult missing = run_host({"info", "probe.so"}, "", "FILTER_HOST_PLUGIN_PATH=", cwd);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("not looked for in the current folder, write ./probe.so"),
              std::string::npos)
        << missing.err;
}

// A folder whose file of that name is no plug-in of this host (a frei0r
// effect, a library without a table, a text file) does not end the search.
TEST(PluginSearch, FilesThatAreNotPluginsAreSkippedAndTheSearchGoesOn) {
    ScratchDir dir;
    ASSERT_EQ(run_shell("mkdir " + quote(dir.path("a")) + " " + quote(dir.path("b")) + " " +
                        quote(dir.path("c")) + " && cp " + quote(VELLORAN_EFFECT_PATH) + " " +
                        quote(dir.path("a/velloran.so")) + " && cp " + quote(NO_TABLE_PLUGIN_PATH) +
                        " " + quote(dir.path("b/velloran.so")) + " && echo text > " +
                        quote(dir.path("b/dravik")) + " && cp " + quote(PROBE_PLUGIN_PATH) + " " +
                        quote(dir.path("c/velloran.so"))),
              0);
    const std::string path = "FILTER_HOST_PLUGIN_PATH=" +
                             quote(dir.path("a") + ":" + dir.path("b") + ":" + dir.path("c"));
    const HostResult found = run_host({"info", "--json", "velloran"}, "", path);
    ASSERT_EQ(found.exit_code, 0) << found.err;
    EXPECT_EQ(nlohmann::json::parse(found.out)["file"], dir.path("c/velloran.so"));
    // By its filter name, the probe is found in c too.
    EXPECT_EQ(display_name_of(run_host({"info", "--json", "プローブ"}, "", path)), "プローブ");

    // Without c, the search ends in the build's own plug-ins; without those
    // either, the error says what was skipped and why.
    const std::string ab = "FILTER_HOST_PLUGIN_PATH=" + quote(dir.path("a") + ":" + dir.path("b"));
    EXPECT_EQ(display_name_of(run_host({"info", "--json", "velloran"}, "", ab)), "Velloran");
    EXPECT_EQ(display_name_of(run_host({"info", "--json", "Velloran.so"}, "", ab)), "Velloran");
    // A text file of that name is skipped as well.
    EXPECT_EQ(display_name_of(run_host({"info", "--json", "dravik"}, "", ab)), "Dravik");
    ASSERT_EQ(
        run_shell("cp " + quote(dir.path("b/velloran.so")) + " " + quote(dir.path("b/lonely.so"))),
        0);
    const HostResult lonely = run_host({"info", "lonely"}, "", ab);
    EXPECT_EQ(lonely.exit_code, 1);
    EXPECT_NE(lonely.err.find("skipped " + dir.path("b/lonely.so") + ": exports no GetFilterTable"),
              std::string::npos)
        << lonely.err;
}

// The English names set the same controls as the table's names.
TEST(ControlNames, EnglishNamesSetTheSameControlsAsTheTablesNames) {
    ScratchDir dir;
    // Colour bars, gradients, text and curves: something for every control.
    ASSERT_EQ(run_shell(quote(FFMPEG_PATH) + " -v error -nostdin -f lavfi -i testsrc=size=96x64 " +
                        "-frames:v 1 " + quote(dir.path("in.png"))),
              0);
    struct Run {
        const char* plugin;
        std::vector<std::string> table_names;
        std::vector<std::string> english_names;
    };
    const Run runs[] = {
        {"Dravik",
         {"--track", "明度閾値=180", "--track", "暗Gain=250", "--check", "調整モード=on"},
         {"--track", "brightness threshold=180", "--track", "Dark Gain=250", "--check",
          "adjustment mode=on"}},
        {"Velloran",
         {"--track", "回数=8", "--track", "係数=90", "--check", "輝度のみ=off"},
         {"--track", "passes=8", "--track", "coeff=90", "--check", "luminance only=off"}},
    };
    for (const Run& run : runs) {
        std::vector<std::string> base = {"run", "-q", run.plugin, dir.path("in.png")};
        auto with = [&](const std::string& out, const std::vector<std::string>& settings) {
            std::vector<std::string> args = base;
            args.push_back(dir.path(out));
            args.insert(args.end(), settings.begin(), settings.end());
            const HostResult r = run_host(args);
            EXPECT_EQ(r.exit_code, 0) << r.err;
            return read_file(dir.path(out));
        };
        const std::string defaults = with("defaults.png", {});
        const std::string table = with("table.png", run.table_names);
        EXPECT_NE(table, defaults) << run.plugin;
        EXPECT_EQ(with("english.png", run.english_names), table) << run.plugin;
    }
}

// info shows the English names beside the table's, and they are exactly the
// frei0r effects' parameter names, in the same order.
TEST(ControlNames, InfoListsTheFrei0rEffectsParameterNames) {
    const std::pair<const char*, const char*> pairs[] = {{"Dravik", DRAVIK_EFFECT_PATH},
                                                         {"Velloran", VELLORAN_EFFECT_PATH}};
    for (const auto& [plugin, effect] : pairs) {
        const HostResult r = run_host({"info", "--json", plugin});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto json = nlohmann::json::parse(r.out);
        std::vector<std::string> english;
        for (const char* kind : {"tracks", "checks"}) {
            for (const auto& control : json[kind]) {
                english.push_back(control.value("english_name", "(none)"));
            }
        }
        void* library = dlopen(effect, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto plugin_info =
            reinterpret_cast<decltype(&f0r_get_plugin_info)>(dlsym(library, "f0r_get_plugin_info"));
        auto param_info =
            reinterpret_cast<decltype(&f0r_get_param_info)>(dlsym(library, "f0r_get_param_info"));
        ASSERT_TRUE(plugin_info && param_info);
        f0r_plugin_info_t info{};
        plugin_info(&info);
        std::vector<std::string> parameters;
        for (int i = 0; i < info.num_params; ++i) {
            f0r_param_info_t p{};
            param_info(&p, i);
            parameters.push_back(p.name);
        }
        EXPECT_EQ(english, parameters) << plugin;
        // The effect's version is the project's, as filter-host's is.
        const std::string version = YC_PROJECT_VERSION;
        EXPECT_EQ(std::to_string(info.major_version) + "." + std::to_string(info.minor_version),
                  version.substr(0, version.rfind('.')))
            << plugin;

        const HostResult text = run_host({"info", plugin});
        EXPECT_NE(text.out.find("  " + std::string(json["tracks"][0]["name"]) + " (" +
                                parameters[0] + ")  default"),
                  std::string::npos)
            << text.out;
    }
    const std::string version = run_host({"--version"}).out;
    EXPECT_EQ(version.substr(0, version.find('\n')),
              std::string("filter-host ") + YC_PROJECT_VERSION);
}

}  // namespace
