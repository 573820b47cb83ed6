// SPDX-License-Identifier: GPL-2.0-or-later
// What odd but possible command lines do to the files around filter-host:
// outputs that are the input under another name, runs that fail or are
// killed half-way, unnamed-file and thread faults, long names, links, and
// inputs that are not quite what they claim. Each case runs a shell script
// with the built host in a scratch folder and checks its exit status, its
// standard error and the folder afterwards: every file that was there keeps
// its bytes unless the case rewrites it, and nothing appears but what the
// case makes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host_process.h"

namespace robustness {
namespace {

namespace fh = filter_host;
using filter_host_test::load_png;
using filter_host_test::load_y4m;
using filter_host_test::quote;
using filter_host_test::read_file;
using filter_host_test::run_shell;
using filter_host_test::save_png;
using filter_host_test::thin_line_picture;

// An 8x4 4:4:4 clip whose frames differ.
std::string y4m_clip(int frames, const std::string& header = "W8 H4 F25:1 C444") {
    // Each frame is 96 bytes, 8x4 pixels times three full planes at 8 bits, filled with 0x40 + 9 *
    // i: frame 0 is 0x40, frame 1 is 0x49. Since 9 and 256 share no factor, the fill repeats only
    // after 256 frames, so even the 200-frame clip has no two frames alike. The header argument
    // replaces everything after "YUV4MPEG2 ".
    std::string bytes = "YUV4MPEG2 " + header + "\n";
    for (int i = 0; i < frames; ++i) {
        bytes += "FRAME\n" + std::string(96, static_cast<char>(0x40 + 9 * i));
    }
    return bytes;
}

// A 12-bit 4:4:4 frame of flat luma whose chroma holds samples above 4095.
std::string deep_clip_beyond_depth(const std::string& colour) {
    // Each sample takes two bytes, low byte first, 32 samples to a plane of 8x4. Luma is 300
    // throughout; in each chroma plane every fifth sample is 5000 + i and the rest 512, so sample
    // 0 is 5000 (bytes 136 and 19) and sample 5 is 5005, both above 4095 and 1023.
    std::string bytes = "YUV4MPEG2 W8 H4 F25:1 C" + colour + "\nFRAME\n";
    for (int plane = 0; plane < 3; ++plane) {
        for (int i = 0; i < 32; ++i) {
            const int sample = plane == 0 ? 300 : (i % 5 == 0 ? 5000 + i : 512);
            bytes += static_cast<char>(sample & 0xff);
            bytes += static_cast<char>(sample >> 8);
        }
    }
    return bytes;
}

// Every seventh sample of the base picture is set to shade, so pictures with different shades
// differ in bytes; save_pictures uses 40 + 10 * n, making its picture 1 equal picture(50) and
// picture 2 equal picture(60).
fh::PngPicture picture(int shade) {
    fh::PngPicture p = thin_line_picture(fh::PngLayout::rgb);
    for (size_t i = 0; i < p.samples.size(); i += 7) {
        p.samples[i] = static_cast<uint16_t>(shade);
    }
    return p;
}

void save_pictures(const ScratchDir& d, const char* pattern, int count) {
    for (int n = 1; n <= count; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, n);
        save_png(d.path(name), picture(40 + 10 * n));
    }
}

// Three pictures one after the other, as a PNG pipe carries them.
std::string png_stream() {
    // Each picture goes through the same scratch file and its bytes are appended, so the stream is
    // three whole PNG files back to back, with shades 50, 60 and 70.
    ScratchDir scratch;
    std::string bytes;
    for (int n = 1; n <= 3; ++n) {
        save_png(scratch.path("p.png"), picture(40 + 10 * n));
        bytes += read_file(scratch.path("p.png"));
    }
    return bytes;
}

// 245 bytes plus ".y4m" make 249, and 251 plus it make 255, the longest single name Linux allows
// (NAME_MAX).
const std::string long_name_249 = std::string(245, 'n') + ".y4m";
const std::string long_name_255 = std::string(251, 'n') + ".y4m";

struct FaultCase {
    const char* label;
    // Fills the scratch folder before its contents are recorded, so everything it makes counts as
    // already there.
    std::function<void(const ScratchDir&)> prepare;
    // Run in the scratch folder with $fh the host, $v the smoothing plug-in,
    // $fault the fault library; `holding PATTERN [COUNT]` waits (up to 20 s)
    // for the host ($host) to hold COUNT (1) files open whose names match.
    std::string script;
    // The script's exit status as run_shell returns it; a host ended by a signal shows through the
    // script's last wait as 128 plus the signal number.
    int status;
    std::string err;  // all of standard error; "*" stands for any text within a line
    // Names that must be new after the script; each must exist and is then dropped from the
    // leftover check.
    std::vector<std::string> made = {};
    // Names present before whose bytes must change; every other name present before must keep its
    // bytes exactly.
    std::vector<std::string> rewritten = {};
    // Runs last, after the folder has been compared.
    std::function<void(const ScratchDir&)> check = nullptr;
};

// Gives gtest the label to print for a case instead of the struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.label;
}

// lstat does not follow links, so a symbolic link, fifo or folder is recorded as "(not a file)"
// rather than by what it points to; a link replaced by a regular file therefore counts as changed.
std::map<std::string, std::string> contents(const ScratchDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& name : dir.entries()) {
        struct stat info {};
        lstat(dir.path(name).c_str(), &info);
        files[name] = S_ISREG(info.st_mode) ? read_file(dir.path(name)) : "(not a file)";
    }
    return files;
}

// `pattern` with each "*" standing for any characters but a newline.
bool matches(const std::string& text, const std::string& pattern) {
    // Each plain character must equal the text's next one; a "*" tries skipping 0, 1, 2 ...
    // characters and matching the rest of the pattern, stopping at the end of text or at a
    // newline, so it never spans lines. For text "a\nb\n" and pattern "*\n": skip 0 fails at 'a',
    // skip 1 matches "\n" but leaves "b\n" against nothing, then text[1] is a newline, so the
    // result is false.
    if (pattern.empty()) {
        return text.empty();
    }
    if (pattern[0] != '*') {
        return !text.empty() && text[0] == pattern[0] && matches(text.substr(1), pattern.substr(1));
    }
    // The rest of the pattern is tried at each skip before the stop test, so the last try starts
    // at the newline itself or at the end of text.
    for (size_t skip = 0;; ++skip) {
        if (matches(text.substr(skip), pattern.substr(1))) {
            return true;
        }
        if (skip == text.size() || text[skip] == '\n') {
            return false;
        }
    }
}

