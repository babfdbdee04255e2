#include "text_codec.h"

#include <cstdint>

#include "cp932_tables.h"

namespace platform::kernel {
namespace {

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendCodePoint(char32_t cp, std::u16string* out) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out->push_back(static_cast<char16_t>(cp));
    }
}

// Length of a UTF-8 sequence from its first byte, 0 for a byte that cannot start one.
int Utf8SequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// The range the second byte must lie in; narrower than 80..BF after some first bytes so
// that overlong forms, surrogates and values past U+10FFFF are refused.
void SecondByteRange(unsigned char first, unsigned char* low, unsigned char* high) {
    *low = 0x80;
    *high = 0xBF;
    if (first == 0xE0) *low = 0xA0;
    if (first == 0xED) *high = 0x9F;
    if (first == 0xF0) *low = 0x90;
    if (first == 0xF4) *high = 0x8F;
}

}  // namespace

bool DecodeCp932(std::string_view in, bool strict, std::u16string* out) {
    const Cp932Tables& tables = Cp932();
    bool valid = true;
    size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        char16_t unit = kNoMapping;
        size_t used = 1;
        if (IsCp932LeadByte(b)) {
            if (i + 1 < in.size() && IsCp932TrailByte(static_cast<unsigned char>(in[i + 1]))) {
                unit = tables.pair[(b << 8) | static_cast<unsigned char>(in[i + 1])];
                used = 2;
            }
            // A lead byte without a trail byte is invalid alone; the next byte starts afresh.
        } else {
            unit = tables.single[b];
        }
        if (unit == kNoMapping) {
            valid = false;
            if (strict) return false;
            unit = kCp932DefaultUnicode;
        }
        out->push_back(unit);
        i += used;
    }
    return valid;
}

bool DecodeUtf8(std::string_view in, bool strict, std::u16string* out) {
    bool valid = true;
    size_t i = 0;
    while (i < in.size()) {
        const auto first = static_cast<unsigned char>(in[i]);
        const int length = Utf8SequenceLength(first);
        if (length == 1) {
            out->push_back(first);
            ++i;
            continue;
        }
        // Take continuation bytes while they fit; a broken sequence is replaced as one
        // piece (its maximal valid prefix) and the byte that broke it starts afresh.
        size_t taken = 1;
        bool complete = false;
        char32_t cp = 0;
        if (length > 0) {
            cp = first & (0xFF >> (length + 1));
            unsigned char low, high;
            SecondByteRange(first, &low, &high);
            while (taken < static_cast<size_t>(length) && i + taken < in.size()) {
                const auto b = static_cast<unsigned char>(in[i + taken]);
                if (b < low || b > high) break;
                cp = (cp << 6) | (b & 0x3F);
                ++taken;
                low = 0x80;
                high = 0xBF;
            }
            complete = taken == static_cast<size_t>(length);
        }
        if (complete) {
            AppendCodePoint(cp, out);
        } else {
            valid = false;
            if (strict) return false;
            out->push_back(kReplacementCharacter);
        }
        i += taken;
    }
    return valid;
}

bool EncodeCp932(std::u16string_view in, std::string_view default_char, bool best_fit, std::string* out) {
    const Cp932Tables& tables = Cp932();
    bool all_mapped = true;
    for (char16_t unit : in) {
        const std::uint16_t code = tables.reverse[unit];
        if (code == 0xFFFF || (!best_fit && !tables.exact[unit])) {
            // Each code unit of a surrogate pair is its own unmappable character here, as
            // code page 932 has nothing outside the basic plane.
            all_mapped = false;
            out->append(default_char);
        } else if (code < 0x100) {
            out->push_back(static_cast<char>(code));
        } else {
            out->push_back(static_cast<char>(code >> 8));
            out->push_back(static_cast<char>(code & 0xFF));
        }
    }
    return all_mapped;
}

bool EncodeUtf8(std::u16string_view in, bool strict, std::string* out) {
    bool valid = true;
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (IsHighSurrogate(in[i]) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(in[i]) || IsLowSurrogate(in[i])) {
            valid = false;
            if (strict) return false;
            cp = kReplacementCharacter;
        }
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return valid;
}

}  // namespace platform::kernel
