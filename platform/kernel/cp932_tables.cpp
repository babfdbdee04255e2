/*
 * Fills the code page 932 tables by asking iconv about one character at a time. Build first
 * decodes the single bytes and the lead and trail pairs to UTF-16, then encodes the UTF-16 units
 * back and compares each answer with the decoded tables to tell exact mappings from best-fit ones,
 * so the two passes must keep this order. Cp932 runs Build on the first call and hands out the
 * same tables from then on.
 */
#include "cp932_tables.h"

#include <iconv.h>

#include <cstdlib>
#include <memory>

#include "log.h"

namespace platform::kernel {
namespace {

constexpr char kLogTag[] = "kernel";

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

Converter OpenConverter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        platform::log::Write(kLogTag, platform::log::Level::kError,
                             "iconv cannot convert %s to %s (glibc's gconv modules missing?)", from, to);
        std::abort();
    }
    return Converter(cd);
}

// Converts one whole character; returns the number of output bytes, or -1 when iconv
// refuses it or leaves input unread.
int ConvertOne(void* cd, const char* in, size_t in_length, char* out, size_t out_capacity) {
    // Returns the converter to its initial shift state, so that a character refused earlier cannot
    // affect this one.
    iconv(static_cast<iconv_t>(cd), nullptr, nullptr, nullptr, nullptr);
    char* in_pos = const_cast<char*>(in);
    char* out_pos = out;
    size_t in_left = in_length;
    size_t out_left = out_capacity;
    if (iconv(static_cast<iconv_t>(cd), &in_pos, &in_left, &out_pos, &out_left) == static_cast<size_t>(-1) ||
        in_left != 0) {
        return -1;
    }
    // Flush any shift state so that nothing is held back.
    if (iconv(static_cast<iconv_t>(cd), nullptr, nullptr, &out_pos, &out_left) == static_cast<size_t>(-1)) {
        return -1;
    }
    return static_cast<int>(out_capacity - out_left);
}

// Only a result of exactly one UTF-16 unit counts; a refusal or a surrogate pair gives kNoMapping.
// The low byte comes first: 0x42 0x30 becomes U+3042.
char16_t DecodeUnit(const char* in, size_t length, void* to_utf16) {
    char out[8];
    if (ConvertOne(to_utf16, in, length, out, sizeof out) != 2) {
        return kNoMapping;
    }
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
}

std::unique_ptr<Cp932Tables> Build() {
    auto tables = std::make_unique<Cp932Tables>();
    // The arrays start out as zeros, which would read as mappings to U+0000.
    tables->single.fill(kNoMapping);
    tables->pair.fill(kNoMapping);
    tables->reverse.fill(0xFFFF);
    // Naming the byte order keeps iconv from putting a byte order mark before the output, which
    // would spoil the two-byte check in DecodeUnit.
    Converter to_utf16 = OpenConverter("UTF-16LE", "CP932");
    Converter from_utf16 = OpenConverter("CP932", "UTF-16LE");

    for (int b = 0; b < 0x100; ++b) {
        if (IsCp932LeadByte(static_cast<unsigned char>(b))) {
            for (int t = 0x40; t <= 0xFC; ++t) {
                if (!IsCp932TrailByte(static_cast<unsigned char>(t))) continue;
                const char in[2] = {static_cast<char>(b), static_cast<char>(t)};
                tables->pair[(b << 8) | t] = DecodeUnit(in, 2, to_utf16.get());
            }
        } else {
            const char in[1] = {static_cast<char>(b)};
            tables->single[b] = DecodeUnit(in, 1, to_utf16.get());
        }
    }

    for (int u = 0; u < 0x10000; ++u) {
        // A surrogate is only half of a character, so alone it keeps the 0xFFFF set above.
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        char out[8];
        const int n = ConvertOne(from_utf16.get(), in, 2, out, sizeof out);
        std::uint16_t code;
        char16_t back;
        if (n == 1) {
            code = static_cast<unsigned char>(out[0]);
            back = tables->single[code];
        } else if (n == 2) {
            code = static_cast<std::uint16_t>((static_cast<unsigned char>(out[0]) << 8) |
                                              static_cast<unsigned char>(out[1]));
            back = tables->pair[code];
        } else {
            continue;
        }
        tables->reverse[u] = code;
        // U+00A5 encodes to 0x5C, but single[0x5C] is U+005C, so that mapping is not exact.
        tables->exact[u] = back == static_cast<char16_t>(u);
    }
    return tables;
}

}  // namespace

const Cp932Tables& Cp932() {
    static const std::unique_ptr<Cp932Tables> tables = Build();
    return *tables;
}

}  // namespace platform::kernel
