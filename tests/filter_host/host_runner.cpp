// SPDX-License-Identifier: GPL-2.0-or-later
#include "host_runner.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "filter_host/formats/yc48_io.h"

namespace filter_host_test {

// mkdtemp fills in the XXXXXX of the pattern in place, so the string's own buffer is passed and
// then kept as the path. An unset or empty TMPDIR falls back to /tmp.
ScratchDir::ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/filter_host_test.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir_ = pattern;
}

// Removal goes through the shell with the path quoted, and its exit status is not checked.
ScratchDir::~ScratchDir() {
    run_shell("rm -rf " + quote(dir_));
}

// A directory that cannot be opened yields an empty list. readdir returns entries in no set order,
// so sorting lets tests compare against a fixed list.
std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (d) {
        const dirent* e = readdir(d);
        if (!e) {
            break;
        }
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    if (d) {
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Wraps the word in single quotes, inside which the shell takes every character literally. Each
// embedded quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
std::string quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

int run_shell(const std::string& command) {
    // std::system returns a wait status: a normal exit yields its code, and a child ended by a
    // signal yields -1.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HostResult run_host(const std::vector<std::string>& args, const std::string& stdin_file,
                    const std::string& environment, const std::string& folder) {
    ScratchDir capture;
    // The cd is joined with && so the host never runs in the wrong folder. The redirections that
    // follow are opened after it, so relative input paths resolve inside folder.
    std::string command = folder.empty() ? "" : "cd " + quote(folder) + " && ";
    // environment is inserted unquoted, so callers quote each value themselves.
    command.append(environment.empty() ? "" : "env " + environment + " ")
        .append(quote(FILTER_HOST_PATH));
    for (const auto& a : args) {
        command.append(" ").append(quote(a));
    }
    // Without a file, standard input is /dev/null, so the host never waits on the terminal.
    command.append(" < ").append(quote(stdin_file.empty() ? "/dev/null" : stdin_file));
    // Output goes to files in a scratch directory of its own. They are read back below, before
    // capture is removed on return.
    command.append(" > ").append(quote(capture.path("out")));
    command.append(" 2> ").append(quote(capture.path("err")));
    HostResult result;
    result.exit_code = run_shell(command);
    result.out = read_file(capture.path("out"));
    result.err = read_file(capture.path("err"));
    return result;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool file_exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

void save_png(const std::string& path, const filter_host::PngPicture& picture) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    filter_host::write_png(f, path, picture);
    std::fclose(f);
}

filter_host::PngPicture load_png(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        throw std::runtime_error(path + ": cannot open");
    }
    filter_host::PngPicture picture =
        filter_host::read_png(f, path, filter_host::default_max_pixels);
    std::fclose(f);
    return picture;
}

filter_host::PngPicture thin_line_picture(filter_host::PngLayout layout) {
    filter_host::PngPicture picture;
    picture.width = 24;
    picture.height = 16;
    picture.layout = layout;
    const size_t channels = layout == filter_host::PngLayout::grey ? 1 : 3;
    picture.samples.assign(size_t{24} * 16 * channels, 200);
    for (size_t y = 0; y < picture.height; ++y) {
        for (size_t c = 0; c < channels; ++c) {
            // The index (y * width + 11) * channels + c addresses column 11 of every row, in each
            // channel.
            picture.samples[(y * picture.width + 11) * channels + c] = 20;
        }
    }
    return picture;
}

Y4mContents load_y4m(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        throw std::runtime_error(path + ": cannot open");
    }
    filter_host::Y4mReader reader(f, path, filter_host::default_max_pixels);
    // The header is copied before any frame is read; frames are then appended until read_frame
    // reports the end.
    Y4mContents contents{reader.header(), {}};
    filter_host::Y4mFrame frame;
    while (reader.read_frame(frame)) {
        contents.frames.push_back(frame);
    }
    std::fclose(f);
    return contents;
}

void save_y4m(const std::string& path, const std::string& header_tokens,
              const std::vector<filter_host::Y4mFrame>& frames) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // header_tokens is what follows "YUV4MPEG2 " on the stream line, and it is checked by the same
    // parser the reader uses.
    const filter_host::Y4mHeader header =
        filter_host::parse_y4m_header(header_tokens, path, filter_host::default_max_pixels);
    filter_host::Y4mWriter writer(f, path, header);
    for (const auto& frame : frames) {
        writer.write_frame(frame);
    }
    std::fclose(f);
}

std::vector<filter_host::YcFrame> load_yc48(const std::string& path, int width, int height) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        throw std::runtime_error(path + ": cannot open");
    }
    std::vector<filter_host::YcFrame> frames;
    filter_host::YcFrame frame;
    while (filter_host::read_yc48_frame(f, path, {width, height},
                                        static_cast<long>(frames.size()) + 1, frame)) {
        frames.push_back(frame);
    }
    std::fclose(f);
    return frames;
}

}  // namespace filter_host_test