// `stopped` waits until $host is stopped; `staged N` until the host's
// hidden staging folder holds N files; `hidden` says how many hidden
// entries of the host the folder holds.
const char* const script_prelude = R"script(
ulimit -c 0
holding() { for i in $(seq 400); do [ $(ls -l /proc/$host/fd 2>/dev/null | grep -c -e "$1") -ge ${2:-1} ] && return; sleep 0.05; done; }
stopped() { for i in $(seq 400); do grep -q '^State:.*T' /proc/$host/status 2>/dev/null && return; sleep 0.05; done; }
staged() { for i in $(seq 400); do [ $(ls -A .filter-host-*/ 2>/dev/null | wc -l) -ge $1 ] && return; sleep 0.05; done; }
hidden() { echo "hidden: $(ls -A | grep -c '^\.filter-host-')" >&2; }
feed() { mkfifo pipe; exec 3<>pipe; cat "$1" >&3; }
)script";

class OutputFaults : public testing::TestWithParam<FaultCase> {};

// Each case gets a fresh scratch folder: prepare fills it, its contents are recorded, the prelude
// and the case's script run under sh there, and then the exit status, standard error and the
// folder are checked against the case.
TEST_P(OutputFaults, LoseNothingAndLeaveNothingBehind) {
    const FaultCase& c = GetParam();
    ScratchDir dir;
    if (c.prepare) {
        c.prepare(dir);
    }
    const auto before = contents(dir);
    ScratchDir capture;
    // The script and its captured standard error live in a second scratch folder, so neither shows
    // up among the case's files.
    filter_host_test::write_file(capture.path("script.sh"), script_prelude + c.script);
    // fh, v and fault are set only for this sh; verify_asan_link_order=0 keeps an
    // address-sanitized host from refusing to start when the fault library is preloaded ahead of
    // the sanitizer runtime.
    const std::string command =
        "cd " + quote(dir.path("")) + " && fh=" + quote(FILTER_HOST_PATH) +
        " v=" + quote(CURVATURE_SMOOTH_PLUGIN_PATH) + " fault=" + quote(FAULT_LIBRARY_PATH) +
        " ASAN_OPTIONS=verify_asan_link_order=0 sh " + quote(capture.path("script.sh")) + " 2> " +
        quote(capture.path("err"));
    // Killed hosts show up as 137 (128 + 9, SIGKILL), 143 (128 + 15, SIGTERM) and 131 (128 + 3,
    // SIGQUIT).
    EXPECT_EQ(run_shell(command), c.status);
    const std::string err = read_file(capture.path("err"));
    // The whole of standard error must fit the pattern, so an extra line or a missing newline
    // fails the case.
    EXPECT_TRUE(matches(err, c.err)) << err;

    auto after = contents(dir);
    // "pipe" is the fifo the prelude's feed makes, not something the host leaves, so it is dropped
    // in every case.
    after.erase("pipe");
    for (const auto& name : c.made) {
        EXPECT_TRUE(after.erase(name)) << name << " was not made";
    }
    // A file listed in rewritten must differ and any other must be identical; a file that is gone
    // stops the test before the comparison reads it.
    for (const auto& [name, bytes] : before) {
        const bool rewritten =
            std::find(c.rewritten.begin(), c.rewritten.end(), name) != c.rewritten.end();
        ASSERT_TRUE(after.count(name)) << name << " is gone";
        EXPECT_EQ(after[name] != bytes, rewritten) << name;
        after.erase(name);
    }
    // Whatever is still left appeared during the run without being listed, such as a hidden
    // .filter-host- folder or a stray temporary file.
    for (const auto& entry : after) {
        ADD_FAILURE() << "left behind: " << entry.first;
    }
    // Runs after the leftover check, so files it makes itself, such as holds_the_result's
    // plain.y4m, are not counted against the case.
    if (c.check) {
        c.check(dir);
    }
}

// Two 8x4 frames, the input most cases filter.
void clip_c(const ScratchDir& d) {
    filter_host_test::write_file(d.path("c.y4m"), y4m_clip(2));
}

// The old output's text is not a clip, so a run that leaves it alone keeps exactly these bytes and
// one that replaces it must change them.
void clip_and_old_output(const ScratchDir& d) {
    clip_c(d);
    filter_host_test::write_file(d.path("o.y4m"), "an earlier run's output");
}

// p_1.png to p_3.png with shades 50, 60 and 70, the earlier run that the sequence cases replace or
// leave.
void old_pictures(const ScratchDir& d) {
    save_pictures(d, "p_%d.png", 3);
}

// Three earlier pictures and a clip of three frames that replaces them.
void old_pictures_and_three_frames(const ScratchDir& d) {
    old_pictures(d);
    filter_host_test::write_file(d.path("c3.y4m"), y4m_clip(3));
}

// Old pictures, and frames enough to outrun 128 descriptors.
void old_pictures_and_many_frames(const ScratchDir& d) {
    old_pictures(d);
    // 200 frames make 200 numbered pictures, more than a limit of 128 descriptors allows open; the
    // scripts wait for 150 open files or staged entries, which only a host past that limit
    // reaches.
    filter_host_test::write_file(d.path("many.y4m"), y4m_clip(200));
}

