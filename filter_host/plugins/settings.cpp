// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/plugins/settings.h"

#include <algorithm>
#include <charconv>

#include "filter_host/host_error.h"

namespace filter_host {
namespace {

// One --track or --check argument split into the text that names the control and the value to give
// it.
struct Assignment {
    std::string key;
    std::string value;
};

// Splits at the first '=', so the value may itself hold '=': "a=b=c" gives key "a" and value
// "b=c". A missing '=', an empty key ("=5") or an empty value ("level=") fails.
Assignment split_assignment(const std::string& text, const std::string& option) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        fail(option + " " + text, "expected NAME_OR_INDEX=VALUE");
    }
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// True only when the whole text is a base-10 integer that fits in long long. "12" and "-3" pass.
// "12a", " 12", "+12" and "" fail, because from_chars takes no leading space or plus sign and must
// stop at the text's end.
bool parse_int(const std::string& text, long long& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Lowers only ASCII A-Z by adding 32 and leaves every other byte as it is, so multibyte UTF-8
// names come through unchanged.
std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return text;
}

// A name as it is compared when not given exactly: in lower case, hyphens
// and underscores as spaces (GStreamer's and scripts' spellings), and the US
// "color" as "colour".
std::string loose(const std::string& name) {
    std::string text = ascii_lower(name);
    std::replace(text.begin(), text.end(), '-', ' ');
    std::replace(text.begin(), text.end(), '_', ' ');
    std::string spelt;
    // Replaces each "color" only after lowering and swapping separators, so "Color-Shift" becomes
    // "colour shift". "colour" is left alone because it does not contain "color".
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, 5, "color") == 0) {
            spelt += "colour";
            at += 5;
        } else {
            spelt += text[at++];
        }
    }
    return spelt;
}

// 0 "明度閾値" (brightness threshold)
std::string describe_control(const std::vector<std::vector<std::string>>& names, size_t i) {
    // names[i] must hold at least one name, since front() is read. The names after the first
    // follow in parentheses.
    std::string text = std::to_string(i) + " \"" + names[i].front() + "\"";
    for (size_t n = 1; n < names[i].size(); ++n) {
        text += " (" + names[i][n] + ")";
    }
    return text;
}

// The tail of the "no such index" and "no such name" errors: every control, comma-separated.
std::string list_controls(const std::vector<std::vector<std::string>>& names) {
    if (names.empty()) {
        return "this plug-in has none";
    }
    std::string list = "allowed: ";
    for (size_t i = 0; i < names.size(); ++i) {
        list += (i ? ", " : "") + describe_control(names, i);
    }
    return list;
}

// The controls with a name that accept takes.
std::vector<size_t> matches(const std::vector<std::vector<std::string>>& names, auto&& accept) {
    std::vector<size_t> found;
    for (size_t i = 0; i < names.size(); ++i) {
        // A control is counted once even when several of its names match, so its table name and
        // English name together never make it ambiguous.
        if (std::any_of(names[i].begin(), names[i].end(), accept)) {
            found.push_back(i);
        }
    }
    return found;
}

// One name list per control, with the table's name first. The English name is added only when it
// is present and differs from the lower-cased table name, so the error lists never repeat a name
// in lower case. Control needs name and english_name members.
template <typename Control>
std::vector<std::vector<std::string>> names_of(const std::vector<Control>& controls) {
    std::vector<std::vector<std::string>> names;
    for (const auto& c : controls) {
        names.push_back({c.name});
        if (!c.english_name.empty() && c.english_name != ascii_lower(c.name)) {
            names.back().push_back(c.english_name);
        }
    }
    return names;
}

// Takes on/off, 1/0, true/false and yes/no in any ASCII case and gives 1 or 0. Anything else
// fails, quoting the value as typed.
int32_t parse_check_state(const std::string& value, const std::string& subject) {
    const std::string v = ascii_lower(value);
    if (v == "on" || v == "1" || v == "true" || v == "yes") {
        return 1;
    }
    if (v == "off" || v == "0" || v == "false" || v == "no") {
        return 0;
    }
    fail(subject, "expected on or off, got \"" + value + "\"");
}

}  // namespace

