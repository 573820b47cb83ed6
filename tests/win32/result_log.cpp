// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/win32/result_log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace win32_host {

namespace {

// Bytes go out low then high whatever the machine's byte order, through the two's-complement bits:
// -2 becomes 0xFFFE, written as 0xFE then 0xFF.
void append_sample(std::string& bytes, int16_t sample) {
    const auto bits = static_cast<uint16_t>(sample);
    bytes += static_cast<char>(bits & 0xff);
    bytes += static_cast<char>(bits >> 8);
}

// The inverse of append_sample; the caller must ensure that offset and offset + 1 lie inside
// bytes.
int16_t sample_at(const std::string& bytes, size_t offset) {
    const auto low = static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]));
    const auto high = static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset + 1]));
    return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

// The fields are separated by spaces so that read_results can take them back with operator>>;
// exchanged is written as 1 or 0.
std::string header_line(const CaseResult& r) {
    return "case " + r.name + " " + std::to_string(r.width) + " " + std::to_string(r.height) + " " +
           (r.exchanged ? "1" : "0") + "\n";
}

// Six bytes per pixel in the order y, cb, cr. Both the file record and result_digest come from
// this encoding, so the digest covers exactly the bytes written for the case.
std::string encode(const CaseResult& r) {
    std::string bytes = header_line(r);
    for (const PixelYC& p : r.pixels) {
        append_sample(bytes, p.y);
        append_sample(bytes, p.cb);
        append_sample(bytes, p.cr);
    }
    return bytes;
}

std::string pixel_text(const PixelYC& p) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", p.y, p.cb, p.cr);
    return text;
}

}  // namespace

bool write_results(const std::string& path, const std::vector<CaseResult>& results,
                   std::string& error) {
    const std::string temporary = path + ".partial";
    {
        // The stream lives in its own scope, so the file is closed before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const CaseResult& r : results) {
            out << encode(r);
        }
        out.flush();
        // An open that failed also leaves the stream in a failed state, so this check catches it
        // together with write errors.
        if (!out) {
            error = "cannot write " + temporary;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code failure;
    // std::filesystem::rename replaces a file that already exists at path.
    std::filesystem::rename(temporary, path, failure);
    if (failure) {
        error = "cannot rename " + temporary + " to " + path + ": " + failure.message();
        // The rename's message is already in error, so the removal may overwrite failure.
        std::filesystem::remove(temporary, failure);
        return false;
    }
    return true;
}

// Records are appended to results, which is not cleared first. An empty file yields no cases and
// returns true.
bool read_results(const std::string& path, std::vector<CaseResult>& results, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string bytes = whole.str();
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t line_end = bytes.find('\n', at);
        if (line_end == std::string::npos) {
            error = path + ": truncated header after " + std::to_string(results.size()) + " cases";
            return false;
        }
        std::istringstream header(bytes.substr(at, line_end - at));
        std::string tag;
        CaseResult r;
        int exchanged = 0;
        header >> tag >> r.name >> r.width >> r.height >> exchanged;
        // Negative sizes are clamped to 0 before multiplying, so the size check below gets a sane
        // value; they are still rejected there. A 3 × 2 case needs 36 sample bytes.
        const size_t sample_bytes = static_cast<size_t>(r.width > 0 ? r.width : 0) *
                                    static_cast<size_t>(r.height > 0 ? r.height : 0) * 6;
        // Missing or non-numeric fields leave the stream failed. Since line_end is below
        // bytes.size(), the subtraction cannot wrap, and a record whose samples run past the end
        // is rejected.
        if (!header || tag != "case" || r.width < 0 || r.height < 0 ||
            bytes.size() - (line_end + 1) < sample_bytes) {
            error = path + ": malformed record after " + std::to_string(results.size()) + " cases";
            return false;
        }
        r.exchanged = exchanged != 0;
        at = line_end + 1;
        r.pixels.resize(sample_bytes / 6);
        for (PixelYC& p : r.pixels) {
            p.y = sample_at(bytes, at);
            p.cb = sample_at(bytes, at + 2);
            p.cr = sample_at(bytes, at + 4);
            at += 6;
        }
        results.push_back(std::move(r));
    }
    return true;
}

// The checks run from coarse to fine: case identity and size, then kept or exchanged, then pixel
// count, then the first differing pixel in row order. With width 4, index 9 is row 2, column 1.
std::string first_difference(const CaseResult& expected, const CaseResult& actual) {
    if (expected.name != actual.name || expected.width != actual.width ||
        expected.height != actual.height) {
        return "case " + actual.name + " where " + expected.name + " was expected";
    }
    if (expected.exchanged != actual.exchanged) {
        return std::string("buffers ") + (actual.exchanged ? "exchanged" : "kept") + ", expected " +
               (expected.exchanged ? "exchanged" : "kept");
    }
    if (actual.pixels.size() != expected.pixels.size()) {
        return "result frame missing";
    }
    for (size_t k = 0; k < expected.pixels.size(); ++k) {
        const PixelYC& e = expected.pixels[k];
        const PixelYC& a = actual.pixels[k];
        if (e.y != a.y || e.cb != a.cb || e.cr != a.cr) {
            const size_t width = static_cast<size_t>(expected.width);
            return "pixel (row " + std::to_string(k / width) + ", column " +
                   std::to_string(k % width) + ") is " + pixel_text(a) + ", expected " +
                   pixel_text(e);
        }
    }
    return {};
}

// The digest is taken over the encoded record with its header, so it changes whenever the bytes
// written for the case would change.
uint64_t result_digest(const CaseResult& result) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char byte : encode(result)) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace win32_host
