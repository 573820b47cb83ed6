// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the built filter-host binary as a user would, in a scratch directory.
#pragma once

#include <string>
#include <vector>

#include "filter_host/formats/png_io.h"
#include "filter_host/formats/y4m_io.h"
#include "filter_host/yc_frame.h"

namespace filter_host_test {

struct HostResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path(const std::string& name) const {
        return dir_ + "/" + name;
    }
    // Every entry of the directory, hidden ones included, sorted.
    std::vector<std::string> entries() const;

private:
    std::string dir_;
};

std::string quote(const std::string& word);

// Runs filter-host with args; stdin_file, when given, feeds standard input;
// environment ("NAME=value ...", quoted for the shell) is set for it alone;
// folder, when given, is its current folder.
HostResult run_host(const std::vector<std::string>& args, const std::string& stdin_file = "",
                    const std::string& environment = "", const std::string& folder = "");
// Runs a shell command line; returns its exit status.
int run_shell(const std::string& command);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

void save_png(const std::string& path, const filter_host::PngPicture& picture);
filter_host::PngPicture load_png(const std::string& path);

// 24x16 pixels of flat light grey (200) crossed by a one-pixel dark (20)
// vertical line in column 11, the line sharpener's model line; `layout` is
// grey or rgb.
filter_host::PngPicture thin_line_picture(filter_host::PngLayout layout);

struct Y4mContents {
    filter_host::Y4mHeader header;
    std::vector<filter_host::Y4mFrame> frames;
};
Y4mContents load_y4m(const std::string& path);
void save_y4m(const std::string& path, const std::string& header_tokens,
              const std::vector<filter_host::Y4mFrame>& frames);

std::vector<filter_host::YcFrame> load_yc48(const std::string& path, int width, int height);

}  // namespace filter_host_test
