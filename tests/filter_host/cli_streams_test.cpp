// SPDX-License-Identifier: GPL-2.0-or-later
// The host among other programs: ended by a signal, reading from and writing
// to pipes and special files, and replacing an output file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "host_runner.h"

using namespace filter_host_test;
namespace fh = filter_host;

namespace {

// Builds a 4:2:0 Y4M stream of 8x4 frames. Each frame is 32 luma bytes plus two 4x2 chroma planes
// of 8 bytes, 48 in all. Frame i is filled with byte 0x40 + i, so frames differ and a lost or
// repeated one shows in a byte compare. Two frames give a 31-byte header plus 2 × 54 bytes.
std::string y4m_clip(int frames) {
    std::string bytes = "YUV4MPEG2 W8 H4 F25:1 C420jpeg\n";
    for (int i = 0; i < frames; ++i) {
        bytes += "FRAME\n" + std::string(48, static_cast<char>('\x40' + i));
    }
    return bytes;
}

// One signal run: the signal sent, and whether the host writes to standard output ("-") or to a
// file in the scratch directory.
struct SignalCase {
    const char* label;
    int signal;
    bool to_stdout;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.label;
}

class Interrupted : public testing::TestWithParam<SignalCase> {};

// The host has read two frames and waits, blocked, on a pipe that stays open
// when the signal comes: it must end at once, by that signal (a shell sees
// 128 + n and stops a loop), remove its temporary file, and say what became
// of the output.
TEST_P(Interrupted, EndsByTheSameSignalAndLeavesNoTemporaryFile) {
    const SignalCase& c = GetParam();
    ScratchDir dir;
    write_file(dir.path("in.y4m"), y4m_clip(2));
    run_shell("mkfifo " + quote(dir.path("pipe")));
    const std::string out = c.to_stdout ? "-" : dir.path("out.y4m");
    // Each branch is the shell test that shows the host has got as far as its output before the
    // signal is sent. For standard output, the captured file already holds the whole two-frame
    // clip. For a file, the host's descriptors in /proc show one marked deleted, or a name
    // starting with ".out.y4m.".
    const std::string written_check =
        c.to_stdout
            ? "[ $(wc -c < " + quote(dir.path("stdout")) + ") -ge " +
                  std::to_string(y4m_clip(2).size()) + " ]"
            : "ls -l /proc/$host/fd 2>/dev/null | grep -q -e '(deleted)' -e '/\\.out\\.y4m\\.'";
    // Started with the signal's default action: a shell starts background
    // jobs with SIGINT ignored, which the host must then keep ignoring.
    const std::string script =
        "env --default-signal=" + std::to_string(c.signal) + " " + quote(FILTER_HOST_PATH) +
        " run " + quote(PROBE_PLUGIN_PATH) + " - " + quote(out) + " < " + quote(dir.path("pipe")) +
        " > " + quote(dir.path("stdout")) + " 2> " + quote(dir.path("err")) + " & host=$!\n" +
        "exec 3> " + quote(dir.path("pipe")) + "\n" + "cat " + quote(dir.path("in.y4m")) +
        " >&3\n" + "for i in $(seq 400); do " + written_check + " && break; sleep 0.05; done\n" +
        "kill -" + std::to_string(c.signal) + " $host; wait $host; status=$?; exec 3>&-\n" +
        "exit $status\n";
    write_file(dir.path("script.sh"), script);
    // The script exits with the status `wait` reports for the host, which the shell gives as 128 +
    // the signal number when the host died by that signal.
    EXPECT_EQ(run_shell("sh " + quote(dir.path("script.sh"))), 128 + c.signal);
    // sigabbrev_np returns the name without its "SIG" prefix, for example "INT" for SIGINT, so the
    // prefix is added back in the expected message.
    const std::string name = sigabbrev_np(c.signal);
    if (c.to_stdout) {
        // On standard output there is no file to withhold, so the message stops after the signal's
        // name, and the frames sent before the signal stay in the capture.
        EXPECT_EQ(read_file(dir.path("err")), "filter-host: interrupted by SIG" + name + "\n");
        EXPECT_EQ(read_file(dir.path("stdout")), y4m_clip(2))
            << "frames already written stay written";
    } else {
        EXPECT_EQ(read_file(dir.path("err")), "filter-host: interrupted by SIG" + name +
                                                  "; not written: " + dir.path("out.y4m") + "\n");
    }
    // Exactly these five entries: no out.y4m and no temporary file is left behind by the
    // interrupted host.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"err", "in.y4m", "pipe", "script.sh", "stdout"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         testing::Values(SignalCase{"sigint_file", SIGINT, false},
                                         SignalCase{"sigterm_file", SIGTERM, false},
                                         SignalCase{"sighup_file", SIGHUP, false},
                                         SignalCase{"sigint_stdout", SIGINT, true},
                                         SignalCase{"sigterm_stdout", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// `trap '' HUP` makes the host start with SIGHUP ignored, so the kill must not end it. Closing
// descriptor 3 then gives the host end of input, and it finishes normally with exit status 0 and
// the full clip written. The sleeps only give the host time to read and the signal time to arrive.
TEST(Interrupted, AnIgnoredSignalStaysIgnored) {
    ScratchDir dir;
    write_file(dir.path("in.y4m"), y4m_clip(2));
    run_shell("mkfifo " + quote(dir.path("pipe")));
    const std::string script =
        "trap '' HUP\n" + quote(FILTER_HOST_PATH) + " run " + quote(PROBE_PLUGIN_PATH) + " - " +
        quote(dir.path("out.y4m")) + " < " + quote(dir.path("pipe")) + " 2> " +
        quote(dir.path("err")) + " & host=$!\n" + "exec 3> " + quote(dir.path("pipe")) + "\n" +
        "cat " + quote(dir.path("in.y4m")) + " >&3\nsleep 0.3; kill -HUP $host; sleep 0.3\n" +
        "exec 3>&-; wait $host\n";
    write_file(dir.path("script.sh"), script);
    EXPECT_EQ(run_shell("sh " + quote(dir.path("script.sh"))), 0);
    EXPECT_EQ(read_file(dir.path("out.y4m")), y4m_clip(2));
}

// Inputs that cannot seek, each fed the same clip or picture.
struct StreamCase {
    const char* label;
    const char* input_file;  // made in the scratch directory
    std::string
        command;  // "@in" is the input file, "@out" the output, "@host" the host and plug-in
    const char* output_file;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.label;
}

class StreamInput : public testing::TestWithParam<StreamCase> {};

// Replaces every occurrence of each key, searching from the start each time. "@dir" gets the
// scratch directory path, which the commands extend with "/fifo".
std::string fill(std::string text, const ScratchDir& dir, const StreamCase& c) {
    auto replace = [&](const std::string& key, const std::string& value) {
        for (size_t at; (at = text.find(key)) != std::string::npos;) {
            text.replace(at, key.size(), value);
        }
    };
    replace("@host", quote(FILTER_HOST_PATH) + " run " + quote(PROBE_PLUGIN_PATH));
    replace("@in", quote(dir.path(c.input_file)));
    replace("@out", quote(dir.path(c.output_file)));
    replace("@dir", quote(dir.path("")));
    return text;
}

TEST_P(StreamInput, IsReadWithoutSeekingAndComesBackUnchanged) {
    const StreamCase& c = GetParam();
    ScratchDir dir;
    // The 5x3 picture gets 45 samples, 0 to 220 in steps of 5, so every sample is distinct and a
    // shifted or dropped one is caught.
    fh::PngPicture picture;
    picture.width = 5;
    picture.height = 3;
    for (int i = 0; i < 45; ++i) {
        picture.samples.push_back(static_cast<uint16_t>(i * 5));
    }
    save_png(dir.path("in.png"), picture);
    write_file(dir.path("in.y4m"), y4m_clip(3));
    // Commands run under bash because process substitution `<( )` is not plain sh. Standard error
    // goes to a file so it can be both shown on failure and checked for emptiness.
    ASSERT_EQ(
        run_shell("bash -c " + quote(fill(c.command, dir, c)) + " 2> " + quote(dir.path("err"))), 0)
        << read_file(dir.path("err"));
    EXPECT_EQ(read_file(dir.path("err")), "");
    // A PNG is compared by decoded samples, since its bytes can differ with the same pixels. A Y4M
    // is compared byte for byte.
    if (std::string(c.output_file).ends_with(".png")) {
        EXPECT_EQ(load_png(dir.path(c.output_file)).samples, picture.samples);
    } else {
        EXPECT_EQ(read_file(dir.path(c.output_file)), read_file(dir.path(c.input_file)));
    }
}

// The last case writes into a named pipe drained by a background cat. Its final `[ -p ]` checks
// the pipe is still a pipe afterwards, so the host wrote through it rather than replacing it with
// a regular file.
INSTANTIATE_TEST_SUITE_P(
    Inputs, StreamInput,
    testing::Values(
        StreamCase{"named_pipe", "in.y4m",
                   "mkfifo @dir/fifo && (cat @in > @dir/fifo &) && @host @dir/fifo @out",
                   "out.y4m"},
        StreamCase{"process_substitution", "in.y4m", "@host <(cat @in) @out", "out.y4m"},
        StreamCase{"png_process_substitution", "in.png", "@host <(cat @in) @out", "out.png"},
        StreamCase{"png_on_stdin_and_stdout", "in.png", "cat @in | @host - - > @out", "out.png"},
        StreamCase{"dev_stdin_to_dev_stdout", "in.y4m",
                   "cat @in | @host /dev/stdin /dev/stdout > @out", "out.y4m"},
        StreamCase{"named_pipe_as_output", "in.y4m",
                   "mkfifo @dir/fifo && { cat @dir/fifo > @out & } && @host @in @dir/fifo && wait "
                   "&& [ -p @dir/fifo ]",
                   "out.y4m"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ReplacedOutput, KeepsItsMode) {
    ScratchDir dir;
    write_file(dir.path("in.y4m"), y4m_clip(1));
    write_file(dir.path("out.y4m"), "old");
    // Sets a mode unlike the usual default so that keeping it is observable after the host
    // replaces the file's contents.
    ASSERT_EQ(chmod(dir.path("out.y4m").c_str(), 0640), 0);
    ASSERT_EQ(
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.y4m"), dir.path("out.y4m")}).exit_code, 0);
    struct stat info {};
    ASSERT_EQ(stat(dir.path("out.y4m").c_str(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits from st_mode.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(dir.path("out.y4m")), y4m_clip(1));
}

}  // namespace
