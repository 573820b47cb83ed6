// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "host_runner.h"
#include "tests/support/expected_tables.h"

using namespace filter_host_test;

namespace {

// One slider as the host must report it. The JSON test checks the name, default and bounds field
// by field, and the text test rebuilds its line as "default D, range MIN..MAX".
struct ExpectedTrack {
    std::string name;
    int default_value, minimum, maximum;
};

// label names the test instance (see PrintTo and the name generator below), and plugin is the path
// handed to run_host. Each check pairs a name with whether it starts on. The two English vectors
// are either empty, meaning the plug-in has no English names, or hold one entry per track or
// check, indexed like them.
struct ExpectedTable {
    const char* label;
    std::string plugin;
    std::string display_name;
    std::string info_text;
    std::vector<ExpectedTrack> tracks;
    std::vector<std::pair<std::string, bool>> checks;
    // The English names info shows beside the table's, "" for none.
    std::vector<std::string> english_tracks = {};
    std::vector<std::string> english_checks = {};
};

// A control as info's text lists it: the table's name, and the English name
// unless it is the same word.
std::string listed_name(const std::string& name, const std::vector<std::string>& english,
                        size_t i) {
    // An empty vector means no English names at all, and an empty entry means this control has
    // none. Otherwise i must lie within english's size.
    if (english.empty() || english[i].empty()) {
        return name;
    }
    // Only ASCII letters are lowered, byte by byte, so UTF-8 names pass through unchanged. For
    // example, "Mode" with English "mode" lists as "Mode", and "Mode" with "level" lists as "Mode
    // (level)".
    std::string lower = name;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower == english[i] ? name : name + " (" + english[i] + ")";
}

// The UTF-8 texts the host must show for a plug-in's expected table.
ExpectedTable shown_table(const char* path, const win32_host::ExpectedTable& table,
                          std::vector<std::string> english_tracks,
                          std::vector<std::string> english_checks) {
    // Mind the field order: label takes the table's plugin name and plugin takes the path to load.
    // Tracks and checks start empty and are converted one by one below.
    ExpectedTable shown{table.plugin, path, table.display_name,        table.utf8_info_text,
                        {},           {},   std::move(english_tracks), std::move(english_checks)};
    for (const auto& track : table.tracks) {
        shown.tracks.push_back(
            {track.utf8_name, track.default_value, track.minimum, track.maximum});
    }
    for (const auto& check : table.checks) {
        // Any nonzero int default counts as on.
        shown.checks.emplace_back(check.utf8_name, check.default_value != 0);
    }
    return shown;
}

// The probe's table is written out here, while the other two come from the shared expected tables.
// The English lists given to shown_table must be as long as those tables' tracks and checks,
// because both tests index them by position.
std::vector<ExpectedTable> expected_tables() {
    return {
        {"probe",
         PROBE_PLUGIN_PATH,
         "プローブ",
         "試験用プラグイン",
         {{"Mode", 0, 0, 3}, {"Gain A", 5, -10, 10}, {"Gain B", 7, 0, 100}, {"強さ", 1, 0, 3}},
         {{"Exchange", false}, {"Keep", true}}},
        shown_table(LINE_SHARPEN_PLUGIN_PATH, win32_host::line_sharpen_table(),
                    {"brightness threshold", "colour-difference threshold", "difference threshold",
                     "bright gain", "dark gain", "offset"},
                    {"adjustment mode"}),
        shown_table(CURVATURE_SMOOTH_PLUGIN_PATH, win32_host::curvature_smooth_table(),
                    {"passes", "coefficient", "mode"}, {"luminance only"}),
    };
}

// This lets gtest print a parameter by its label rather than as raw bytes.
void PrintTo(const ExpectedTable& t, std::ostream* os) {
    *os << t.label;
}

class InfoCommand : public testing::TestWithParam<ExpectedTable> {};

TEST_P(InfoCommand, JsonGivesTheTableWithUtf8Texts) {
    const ExpectedTable& t = GetParam();
    const HostResult r = run_host({"info", "--json", t.plugin});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["display_name"], t.display_name);
    EXPECT_EQ(json["info_text"], t.info_text);
    // Every table here is expected to report the same flags. The text test below shows the same
    // value as "has an info text".
    EXPECT_EQ(json["flags"], 0x00040000);
    ASSERT_EQ(json["tracks"].size(), t.tracks.size());
    for (size_t i = 0; i < t.tracks.size(); ++i) {
        const auto& track = json["tracks"][i];
        EXPECT_EQ(track["index"], i);
        EXPECT_EQ(track["name"], t.tracks[i].name);
        EXPECT_EQ(track["default"], t.tracks[i].default_value);
        EXPECT_EQ(track["minimum"], t.tracks[i].minimum);
        EXPECT_EQ(track["maximum"], t.tracks[i].maximum);
        // value() reads a missing key as "", so a table without English names passes when the host
        // leaves the field out.
        EXPECT_EQ(track.value("english_name", ""),
                  t.english_tracks.empty() ? "" : t.english_tracks[i]);
    }
    ASSERT_EQ(json["checks"].size(), t.checks.size());
    for (size_t i = 0; i < t.checks.size(); ++i) {
        EXPECT_EQ(json["checks"][i]["name"], t.checks[i].first);
        EXPECT_EQ(json["checks"][i]["default"], t.checks[i].second);
        EXPECT_EQ(json["checks"][i].value("english_name", ""),
                  t.english_checks.empty() ? "" : t.english_checks[i]);
    }
}

TEST_P(InfoCommand, TextListsEveryControlWithIndexDefaultAndRange) {
    const ExpectedTable& t = GetParam();
    const HostResult r = run_host({"info", t.plugin});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // rfind at position 0 is a prefix test: the output must begin with the display name, a
    // newline, then the info text indented by two spaces.
    EXPECT_EQ(r.out.rfind(t.display_name + "\n  " + t.info_text + "\n", 0), 0u) << r.out;
    for (size_t i = 0; i < t.tracks.size(); ++i) {
        const auto& track = t.tracks[i];
        // For the probe's track 1 this builds "  1  Gain A  default 5, range -10..10\n".
        const std::string line =
            "  " + std::to_string(i) + "  " + listed_name(track.name, t.english_tracks, i) +
            "  default " + std::to_string(track.default_value) + ", range " +
            std::to_string(track.minimum) + ".." + std::to_string(track.maximum) + "\n";
        // The line may appear anywhere in the output, so only its presence is checked, not the
        // order of the lines.
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }
    for (size_t i = 0; i < t.checks.size(); ++i) {
        // Checks are numbered from 0 on their own, so the probe's second check must appear as "  1
        // Keep  default on\n".
        const std::string line = "  " + std::to_string(i) + "  " +
                                 listed_name(t.checks[i].first, t.english_checks, i) +
                                 "  default " + (t.checks[i].second ? "on" : "off") + "\n";
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }
    EXPECT_NE(r.out.find("  flags: 0x00040000 (has an info text)\n"), std::string::npos) << r.out;
}

// Test names end in the label, which gtest requires to be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Plugins, InfoCommand, testing::ValuesIn(expected_tables()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
