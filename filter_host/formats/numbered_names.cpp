// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/numbered_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <vector>

#include "filter_host/standard_streams.h"

namespace filter_host {
namespace {

// True whenever stat succeeds, so a folder or any other kind of entry counts too; any stat
// failure, a missing name or one stat cannot reach, gives false.
bool file_exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// "shots/a_%d.png" gives "shots", "/a_%d.png" keeps the root "/", and a name without a slash lies
// in ".".
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + (slash == 0 ? 1 : 0));
}

std::string file_name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names of the entries of a folder; none when it cannot be read.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    // The first error from opening or stepping ends the listing, so a folder that fails partway
    // yields the names read before the failure.
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

}  // namespace

// A name counts only when numbered_name gives it back exactly for the number read from it: with
// frame_%04d.png, frame_0012.png yields 12, while with frame_%d.png it yields nothing, since 12
// prints as frame_12.png.
std::optional<long> lowest_number_present(const std::string& pattern) {
    const std::string name_pattern = file_name_of(pattern);
    std::optional<long> lowest;
    for (const std::string& name : names_in(folder_of(pattern))) {
        // The digits where the pattern's number stands, read back through the pattern.
        const size_t first = name.find_first_of("0123456789");
        if (first == std::string::npos) {
            continue;
        }
        // Every position from the first digit on starts a candidate, so a run is also read from
        // its middle: frame_0012.png tries 0012, 012, 12 and 2, and only values the pattern prints
        // back as the whole name are kept.
        for (size_t start = first; start < name.size(); ++start) {
            size_t end = start;
            while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) {
                ++end;
            }
            // Runs of more than nine digits are passed over, so std::stol always gets a value that
            // fits in long.
            if (end == start || end - start > 9) {
                continue;
            }
            const long n = std::stol(name.substr(start, end - start));
            if (numbered_name(name_pattern, n) == name && (!lowest || n < *lowest)) {
                lowest = n;
            }
        }
    }
    return lowest;
}

std::optional<std::string> numbered_pattern_in(const std::string& dir) {
    // Patterns by how many pictures fit them: the name with its last run of
    // digits replaced by %0Nd (N the digits' count when zero-padded).
    std::map<std::string, int> counts;
    for (const std::string& name : names_in(dir)) {
        std::string lower = name;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Only the extension is compared case-blind; the pattern keeps the name's own letters.
        if (!lower.ends_with(".png")) {
            continue;
        }
        const size_t last = name.find_last_of("0123456789");
        if (last == std::string::npos) {
            continue;
        }
        size_t first = last;
        while (first > 0 && std::isdigit(static_cast<unsigned char>(name[first - 1]))) {
            --first;
        }
        const size_t digits = last - first + 1;
        // A run starting with 0 fixes the width: frame_0001.png gives frame_%04d.png, while
        // frame_1000.png gives frame_%d.png and is counted under that other pattern.
        const std::string number =
            name[first] == '0' && digits > 1 ? "%0" + std::to_string(digits) + "d" : "%d";
        const std::string prefix = name.substr(0, first);
        const std::string suffix = name.substr(last + 1);
        // Names holding a % of their own are not counted, so each pattern built here has its one
        // conversion alone.
        if (prefix.find('%') == std::string::npos && suffix.find('%') == std::string::npos) {
            ++counts[prefix + number + suffix];
        }
    }
    // On a tie max_element keeps the first maximum, which in the map's order is the pattern that
    // sorts lowest.
    const auto best =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (best == counts.end()) {
        return std::nullopt;
    }
    return (dir.ends_with('/') ? dir : dir + "/") + best->first;
}

// Only the file name is scanned, so a % in a folder is ignored. %% is a literal percent; a % with
// digits and d counts; any other % counts nothing. "a%%b_%03d.png" holds one conversion and
// passes, "%d_%d.png" holds two and fails.
bool is_numbered_pattern(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int conversions = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            continue;
        }
        size_t j = i + 1;
        if (j < name.size() && name[j] == '%') {
            i = j;
            continue;
        }
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) {
            ++j;
        }
        if (j < name.size() && name[j] == 'd') {
            ++conversions;
        }
        i = j;
    }
    return conversions == 1;
}

// Every %d, with a digits-only width, takes the number, %% becomes %, and any other % is copied as
// it stands. frame_%04d.png with 7 gives frame_0007.png; with 12345 it gives frame_12345.png, as a
// width pads but never cuts.
std::string numbered_name(const std::string& pattern, long number) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) {
            // The width is capped at 32 after every digit, so a long run of digits cannot overflow
            // it.
            width = std::min(width * 10 + (pattern[j++] - '0'), 32);
        }
        if (j < pattern.size() && pattern[j] == 'd') {
            const std::string digits = std::to_string(number);
            if (digits.size() < static_cast<size_t>(width)) {
                out.append(width - digits.size(), '0');
            }
            out += digits;
            i = j;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Without first, numbers 0 to 4 are tried in order; with it, only that number. From the first that
// exists the count runs to the first missing number: files 1, 2, 3 and 5 give first 1, count 3.
// Nothing found leaves both 0.
NumberedRange numbered_range(const std::string& pattern, std::optional<long> first) {
    NumberedRange range;
    const long lowest = first.value_or(0);
    const long highest = first.value_or(4);
    for (long n = lowest; n <= highest; ++n) {
        if (file_exists(numbered_name(pattern, n))) {
            range.first = n;
            while (file_exists(numbered_name(pattern, n + range.count))) {
                ++range.count;
            }
            break;
        }
    }
    return range;
}

bool numbered_picture_exists(const std::string& pattern, long number) {
    return file_exists(numbered_name(pattern, number));
}

bool is_numbered_output(const std::string& path) {
    return !names_standard_output(path) && is_numbered_pattern(path);
}

bool is_numbered_input(const std::string& path) {
    // A path that exists as a file is read as that single file even when its name holds a %d.
    return !names_standard_input(path) && is_numbered_pattern(path) && !file_exists(path);
}

}  // namespace filter_host