// 8 frames of 64x32 4:4:4, 48 KiB in all.
void big_clip_and_old_output(const ScratchDir& d) {
    // Each frame is 64 * 32 * 3 = 6144 bytes after its "FRAME\n" line, so eight make 49,200 bytes
    // besides the header, more than 16 blocks of either 512 or 1024 bytes.
    std::string clip = "YUV4MPEG2 W64 H32 F25:1 C444\n";
    for (int i = 0; i < 8; ++i) {
        clip += "FRAME\n" + std::string(64 * 32 * 3, static_cast<char>(0x40 + 9 * i));
    }
    filter_host_test::write_file(d.path("big.y4m"), clip);
    filter_host_test::write_file(d.path("o.y4m"), "an earlier run's output");
}

// The pictures named are the new ones (8x4), the others of the old run.
std::function<void(const ScratchDir&)> new_pictures(std::vector<int> numbers) {
    // A width of 8 tells a picture made from an 8x4 clip apart from the old ones; numbers is
    // copied into the returned function so it outlives the call.
    return [numbers](const ScratchDir& d) {
        for (int n : numbers) {
            EXPECT_EQ(load_png(d.path("p_" + std::to_string(n) + ".png")).width, 8u) << n;
        }
    };
}

// A picture holding `chunks` besides its pixels.
void save_with_chunks(const ScratchDir& d, const char* name, std::vector<fh::PngChunk> chunks) {
    // The base picture with shade 50, its chunks replaced by the given list before saving.
    fh::PngPicture p = picture(50);
    p.chunks = std::move(chunks);
    save_png(d.path(name), p);
}

constexpr uint8_t before_idat = 0x01;  // libpng's location of a chunk

// A 9 MB text: more than libpng keeps of a chunk unless told otherwise.
fh::PngChunk big_text() {
    // The chunk's data is the keyword, a zero separator and the text: 7 + 1 + 9,000,000 =
    // 9,000,008 bytes, the size the over-the-limit warning names.
    std::string text = "Comment";
    text += '\0';
    text += std::string(9'000'000, 'x');
    return {"tEXt", std::vector<uint8_t>(text.begin(), text.end()), before_idat};
}

// The length counts only the data, while the CRC covers type and data; an empty chunk such as IEND
// therefore takes 4 + 4 + 4 = 12 bytes.
std::string png_chunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    auto big_endian = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    return big_endian(static_cast<uint32_t>(data.size())) + body + big_endian(crc);
}

// An animated PNG of two frames: the default image, and a second frame of
// which libpng knows nothing (acTL, fcTL, fdAT).
void save_animation(const ScratchDir& d, const char* name) {
    // 8 + 25 is the PNG signature plus the IHDR chunk (4 length, 4 type, 13 data, 4 CRC), so acTL,
    // whose data begins with a big-endian frame count of 2, and the first fcTL go right after
    // IHDR, while the second fcTL and its fdAT go just before the last 12 bytes, IEND.
    save_png(d.path(name), picture(50));
    std::string bytes = read_file(d.path(name));
    constexpr size_t after_ihdr = 8 + 25, iend = 12;
    const std::string control = png_chunk("fcTL", std::string(26, '\0'));
    bytes.insert(after_ihdr, png_chunk("acTL", std::string("\0\0\0\2\0\0\0\0", 8)) + control);
    bytes.insert(bytes.size() - iend, control + png_chunk("fdAT", std::string(12, '\0')));
    filter_host_test::write_file(d.path(name), bytes);
}

// Relies on PngChunk's own equality to find the chunk among those the picture was loaded with.
bool holds_chunk(const fh::PngPicture& p, const fh::PngChunk& chunk) {
    return std::find(p.chunks.begin(), p.chunks.end(), chunk) != p.chunks.end();
}

// Appended to the name the host reports, so each refusal expects exactly one line.
const std::string over_input = ": output would overwrite the input file\n";

// The file `name` holds what a plain run on c.y4m writes.
std::function<void(const ScratchDir&)> holds_the_result(const std::string& name) {
    // Runs the host again without any fault on c.y4m into plain.y4m and compares; only cases whose
    // folder holds c.y4m can use it, and plain.y4m is removed afterwards.
    return [name](const ScratchDir& d) {
        ASSERT_EQ(
            run_shell(quote(FILTER_HOST_PATH) + " run -q " + quote(CURVATURE_SMOOTH_PLUGIN_PATH) +
                      " " + quote(d.path("c.y4m")) + " " + quote(d.path("plain.y4m"))),
            0);
        EXPECT_EQ(read_file(d.path(name)), read_file(d.path("plain.y4m")));
        std::remove(d.path("plain.y4m").c_str());
    };
}

// In each refused case the output would land in c.y4m itself, through >>, /dev/stdout, /dev/fd/3
// or its plain name, and c.y4m must keep its bytes; timeout 20 bounds each such run.
INSTANTIATE_TEST_SUITE_P(
    StandardStreamsAsTheInput, OutputFaults,
    testing::Values(FaultCase{"stdout_appended_to_the_input", clip_c,
                              "timeout 20 $fh run -q $v c.y4m - >> c.y4m", 1,
                              "filter-host: standard output" + over_input},
                    FaultCase{"dev_stdout_appended_to_the_input", clip_c,
                              "timeout 20 $fh run -q $v c.y4m /dev/stdout >> c.y4m", 1,
                              "filter-host: standard output" + over_input},
                    FaultCase{"stdin_and_stdout_one_file", clip_c,
                              "timeout 20 $fh run -q $v - - < c.y4m >> c.y4m", 1,
                              "filter-host: standard output" + over_input},
                    FaultCase{"another_descriptor_appended_to_the_input", clip_c,
                              "timeout 20 $fh run -q $v c.y4m /dev/fd/3 3>> c.y4m", 1,
                              "filter-host: /dev/fd/3" + over_input},
                    FaultCase{"stdin_written_by_name", clip_c,
                              "timeout 20 $fh run -q $v - c.y4m < c.y4m", 1,
                              "filter-host: c.y4m" + over_input},
                    FaultCase{"stdin_to_stdout_into_another_file",
                              clip_c,
                              "$fh run -q $v - - < c.y4m > d.y4m",
                              0,
                              "",
                              {"d.y4m"},
                              {},
                              holds_the_result("d.y4m")}),
    [](const auto& info) { return std::string(info.param.label); });

