// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/plugins/plugin_search.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "filter_host/host_error.h"
#include "filter_host/plugins/plugin_loader.h"

namespace filter_host {
namespace {

// readlink writes no terminating NUL, so the string is built from the n bytes it returns.
// /opt/x/bin/filter-host gives /opt/x/bin; a failure, or a result with no slash, gives ".".
std::string host_directory() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return ".";
    }
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool is_file(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a regular file counts as a file.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        // Only A to Z change, so the bytes of UTF-8 letters beyond ASCII pass through untouched.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return text;
}

// What a file in a plug-in folder turned out to be.
struct Candidate {
    bool is_plugin = false;
    std::string display_name;  // UTF-8, for a plug-in
    std::string why_not;       // for anything else
};

// Each library is opened and closed again here. The display name is copied into a std::string
// before dlclose because the table's text lives in the library.
Candidate examine(const std::string& path) {
    if (is_windows_binary(path)) {
        return {false, {}, "a 32-bit Windows plug-in"};
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        return {false, {}, "not a loadable library"};
    }
    using GetTable = FilterTable* (*)();
    auto get_table = reinterpret_cast<GetTable>(dlsym(handle, "GetFilterTable"));
    Candidate c;
    if (!get_table) {
        c.why_not = "exports no GetFilterTable";
    } else if (const FilterTable* table = get_table(); !table) {
        c.why_not = "GetFilterTable returned no table";
    } else {
        c.is_plugin = true;
        c.display_name = text_or_empty(table->display_name);
    }
    dlclose(handle);
    return c;
}

// The regular files of a folder, sorted by name; none for a missing folder.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    // An error, such as a missing or unreadable folder, ends the walk with the names gathered so
    // far.
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (is_file(dir + "/" + name)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The edits (insertions, removals, changes) between two names, for
// suggesting the one meant.
size_t edit_distance(const std::string& a, const std::string& b) {
    // Levenshtein distance kept in one row: row[j] holds the distance from a's first i characters
    // to b's first j, and diagonal holds the previous row's row[j - 1]. "veloran" against
    // "velloran" gives 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "velloran (Velloran, /usr/lib/filter-host/velloran.so)".
std::string listed(const FoundPlugin& p) {
    return p.name + " (" + p.display_name + ", " + p.path + ")";
}

}  // namespace

std::vector<std::string> plugin_directories() {
    std::vector<std::string> dirs;
    // The variable's folders come first, split on ':' with empty fields dropped: "a::b:" gives a
    // and b.
    if (const char* list = std::getenv(plugin_path_variable)) {
        std::string text = list;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(':', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            if (end > start) {
                dirs.push_back(text.substr(start, end - start));
            }
            start = end + 1;
        }
    }
    const std::filesystem::path host = host_directory();
    // Installed, the plug-ins have a folder of their own under lib/; in the
    // build, the host is <build>/filter_host and the plug-ins <build>/plugins.
    for (const char* relative : {FILTER_HOST_PLUGIN_DIR_FROM_HOST, "../plugins"}) {
        // lexically_normal folds the ".." away, so the folder reads as a plain path.
        dirs.push_back((host / relative).lexically_normal().string());
    }
    return dirs;
}

std::vector<FoundPlugin> list_plugins() {
    std::vector<FoundPlugin> found;
    for (const auto& dir : plugin_directories()) {
        for (const auto& file : files_in(dir)) {
            if (!file.ends_with(".so")) {
                continue;
            }
            const std::string path = dir + "/" + file;
            const Candidate c = examine(path);
            const std::string name = file.substr(0, file.size() - 3);
            // Folders are searched in order, so the first plug-in with a given file name wins and
            // a later one with the same name is hidden. A file that is not a plug-in hides
            // nothing.
            const bool shadowed = std::any_of(found.begin(), found.end(),
                                              [&](const FoundPlugin& p) { return p.name == name; });
            if (c.is_plugin && !shadowed) {
                found.push_back({name, c.display_name, path});
            }
        }
    }
    return found;
}

std::string find_plugin(const std::string& given) {
    // A name with a slash is taken as a path and returned as given, without being examined.
    if (given.find('/') != std::string::npos) {
        return given;
    }
    // Matching ignores ASCII case: "Blur" finds blur.so, a file named blur, or a plug-in whose
    // display name is Blur.
    const std::string wanted = ascii_lower(given);
    const auto names_file = [&](const std::string& file) {
        const std::string lower = ascii_lower(file);
        return lower == wanted || lower == wanted + ".so";
    };
    std::string looked, skipped;
    for (const auto& dir : plugin_directories()) {
        looked += (looked.empty() ? "" : ", ") + dir;
        const std::vector<std::string> files = files_in(dir);
        // A file of that name first, then a plug-in whose filter has that name.
        for (const bool by_file_name : {true, false}) {
            for (const auto& file : files) {
                // The second pass examines only the .so files the first pass did not, looking for
                // a display name. Both passes finish in one folder before the next is tried, so a
                // display-name match in an earlier folder beats a file-name match in a later one.
                if (by_file_name ? !names_file(file) : !file.ends_with(".so") || names_file(file)) {
                    continue;
                }
                const std::string path = dir + "/" + file;
                const Candidate c = examine(path);
                if (!c.is_plugin) {
                    // Only files named as asked are reported as skipped; the others were never
                    // candidates by name.
                    if (by_file_name) {
                        skipped += "; skipped " + path + ": " + c.why_not;
                    }
                    continue;
                }
                // In the file-name pass any plug-in will do; in the other, its display name must
                // match.
                if (by_file_name || ascii_lower(c.display_name) == wanted) {
                    return path;
                }
            }
        }
    }
    std::string message = std::string("no such plug-in in $") + plugin_path_variable +
                          " or the host's plug-in folders (looked in " + looked + skipped + ")";
    const std::vector<FoundPlugin> plugins = list_plugins();
    if (plugins.empty()) {
        message += "; no plug-in was found there at all";
    } else {
        const FoundPlugin* closest = nullptr;
        size_t best = 0;
        for (const auto& p : plugins) {
            const size_t d = std::min(edit_distance(wanted, p.name),
                                      edit_distance(wanted, ascii_lower(p.display_name)));
            // The score is the nearer of the file name and the lower-cased display name; on a tie,
            // the plug-in listed first is kept.
            if (!closest || d < best) {
                closest = &p;
                best = d;
            }
        }
        // A suggestion needs a distance of at most 2, or of a third of the asked name's length
        // when that is larger: 9 characters allow 3.
        if (best <= std::max<size_t>(2, wanted.size() / 3)) {
            message += "; did you mean " + closest->name + "?";
        }
        message += " The plug-ins found are:";
        for (const auto& p : plugins) {
            message += "\n  " + listed(p);
        }
    }
    // A bare name is never searched for in the current folder, so when such a file exists the
    // message says how to reach it.
    if (is_file(given)) {
        message += "; a name without a folder is not looked for in the current folder, write ./" +
                   given + " for that file";
    }
    // fail ends the search by throwing, naming what was asked for.
    fail(given, message);
}

}  // namespace filter_host