// Wraps each name as a one-name list so that both overloads match in the same way.
size_t find_control(const std::vector<std::string>& names, const std::string& key,
                    const std::string& option) {
    std::vector<std::vector<std::string>> alternatives;
    for (const auto& name : names) {
        alternatives.push_back({name});
    }
    return find_control(alternatives, key, option);
}

size_t find_control(const std::vector<std::vector<std::string>>& names, const std::string& key,
                    const std::string& option) {
    // A key that parses as a whole integer is always an index. A control whose name is all digits
    // can therefore only be reached by its index.
    const std::string subject = option + " " + key;
    long long index = 0;
    if (parse_int(key, index)) {
        if (index < 0 || index >= static_cast<long long>(names.size())) {
            fail(subject, "no such index; " + list_controls(names));
        }
        return static_cast<size_t>(index);
    }
    // The loose form of the key is worked out once and reused in the last two rounds.
    const std::string lower = loose(key);
    // Three rounds in turn: byte-exact names, names equal after loose(), then loose names that
    // contain the loose key. With "Red gain" and "Green gain", "red" matches only the first in
    // round three. "gain" matches both and fails as ambiguous.
    for (auto found : {matches(names, [&](const std::string& n) { return n == key; }),
                       matches(names, [&](const std::string& n) { return loose(n) == lower; }),
                       matches(names, [&](const std::string& n) {
                           return loose(n).find(lower) != std::string::npos;
                       })}) {
        // A single match wins even when a looser round would find more.
        if (found.size() == 1) {
            return found.front();
        }
        // Several matches end the search here, and the looser rounds are not tried.
        if (found.size() > 1) {
            std::string list;
            for (size_t i : found) {
                list += (list.empty() ? "" : ", ") + describe_control(names, i);
            }
            fail(subject, "ambiguous, it matches " + list + "; name one by index");
        }
    }
    // Reached only when all three rounds are empty.
    fail(subject, "no such name; " + list_controls(names));
}

// Starts from the table's defaults and applies the assignments in order, so a later one for the
// same track overrides an earlier one.
std::vector<int32_t> resolve_track_values(const PluginDescription& description,
                                          const std::vector<std::string>& assignments) {
    std::vector<int32_t> values = default_track_values(description);
    const auto names = names_of(description.tracks);
    for (const auto& text : assignments) {
        const Assignment a = split_assignment(text, "--track");
        const size_t i = find_control(names, a.key, "--track");
        const TrackDescription& track = description.tracks[i];
        const std::string subject = "--track " + text;
        const std::string allowed = "allowed for \"" + track.name +
                                    "\": " + std::to_string(track.minimum) + ".." +
                                    std::to_string(track.maximum);
        long long v = 0;
        if (!parse_int(a.value, v)) {
            fail(subject, "not an integer; " + allowed);
        }
        // The check is made on the long long before narrowing, so "99999999999" is reported as out
        // of range rather than wrapping into int32_t.
        if (v < track.minimum || v > track.maximum) {
            fail(subject, "out of range; " + allowed);
        }
        values[i] = static_cast<int32_t>(v);
    }
    return values;
}

// Same order and overriding as for tracks, but the value must be an on/off word.
std::vector<int32_t> resolve_check_values(const PluginDescription& description,
                                          const std::vector<std::string>& assignments) {
    std::vector<int32_t> values = default_check_values(description);
    const auto names = names_of(description.checks);
    for (const auto& text : assignments) {
        const Assignment a = split_assignment(text, "--check");
        values[find_control(names, a.key, "--check")] =
            parse_check_state(a.value, "--check " + text);
    }
    return values;
}

}  // namespace filter_host
