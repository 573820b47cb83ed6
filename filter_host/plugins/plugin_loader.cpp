// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/plugins/plugin_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "filter_host/host_error.h"
#include "filter_host/plugins/control_names.h"
#include "filter_host/plugins/text_encoding.h"
#include "host_interface/process_call.h"

namespace filter_host {
namespace {

// A table claiming more controls than this is corrupt, not generous.
constexpr int32_t max_controls = 1024;

std::string text_or_empty(const char* cp932) {
    return cp932 ? cp932_to_utf8(cp932) : std::string();
}

void require(bool ok, const std::string& path, const char* problem) {
    if (!ok) {
        fail(path, problem);
    }
}

PluginDescription describe(const FilterTable& table, const std::string& path) {
    require(table.track_count >= 0 && table.track_count <= max_controls, path,
            "table declares an impossible track count");
    require(table.check_count >= 0 && table.check_count <= max_controls, path,
            "table declares an impossible check count");
    if (table.track_count > 0) {
        require(table.track_names && table.track_defaults && table.track_minimums &&
                    table.track_maximums,
                path, "table declares tracks but lacks one of their arrays");
    }
    if (table.check_count > 0) {
        require(table.check_names && table.check_defaults, path,
                "table declares checks but lacks one of their arrays");
    }
    PluginDescription d;
    d.path = path;
    d.flags = table.flags;
    d.display_name = text_or_empty(table.display_name);
    if (table.flags & FILTER_FLAG_HAS_INFO_TEXT) {
        d.info_text = text_or_empty(table.info_text);
    }
    for (int32_t i = 0; i < table.track_count; ++i) {
        const std::string name = text_or_empty(table.track_names[i]);
        d.tracks.push_back({name, table.track_defaults[i], table.track_minimums[i],
                            table.track_maximums[i],
                            english_control_name(d.display_name, ControlKind::track, name)});
    }
    for (int32_t i = 0; i < table.check_count; ++i) {
        const std::string name = text_or_empty(table.check_names[i]);
        d.checks.push_back({name, table.check_defaults[i],
                            english_control_name(d.display_name, ControlKind::check, name)});
    }
    return d;
}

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
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return text;
}

// The first bytes of a Windows executable or DLL.
bool is_windows_binary(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    char magic[2] = {};
    const bool pe = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'M' && magic[1] == 'Z';
    std::fclose(f);
    return pe;
}

// What a file in a plug-in folder turned out to be.
struct Candidate {
    bool is_plugin = false;
    std::string display_name;  // UTF-8, for a plug-in
    std::string why_not;       // for anything else
};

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

}  // namespace

std::vector<std::string> plugin_directories() {
    std::vector<std::string> dirs;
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
        dirs.push_back((host / relative).lexically_normal().string());
    }
    return dirs;
}

std::string find_plugin(const std::string& given) {
    if (given.find('/') != std::string::npos) {
        return given;
    }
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
                if (by_file_name ? !names_file(file) : !file.ends_with(".so") || names_file(file)) {
                    continue;
                }
                const std::string path = dir + "/" + file;
                const Candidate c = examine(path);
                if (!c.is_plugin) {
                    if (by_file_name) {
                        skipped += "; skipped " + path + ": " + c.why_not;
                    }
                    continue;
                }
                if (by_file_name || ascii_lower(c.display_name) == wanted) {
                    return path;
                }
            }
        }
    }
    std::string message = std::string("no such plug-in in $") + plugin_path_variable +
                          " or the host's plug-in folders (looked in " + looked + skipped + ")";
    if (is_file(given)) {
        message += "; a name without a folder is not looked for in the current folder, write ./" +
                   given + " for that file";
    }
    fail(given, message);
}

void set_worker_threads(int threads) {
    if (threads <= 0) {
        return;
    }
    // The host's own workers and every plug-in's read it when they start.
    setenv("OMP_NUM_THREADS", std::to_string(threads).c_str(), 1);
}

Plugin::Plugin(const std::string& path) {
    // dlopen searches the library path for a bare name; a plug-in named on the
    // command line is a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    if (is_windows_binary(file)) {
        fail(path, "this is a 32-bit Windows plug-in (.auf); use the .so built for this system");
    }
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        fail(path, std::string("cannot load plug-in: ") + (why ? why : "unknown loader error"));
    }
    using GetTable = FilterTable* (*)();
    auto get_table = reinterpret_cast<GetTable>(dlsym(handle_, "GetFilterTable"));
    if (!get_table) {
        dlclose(handle_);
        fail(path, "not a filter plug-in: it exports no GetFilterTable");
    }
    table_ = get_table();
    try {
        require(table_ != nullptr, path, "GetFilterTable returned no table");
        description_ = describe(*table_, path);
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

Plugin::~Plugin() {
    dlclose(handle_);
}

FilterSession::FilterSession(const Plugin& plugin, std::vector<int32_t> track_values,
                             std::vector<int32_t> check_values)
    : plugin_(plugin),
      track_values_(std::move(track_values)),
      check_values_(std::move(check_values)) {
    require(plugin.table().process != nullptr, plugin.description().path,
            "table has no process callback");
    record_ = plugin.table();
    record_.track_values = track_values_.data();
    record_.check_values = check_values_.data();
}

void FilterSession::filter(YcFrame& frame, long frame_number) {
    work_.resize(frame.pixels.size());
    FrameInfo info{};
    info.edit_frame = frame.pixels.data();
    info.work_frame = work_.data();
    info.width = frame.width;
    info.height = frame.height;
    info.buffer_width = frame.width;

    const host_interface::ProcessResult call =
        host_interface::call_process(plugin_.table().process, record_, info);

    const std::string where = plugin_.description().path;
    const std::string frame_label = "frame " + std::to_string(frame_number);
    if (call.returned == 0) {
        fail(where, "process callback reported failure on " + frame_label);
    }
    if (info.width != frame.width || info.height != frame.height ||
        info.buffer_width != frame.width) {
        fail(where, "process callback changed the frame geometry on " + frame_label);
    }
    if (call.buffers == host_interface::BufferWords::foreign) {
        fail(where, "process callback left foreign buffer pointers on " + frame_label);
    }
    if (call.buffers == host_interface::BufferWords::exchanged) {
        frame.pixels.swap(work_);
    }
}

std::vector<int32_t> default_track_values(const PluginDescription& description) {
    std::vector<int32_t> values;
    for (const auto& track : description.tracks) {
        values.push_back(track.default_value);
    }
    return values;
}

std::vector<int32_t> default_check_values(const PluginDescription& description) {
    std::vector<int32_t> values;
    for (const auto& check : description.checks) {
        values.push_back(check.default_value);
    }
    return values;
}

}  // namespace filter_host