// In overlapping_past_nine, 'x_%d.png' and 'x_%02d.png' give x_1.png and x_01.png up to 9, but
// both give x_10.png at 10, the first name the message reports.
INSTANTIATE_TEST_SUITE_P(
    NumberedOutputs, OutputFaults,
    testing::Values(
        // Past number 9 a narrower pattern names the same files.
        FaultCase{"overlapping_past_nine",
                  [](const ScratchDir& d) { save_pictures(d, "x_%d.png", 20); },
                  "$fh run -q $v 'x_%d.png' 'x_%02d.png'", 1, "filter-host: x_10.png" + over_input},
        FaultCase{"the_same_pattern", [](const ScratchDir& d) { save_pictures(d, "x_%d.png", 3); },
                  "$fh run -q $v 'x_%d.png' 'x_%d.png'", 1, "filter-host: x_1.png" + over_input},
        FaultCase{"a_hard_link_to_an_input_picture",
                  [](const ScratchDir& d) {
                      // y_2.png shares x_2.png's inode, so output picture 2 would land in input
                      // picture 2 although the names differ.
                      save_pictures(d, "x_%d.png", 3);
                      ASSERT_EQ(link(d.path("x_2.png").c_str(), d.path("y_2.png").c_str()), 0);
                  },
                  "$fh run -q $v 'x_%d.png' 'y_%d.png'", 1, "filter-host: y_2.png" + over_input},
        FaultCase{"wider_numbers_beside_the_input",
                  [](const ScratchDir& d) { save_pictures(d, "x_%d.png", 3); },
                  "$fh run -q $v 'x_%d.png' 'x_%03d.png'",
                  0,
                  "",
                  {"x_001.png", "x_002.png", "x_003.png"}},
        // A run that fails at frame 3 leaves the earlier run's pictures.
        FaultCase{"failing_half_way_into_an_existing_sequence",
                  [](const ScratchDir& d) {
                      // Two 8x4 frames, then a second stream header for 6x4, so frame 3 changes
                      // size; the run fails after two frames, and p_1.png to p_3.png must still
                      // hold the old run.
                      old_pictures(d);
                      filter_host_test::write_file(d.path("c.y4m"),
                                                   y4m_clip(2) + y4m_clip(1, "W6 H4 C444"));
                  },
                  "$fh run -q $v c.y4m 'p_%d.png'", 1,
                  "filter-host: c.y4m: frame size or colour space changes inside the stream at "
                  "frame 3 (8x4 to 6x4)\n"},
        FaultCase{"succeeding_into_an_existing_sequence",
                  [](const ScratchDir& d) {
                      // The two frames rewrite p_1.png and p_2.png, while p_3.png of the old run
                      // stays as it was.
                      old_pictures(d);
                      clip_c(d);
                  },
                  "$fh run -q $v c.y4m 'p_%d.png'",
                  0,
                  "",
                  {},
                  {"p_1.png", "p_2.png"},
                  [](const ScratchDir& d) { EXPECT_EQ(load_png(d.path("p_2.png")).width, 8u); }},
        FaultCase{"sigterm_while_writing_a_sequence",
                  [](const ScratchDir& d) {
                      // feed holds the fifo open for writing on the script's descriptor 3, so the
                      // host never reaches end of input and stays mid-sequence; holding '#' 2
                      // waits until two of the host's descriptors show '#' in their /proc links,
                      // as unnamed temporary files do.
                      old_pictures(d);
                      clip_c(d);
                  },
                  "feed c.y4m; $fh run -q $v - 'p_%d.png' <pipe & host=$!\n"
                  "holding '#' 2; kill -TERM $host; wait $host 2>/dev/null",
                  143, "filter-host: interrupted by SIGTERM; not written: p_%d.png\n"},
        FaultCase{
            "sigterm_while_writing_a_sequence_as_named_files",
            [](const ScratchDir& d) {
                // With FAULT_NO_TMPFILE the script instead waits for a descriptor under a hidden
                // .filter-host- name before sending SIGTERM.
                old_pictures(d);
                clip_c(d);
            },
            "feed c.y4m; LD_PRELOAD=$fault FAULT_NO_TMPFILE=1 $fh run -q $v - 'p_%d.png' "
            "<pipe & host=$!\nholding '/\\.filter-host-'; kill -TERM $host; wait $host 2>/dev/null",
            143, "filter-host: interrupted by SIGTERM; not written: p_%d.png\n"},
        // Where an open file cannot go (it takes a hidden name until closed),
        // the output is closed before it is removed: no hidden folder stays.
        FaultCase{
            "sigterm_where_open_files_stay_as_hidden_names", clip_c,
            "feed c.y4m; LD_PRELOAD=$fault FAULT_NO_TMPFILE=1 FAULT_OPEN_FILES_HIDDEN=1 $fh run "
            "-q $v - o.y4m <pipe & host=$!\nholding '/\\.filter-host-'; kill -TERM $host; "
            "wait $host 2>/dev/null",
            143, "filter-host: interrupted by SIGTERM; not written: o.y4m\n"},
        FaultCase{
            "sigterm_while_encoding_a_video_where_open_files_stay_as_hidden_names", clip_c,
            "feed c.y4m; LD_PRELOAD=$fault FAULT_NO_TMPFILE=1 FAULT_OPEN_FILES_HIDDEN=1 $fh run "
            "-q $v - o.mkv <pipe & host=$!\nholding '/\\.filter-host-'; kill -TERM $host; "
            "wait $host 2>/dev/null",
            143, "filter-host: interrupted by SIGTERM; not written: o.mkv\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// clang-format off
// A sequence is put in place as one step: a failure before its last rename
// puts the old pictures back; after a kill each picture is old or new, and
// the one hidden folder left is removed by the next run in the folder.
INSTANTIATE_TEST_SUITE_P(PlacingASequence, OutputFaults, testing::Values(
    FaultCase{"io_error_renaming_picture_2", old_pictures_and_three_frames,
              "LD_PRELOAD=$fault FAULT_RENAME=p_2.png $fh run -q $v c3.y4m 'p_%d.png'",
              1, "filter-host: p_2.png: cannot move output into place: Input/output error; the "
                 "pictures before it were put back, p_%d.png is as it was\n"},
    FaultCase{"no_space_renaming_the_last_picture", old_pictures_and_three_frames,
              "LD_PRELOAD=$fault FAULT_RENAME=p_3.png FAULT_ERRNO=28 $fh run -q $v c3.y4m "
              "'p_%d.png'",
              1, "filter-host: p_3.png: cannot move output into place: No space left on device; "
                 "the pictures before it were put back, p_%d.png is as it was\n"},
    FaultCase{"io_error_keeping_picture_2_aside", old_pictures_and_three_frames,
              "LD_PRELOAD=$fault FAULT_LINK=p_2.png $fh run -q $v c3.y4m 'p_%d.png'",
              1, "filter-host: p_2.png: cannot move output into place: Input/output error; the "
                 "pictures before it were put back, p_%d.png is as it was\n"},
    FaultCase{"io_error_linking_a_picture_that_is_new",
              [](const ScratchDir& d) {
                  // Only p_1.png exists beforehand, so p_2.png and p_3.png would be new; after the
                  // failed link neither may stay, and p_1.png keeps its bytes.
                  save_pictures(d, "p_%d.png", 1);
                  filter_host_test::write_file(d.path("c3.y4m"), y4m_clip(3));
              },
              "LD_PRELOAD=$fault FAULT_LINK=p_3.png $fh run -q $v c3.y4m 'p_%d.png'",
              1, "filter-host: p_3.png: cannot move output into place: Input/output error; the "
                 "pictures before it were put back, p_%d.png is as it was\n"},
    // The old picture 1 cannot come back: the message says which is new and
    // where the old one is kept.
    FaultCase{"putting_back_fails_too", old_pictures_and_three_frames,
              "LD_PRELOAD=$fault FAULT_RENAME=p_3.png,old-0 $fh run -q $v c3.y4m 'p_%d.png'\n"
              "s=$?; mv .filter-host-* kept; exit $s",
              1, "filter-host: p_3.png: cannot move output into place: Input/output error; "
                 "p_1.png is new and could not be put back, the rest are as they were; the old "
                 "p_1.png is ./.filter-host-*/old-0\n",
              {"kept"}, {"p_1.png"},
              [](const ScratchDir& d) {
                  // The script renamed the hidden folder to kept, so its old-0 must be the old
                  // p_1.png, saved with shade 40 + 10 * 1 = 50, while p_1.png itself is now the
                  // new 8-wide picture.
                  EXPECT_EQ(load_png(d.path("kept/old-0")).samples, picture(50).samples);
                  new_pictures({1})(d);
              }},
    FaultCase{"sigkill_between_the_link_and_the_rename_of_picture_2",
              [](const ScratchDir& d) {
                  // c.y4m feeds the second run, whose start removes the hidden folder the killed
                  // one left: "hidden: 1", then "hidden: 0".
                  old_pictures_and_three_frames(d);
                  clip_c(d);
              },
              "LD_PRELOAD=$fault FAULT_KILL_BEFORE_RENAME=p_2.png $fh run -q $v c3.y4m "
              "'p_%d.png' & host=$!\nwait $host 2>/dev/null\n"
              "echo \"status: $?\" >&2; hidden; $fh run -q $v c.y4m o.y4m; hidden",
              0, "status: 137\nhidden: 1\nhidden: 0\n", {"o.y4m"}, {"p_1.png"},
              new_pictures({1})},
    FaultCase{"sigterm_before_the_last_rename", old_pictures_and_three_frames,
              "LD_PRELOAD=$fault FAULT_PAUSE_BEFORE_RENAME=p_2.png $fh run -q $v c3.y4m "
              "'p_%d.png' & host=$!\nstopped; kill -TERM $host; kill -CONT $host; wait $host 2>/dev/null",
              143, "filter-host: interrupted by SIGTERM; not written: p_%d.png\n"},
    // Without hard links no old picture can be kept aside: once one is
    // replaced, a signal waits for the rest rather than leave old and new mixed.
    FaultCase{"sigterm_while_placing_without_hard_links", old_pictures_and_three_frames,
              "LD_PRELOAD=$fault FAULT_LINK=p_ FAULT_ERRNO=1 FAULT_PAUSE_BEFORE_RENAME=p_2.png "
              "$fh run -q $v c3.y4m 'p_%d.png' & host=$!\nstopped; kill -TERM $host; "
              "kill -CONT $host; wait $host 2>/dev/null",
              0, "filter-host: SIGTERM came after p_%d.png was written in full; the run ends "
                 "as done\n",
              {}, {"p_1.png", "p_2.png", "p_3.png"}, new_pictures({1, 2, 3})},
    FaultCase{"sigterm_after_the_last_rename", old_pictures_and_three_frames,
              "LD_PRELOAD=$fault FAULT_PAUSE_AFTER_RENAME=p_3.png $fh run -q $v c3.y4m "
              "'p_%d.png' & host=$!\nstopped; kill -TERM $host; kill -CONT $host; wait $host 2>/dev/null",
              0, "filter-host: SIGTERM came after p_%d.png was written in full; the run ends "
                 "as done\n",
              {}, {"p_1.png", "p_2.png", "p_3.png"}, new_pictures({1, 2, 3})},
    FaultCase{"sigterm_while_renaming_a_single_file", clip_and_old_output,
              "LD_PRELOAD=$fault FAULT_PAUSE_BEFORE_RENAME=o.y4m $fh run -q $v c.y4m o.y4m "
              "& host=$!\nstopped; kill -TERM $host; kill -CONT $host; wait $host 2>/dev/null",
              0, "filter-host: SIGTERM came after o.y4m was written in full; the run ends as "
                 "done\n",
              {}, {"o.y4m"}, holds_the_result("o.y4m")}),
    [](const auto& info) { return std::string(info.param.label); });

// Limits of the process: descriptors, file size, and SIGQUIT.
INSTANTIATE_TEST_SUITE_P(ProcessLimits, OutputFaults, testing::Values(
    // The soft limit is raised to the hard one: every picture keeps its
    // descriptor, and a kill leaves nothing.
    FaultCase{"sigkill_mid_sequence_under_a_soft_limit_of_128_descriptors",
              old_pictures_and_many_frames,
              "feed many.y4m; ulimit -Sn 128; $fh run -q $v - 'p_%d.png' <pipe & host=$!\n"
              "holding '#' 150; kill -KILL $host; wait $host 2>/dev/null; s=$?; hidden; exit $s",
              137, "hidden: 0\n"},
    // Where the hard limit is low too, the pictures beyond it are named in
    // the one hidden folder, which the next run in the folder removes.
    FaultCase{"sigkill_mid_sequence_under_a_hard_limit_of_128_descriptors",
              [](const ScratchDir& d) {
                  // As above, c.y4m is for the second run, which must remove the one hidden folder
                  // left by the killed run under the hard limit.
                  old_pictures_and_many_frames(d);
                  clip_c(d);
              },
              "feed many.y4m; ulimit -n 128; $fh run -q $v - 'p_%d.png' <pipe & host=$!\n"
              "staged 150; kill -KILL $host; wait $host 2>/dev/null; s=$?; hidden\n"
              "$fh run -q $v c.y4m o.y4m; hidden; exit $s",
              137, "hidden: 1\nhidden: 0\n", {"o.y4m"}},
    FaultCase{"file_size_limit", big_clip_and_old_output,
              "ulimit -f 16; $fh run -q $v big.y4m o.y4m",
              1, "filter-host: o.y4m: write failed: File too large\n"},
    FaultCase{"file_size_limit_with_a_named_temporary_file", big_clip_and_old_output,
              "ulimit -f 16; LD_PRELOAD=$fault FAULT_NO_TMPFILE=1 $fh run -q $v big.y4m o.y4m",
              1, "filter-host: o.y4m: write failed: File too large\n"},
    FaultCase{"sigquit_with_a_named_temporary_file", clip_and_old_output,
              // A shell starts a job in the background with SIGQUIT ignored.
              "feed c.y4m; env --default-signal=QUIT LD_PRELOAD=$fault FAULT_NO_TMPFILE=1 $fh run "
              "-q $v - o.y4m <pipe & host=$!\nholding '/\\.filter-host-'; kill -QUIT $host; "
              "wait $host 2>/dev/null",
              131, "filter-host: interrupted by SIGQUIT; not written: o.y4m\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// Metadata a picture carries, and pictures that are more than one.
INSTANTIATE_TEST_SUITE_P(PngChunks, OutputFaults, testing::Values(
    FaultCase{"text_of_9_MB",
              [](const ScratchDir& d) { save_with_chunks(d, "t.png", {big_text()}); },
              "$fh run -q $v t.png o.png",
              0, "", {"o.png"}, {},
              [](const ScratchDir& d) {
                  // The 9,000,008-byte text comes through whole when no pixel limit is given.
                  EXPECT_TRUE(holds_chunk(load_png(d.path("o.png")), big_text()));
              }},
    // Under a pixel limit of 1000 a chunk may take 8 MB.
    FaultCase{"text_beyond_what_the_limit_allows",
              [](const ScratchDir& d) { save_with_chunks(d, "t.png", {big_text()}); },
              "$fh run -q --max-pixels 1000 $v t.png o.png",
              0, "filter-host: t.png: warning: the tEXt chunk of 9000008 bytes is larger than "
                 "the 8000000 bytes a chunk may take under --max-pixels 1000; it is left out\n",
              {"o.png"}, {},
              [](const ScratchDir& d) {
                  // Under --max-pixels 1000 the chunk must be missing from the output, as the
                  // warning says.
                  EXPECT_FALSE(holds_chunk(load_png(d.path("o.png")), big_text()));
              }},
    FaultCase{"animated_picture_of_2_frames",
              [](const ScratchDir& d) { save_animation(d, "a.png"); },
              "$fh run -q $v a.png o.png",
              0, "filter-host: a.png: warning: an animated PNG of 2 frames: only its default "
                 "image is filtered, and the output is a still picture\n",
              {"o.png"}, {},
              [](const ScratchDir& d) {
                  // No acTL in the output means it holds no animation control, so it is a still
                  // picture.
                  EXPECT_EQ(read_file(d.path("o.png")).find("acTL"), std::string::npos);
              }}),
    [](const auto& info) { return std::string(info.param.label); });

// Damage after the last complete frame is a warning in every format.
INSTANTIATE_TEST_SUITE_P(DamageAtTheEnd, OutputFaults, testing::Values(
    FaultCase{"part_of_a_frame_after_raw_yc48",
              [](const ScratchDir& d) {
                  // 434 bytes at 192 per 8x4 frame (6 bytes a pixel) hold two whole frames, 384
                  // bytes, and 50 of a third; the output must be exactly those two frames' 384
                  // bytes.
                  filter_host_test::write_file(d.path("c.yc48"), std::string(2 * 192 + 50, 'y'));
              },
              "$fh run -q --size 8x4 $v c.yc48 o.yc48",
              0, "filter-host: c.yc48: warning: the data from byte 384 on is not a complete frame "
                 "(truncated data in frame 3: 50 of 192 bytes for 8x4); kept the 2 complete "
                 "frames before it\n",
              {"o.yc48"}, {},
              [](const ScratchDir& d) { EXPECT_EQ(read_file(d.path("o.yc48")).size(), 384u); }}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

INSTANTIATE_TEST_SUITE_P(
    PngStreams, OutputFaults,
    testing::Values(
        FaultCase{"pictures_one_after_the_other_on_stdin",
                  [](const ScratchDir& d) {
                      // second.png uses shade 60 like the stream's second picture, so the p_2.png
                      // cut from the stream must equal r.png made from a single file.
                      filter_host_test::write_file(d.path("s.pngs"), png_stream());
                      save_png(d.path("second.png"), picture(60));
                  },
                  "$fh run -q $v - 'p_%d.png' < s.pngs && $fh run -q $v second.png r.png",
                  0,
                  "",
                  {"p_1.png", "p_2.png", "p_3.png", "r.png"},
                  {},
                  [](const ScratchDir& d) {
                      EXPECT_EQ(read_file(d.path("p_2.png")), read_file(d.path("r.png")));
                  }},
        FaultCase{
            "other_bytes_after_the_pictures",
            [](const ScratchDir& d) {
                // Five bytes of text after the third picture bring a warning, and all three frames
                // still reach the output.
                filter_host_test::write_file(d.path("s.pngs"), png_stream() + "junk\n");
            },
            "$fh run -q $v - o.y4m < s.pngs",
            0,
            "filter-host: standard input: warning: the data after picture 3 is not a PNG "
            "picture; kept the 3 complete frames before it\n",
            {"o.y4m"},
            {},
            [](const ScratchDir& d) { EXPECT_EQ(load_y4m(d.path("o.y4m")).frames.size(), 3u); }},
        FaultCase{"other_bytes_after_a_picture_file",
                  [](const ScratchDir& d) {
                      // One extra byte after the single picture's end brings the same warning for
                      // picture 1.
                      save_png(d.path("one.png"), picture(50));
                      filter_host_test::write_file(d.path("one.png"),
                                                   read_file(d.path("one.png")) + "x");
                  },
                  "$fh run -q $v one.png o.png",
                  0,
                  "filter-host: one.png: warning: the data after picture 1 is not a PNG picture; "
                  "kept the 1 complete frame before it\n",
                  {"o.png"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Each case: its label and input, the script, then the status, standard
// error, the files made and rewritten, and the check of the result.
// clang-format off
INSTANTIATE_TEST_SUITE_P(ThreadsThatCannotStart, OutputFaults, testing::Values(
    // Without the reader or writer thread (or the signal watcher), the
    // calling thread reads, filters and writes each frame in turn.
    FaultCase{"no_thread_at_all", clip_and_old_output,
              "LD_PRELOAD=$fault FAULT_THREADS_AFTER=0 $fh run -q --threads 1 $v c.y4m o.y4m",
              0, "", {}, {"o.y4m"}, holds_the_result("o.y4m")},
    FaultCase{"no_writer_thread", clip_and_old_output,
              "LD_PRELOAD=$fault FAULT_THREADS_AFTER=1 $fh run -q --threads 1 $v c.y4m o.y4m",
              0, "", {}, {"o.y4m"}, holds_the_result("o.y4m")},
    FaultCase{"no_reader_thread", clip_and_old_output,
              "LD_PRELOAD=$fault FAULT_THREADS_AFTER=2 $fh run -q --threads 1 $v c.y4m o.y4m",
              0, "", {}, {"o.y4m"}, holds_the_result("o.y4m")},
    FaultCase{"no_reader_thread_with_a_named_temporary_file", clip_and_old_output,
              "LD_PRELOAD=$fault FAULT_THREADS_AFTER=2 FAULT_NO_TMPFILE=1 $fh run -q "
              "--threads 1 $v c.y4m o.y4m",
              0, "", {}, {"o.y4m"}, holds_the_result("o.y4m")}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

INSTANTIATE_TEST_SUITE_P(
    SizesBeyondAnyFrame, OutputFaults,
    testing::Values(
        FaultCase{"side_near_two_to_the_31",
                  [](const ScratchDir& d) {
                      // 2147483647 is 2^31 - 1, above the side limit of 1073741823 (2^30 - 1);
                      // --max-pixels at the largest 64-bit value keeps the pixel limit from
                      // refusing first.
                      filter_host_test::write_file(d.path("b.y4m"),
                                                   "YUV4MPEG2 W2147483647 H1 F25:1 C420jpeg\n"
                                                   "FRAME\n0123456789");
                  },
                  "$fh run -q --max-pixels 9223372036854775807 $v b.y4m o.y4m", 1,
                  "filter-host: b.y4m: frame of 2147483647x1 pixels has a side above the largest "
                  "a frame can have (1073741823 pixels)\n"},
        FaultCase{"more_pixels_than_a_plugin_can_take",
                  [](const ScratchDir& d) {
                      // 46341 * 46341 = 2,147,488,281, just above 2,147,483,647, while 46340
                      // squared, 2,147,395,600, would fit; no frame data follows the header.
                      filter_host_test::write_file(d.path("b.y4m"),
                                                   "YUV4MPEG2 W46341 H46341 F25:1 C420jpeg\n");
                  },
                  "$fh run -q --max-pixels 9223372036854775807 $v b.y4m o.y4m", 1,
                  "filter-host: b.y4m: frame of 46341x46341 pixels exceeds the largest frame a "
                  "plug-in can take (2147483647 pixels)\n"},
        FaultCase{"raw_size_near_two_to_the_31", clip_c,
                  "$fh run -q --max-pixels 9223372036854775807 --size 2147483647x1 $v c.y4m "
                  "o.yc48 --input-format yc48",
                  1,
                  "filter-host: --size 2147483647x1: has a side above the largest a frame can "
                  "have (1073741823 pixels)\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// SIGKILL cannot be caught, so standard error stays empty; the cases pass only if the unfinished
// output left no entry in the folder and the old files keep their bytes.
INSTANTIATE_TEST_SUITE_P(
    KilledRuns, OutputFaults,
    testing::Values(FaultCase{"sigkill_half_way", clip_and_old_output,
                              "feed c.y4m; $fh run -q $v - o.y4m <pipe & host=$!\n"
                              "holding '#'; kill -KILL $host; wait $host 2>/dev/null",
                              137, ""},
                    FaultCase{"sigkill_half_way_through_a_sequence",
                              [](const ScratchDir& d) {
                                  // The two-frame clip against three old pictures; after the kill
                                  // all three must be unchanged.
                                  old_pictures(d);
                                  clip_c(d);
                              },
                              "feed c.y4m; $fh run -q $v - 'p_%d.png' <pipe & host=$!\n"
                              "holding '#' 2; kill -KILL $host; wait $host 2>/dev/null",
                              137, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// clang-format off
INSTANTIATE_TEST_SUITE_P(OutputNames, OutputFaults, testing::Values(
    FaultCase{"name_of_249_bytes", clip_c,
              "$fh run -q $v c.y4m " + long_name_249,
              0, "", {long_name_249}, {}, holds_the_result(long_name_249)},
    FaultCase{"name_of_255_bytes_replaced",
              [](const ScratchDir& d) {
                  // The existing 255-byte file holds "old", so the run must change it to the
                  // result.
                  clip_c(d);
                  filter_host_test::write_file(d.path(long_name_255), "old");
              },
              "$fh run -q $v c.y4m " + long_name_255,
              0, "", {}, {long_name_255}, holds_the_result(long_name_255)},
    FaultCase{"name_of_255_bytes_as_a_named_temporary_file", clip_c,
              "LD_PRELOAD=$fault FAULT_NO_TMPFILE=1 $fh run -q $v c.y4m " + long_name_255,
              0, "", {long_name_255}, {}, holds_the_result(long_name_255)},
    FaultCase{"a_link_keeps_being_a_link",
              [](const ScratchDir& d) {
                  // link.y4m points to target.y4m; since contents uses lstat, the link's "(not a
                  // file)" entry must stay the same while target.y4m gets the result.
                  clip_c(d);
                  filter_host_test::write_file(d.path("target.y4m"), "old");
                  ASSERT_EQ(symlink("target.y4m", d.path("link.y4m").c_str()), 0);
              },
              "$fh run -q $v c.y4m link.y4m",
              0, "", {}, {"target.y4m"}, holds_the_result("target.y4m")},
    FaultCase{"a_dangling_link_gets_its_target",
              [](const ScratchDir& d) {
                  // The link points at a name that does not exist yet, so the output must create
                  // new.y4m and leave the link in place.
                  clip_c(d);
                  ASSERT_EQ(symlink("new.y4m", d.path("link.y4m").c_str()), 0);
              },
              "$fh run -q $v c.y4m link.y4m",
              0, "", {"new.y4m"}, {}, holds_the_result("new.y4m")},
    FaultCase{"a_link_through_the_fallback",
              [](const ScratchDir& d) {
                  // As above with FAULT_NO_TMPFILE set: the link must still stay a link and only
                  // target.y4m may change.
                  clip_c(d);
                  filter_host_test::write_file(d.path("target.y4m"), "old");
                  ASSERT_EQ(symlink("target.y4m", d.path("link.y4m").c_str()), 0);
              },
              "LD_PRELOAD=$fault FAULT_NO_TMPFILE=1 $fh run -q $v c.y4m link.y4m",
              0, "", {}, {"target.y4m"}, holds_the_result("target.y4m")}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

INSTANTIATE_TEST_SUITE_P(
    Y4mHeadersAndSamples, OutputFaults,
    testing::Values(
        FaultCase{"rate_zero_by_zero",
                  [](const ScratchDir& d) {
                      // F0:0 is refused as an impossible rate and nothing is written.
                      filter_host_test::write_file(d.path("c.y4m"), y4m_clip(1, "W8 H4 F0:0 C444"));
                  },
                  "$fh run -q $v c.y4m o.y4m", 1,
                  "filter-host: c.y4m: impossible frame rate \"F0:0\"; expected "
                  "F<frames>:<seconds>, both positive\n"},
        FaultCase{"negative_rate",
                  [](const ScratchDir& d) {
                      // Read through standard input, so the message names "standard input" instead
                      // of the file.
                      filter_host_test::write_file(d.path("c.y4m"),
                                                   y4m_clip(1, "W8 H4 F-25:1 C444"));
                  },
                  "$fh run -q $v - o.y4m < c.y4m", 1,
                  "filter-host: standard input: impossible frame rate \"F-25:1\"; expected "
                  "F<frames>:<seconds>, both positive\n"},
        FaultCase{"rate_of_letters",
                  [](const ScratchDir& d) {
                      // A rate of letters gets the same message, quoted as written.
                      filter_host_test::write_file(d.path("c.y4m"), y4m_clip(1, "W8 H4 Fabc C444"));
                  },
                  "$fh run -q $v c.y4m o.y4m", 1,
                  "filter-host: c.y4m: impossible frame rate \"Fabc\"; expected "
                  "F<frames>:<seconds>, both positive\n"},
        // Samples the filter leaves alone come back as they were, at a depth
        // that needs the read samples (12 bits) and one that does not (10).
        FaultCase{"samples_above_12_bits",
                  [](const ScratchDir& d) {
                      // The output must equal the input byte for byte: luma is flat and the chroma
                      // samples above 4095 come back unchanged.
                      filter_host_test::write_file(d.path("c.y4m"),
                                                   deep_clip_beyond_depth("444p12"));
                  },
                  "$fh run -q $v c.y4m o.y4m",
                  0,
                  "filter-host: c.y4m: warning: frame 1 holds samples above 4095, the largest at "
                  "12 bits; they are kept where the filter leaves them, and only there\n",
                  {"o.y4m"},
                  {},
                  [](const ScratchDir& d) {
                      EXPECT_EQ(read_file(d.path("o.y4m")), read_file(d.path("c.y4m")));
                  }},
        FaultCase{"samples_above_10_bits",
                  [](const ScratchDir& d) {
                      // The same samples read at 10 bits, where 5000 and above lie beyond 1023;
                      // the output must again equal the input.
                      filter_host_test::write_file(d.path("c.y4m"),
                                                   deep_clip_beyond_depth("444p10"));
                  },
                  "$fh run -q $v c.y4m o.y4m",
                  0,
                  "filter-host: c.y4m: warning: frame 1 holds samples above 1023, the largest at "
                  "10 bits; they are kept where the filter leaves them, and only there\n",
                  {"o.y4m"},
                  {},
                  [](const ScratchDir& d) {
                      EXPECT_EQ(read_file(d.path("o.y4m")), read_file(d.path("c.y4m")));
                  }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace robustness
