// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/numbered_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "filter_host/standard_streams.h"

namespace filter_host {
namespace {

bool file_exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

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
    return !names_standard_input(path) && is_numbered_pattern(path) && !file_exists(path);
}

}  // namespace filter_host
