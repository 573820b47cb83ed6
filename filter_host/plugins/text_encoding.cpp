// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/plugins/text_encoding.h"

#include <iconv.h>
#include <cerrno>

#include "filter_host/host_error.h"

namespace filter_host {
namespace {

// Owns one iconv descriptor for a single conversion and closes it on destruction. Copying is
// deleted so the descriptor is closed only once. Construction fails when the system's iconv lacks
// CP932.
class Converter {
public:
    Converter() : cd_(iconv_open("UTF-8", "CP932")) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            fail("iconv", "no CP932 to UTF-8 converter on this system");
        }
    }
    ~Converter() {
        iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const {
        return cd_;
    }

private:
    iconv_t cd_;
};

}  // namespace

// Works through a 256-byte buffer and appends whatever each iconv call wrote before looking at
// that call's result.
std::string cp932_to_utf8(std::string_view cp932) {
    Converter converter;
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(cp932.data());
    size_t in_left = cp932.size();
    while (in_left > 0) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        const size_t done = iconv(converter.get(), &in, &in_left, &dst, &dst_left);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (done != static_cast<size_t>(-1)) {
            continue;
        }
        // E2BIG only means the buffer filled up; the next pass empties it and goes on.
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL (a lead byte at the very end): skip one byte.
        out += "\xEF\xBF\xBD";
        ++in;
        --in_left;
        // Resets the conversion state after a skipped byte so that the next byte starts fresh.
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace filter_host
