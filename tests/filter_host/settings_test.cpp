// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "filter_host/host_error.h"
#include "filter_host/plugins/settings.h"

namespace fh = filter_host;

namespace {

// Checks how the settings resolver turns NAME_OR_INDEX=VALUE strings into per-track integers and
// per-check on/off values for a sample plugin with four tracks and two checks. Each test builds
// the description from sample_description, calls resolve_track_values or resolve_check_values, and
// compares against default_track_values with one slot replaced or against a literal vector. A
// track can be named by index, exact name, name ignoring ASCII case, unique part of a name, or its
// English label. Refusals must throw HostError whose message names the cause and the allowed
// choices.
fh::PluginDescription sample_description() {
    fh::PluginDescription d;
    d.path = "sample.so";
    d.tracks = {{"明度閾値", 160, 0, 255, "brightness threshold"},
                {"明Gain", 64, 0, 256, "bright gain"},
                {"暗Gain", 128, 0, 256, "dark gain"},
                {"Offset", 0, -128, 127, "offset"}};
    d.checks = {{"調整モード", 0, "adjustment mode"}, {"Keep", 1}};
    return d;
}

// One accepted assignment with the track slot and value it must produce; PrintTo shows the
// assignment as the case's printed name.
struct TrackCase {
    const char* assignment;
    size_t index;
    int32_t value;
};

void PrintTo(const TrackCase& c, std::ostream* os) {
    *os << c.assignment;
}

class TrackAssignment : public testing::TestWithParam<TrackCase> {};

TEST_P(TrackAssignment, SetsTheNamedTrackAndKeepsTheOthersAtTheirDefaults) {
    const auto [assignment, index, value] = GetParam();
    const fh::PluginDescription d = sample_description();
    std::vector<int32_t> expected = fh::default_track_values(d);
    // Only the named slot moves: "Off=127" sets slot 3 to 127 and leaves 160, 64 and 128 in slots
    // 0 to 2.
    expected[index] = value;
    EXPECT_EQ(fh::resolve_track_values(d, {assignment}), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, TrackAssignment, testing::Values(
    TrackCase{"0=12",                   0,   12},    // index
    TrackCase{"明度閾値=255",           0,  255},    // exact name, top of range
    TrackCase{"明Gain=0",               1,    0},    // exact beats the part match
    TrackCase{"offset=-128",            3, -128},    // ASCII case ignored
    TrackCase{"Off=127",                3,  127},    // unique part of a name
    TrackCase{"暗=3",                   2,    3},    // unique part, Japanese
    TrackCase{"brightness threshold=7", 0,    7},    // English
    TrackCase{"Dark Gain=9",            2,    9},    // English, case ignored
    TrackCase{"threshold=5",            0,    5}));  // part of English
// clang-format on

struct RefusalCase {
    std::vector<std::string> tracks;
    std::vector<std::string> checks;
    const char* message_part;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.message_part;
}

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NamesTheProblemAndWhatIsAllowed) {
    const auto& c = GetParam();
    const fh::PluginDescription d = sample_description();
    // Both resolvers run, so one row can aim at either list; an empty list resolves to defaults
    // without throwing, which leaves the other list to decide. An exception other than HostError
    // escapes and fails the test.
    try {
        fh::resolve_track_values(d, c.tracks);
        fh::resolve_check_values(d, c.checks);
        FAIL() << "accepted";
    } catch (const fh::HostError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Refusal, testing::Values(
    RefusalCase{{"明度閾値=256"}, {},
                "out of range; allowed for \"明度閾値\": 0..255"},
    RefusalCase{{"Offset=-129"},  {},                   "-128..127"},
    RefusalCase{{"Gain=3"},       {},
                "ambiguous, it matches 1 \"明Gain\" (bright gain), 2 \"暗Gain\" (dark gain)"},
    RefusalCase{{"Blur=3"},       {},
                "no such name; allowed: 0 \"明度閾値\" (brightness threshold), 1 \"明Gain\""},
    RefusalCase{{},               {"adjustment=maybe"}, "expected on or off"},
    RefusalCase{{"4=1"},          {},                   "no such index"},
    RefusalCase{{"0=1.5"},        {},                   "not an integer"},
    RefusalCase{{"0"},            {},                   "expected NAME_OR_INDEX=VALUE"},
    RefusalCase{{},               {"調整モード=maybe"}, "expected on or off"},
    RefusalCase{{},               {"Blur=on"},
                "no such name; allowed: 0 \"調整モード\" (adjustment mode), 1 \"Keep\""}));
// clang-format on

TEST(CheckAssignment, AcceptsTheUsualSpellingsOfOnAndOff) {
    const fh::PluginDescription d = sample_description();
    // Check 0 defaults to 0 and Keep to 1, so turning check 0 on yields {1, 1}.
    for (const char* on : {"on", "ON", "1", "true", "yes"}) {
        EXPECT_EQ(fh::resolve_check_values(d, {std::string("0=") + on}),
                  (std::vector<int32_t>{1, 1}))
            << on;
    }
    // Turning Keep off while check 0 stays at its default 0 yields {0, 0}.
    for (const char* off : {"off", "0", "false", "no"}) {
        EXPECT_EQ(fh::resolve_check_values(d, {std::string("Keep=") + off}),
                  (std::vector<int32_t>{0, 0}))
            << off;
    }
}

TEST(CheckAssignment, LaterAssignmentsWin) {
    const fh::PluginDescription d = sample_description();
    // "調整" is a part of "調整モード" only, so both assignments hit check 0 and the last one leaves it
    // 0; Keep keeps its default 1.
    EXPECT_EQ(fh::resolve_check_values(d, {"調整=on", "調整=off"}), (std::vector<int32_t>{0, 1}));
}

}  // namespace
