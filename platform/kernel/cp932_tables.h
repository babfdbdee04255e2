// Code page 932 as glibc's iconv "CP932" defines it, read once into lookup tables so that the
// conversions can handle each character on its own (default characters, error positions).
#pragma once

#include <array>
#include <cstdint>

namespace platform::kernel {

// Marks a byte sequence or a character that has no mapping.
constexpr char16_t kNoMapping = 0xFFFF;

struct Cp932Tables {
    // Single bytes to UTF-16; kNoMapping for lead bytes and undefined bytes.
    std::array<char16_t, 256> single{};
    // Lead byte << 8 | trail byte to UTF-16; kNoMapping where undefined.
    std::array<char16_t, 65536> pair{};
    // UTF-16 code unit to code page 932 (one byte below 0x100, else lead << 8 | trail);
    // 0xFFFF where there is none. `exact` is false for best-fit mappings (U+00A5 to 0x5C),
    // which do not convert back to the same character.
    std::array<std::uint16_t, 65536> reverse{};
    std::array<bool, 65536> exact{};
};

// Lead bytes of the double-byte characters.
inline bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsCp932TrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The tables, built on first use (thread-safe). Aborts with a message when the C library
// has no "CP932" converter, since nothing of the platform's text handling could work.
const Cp932Tables& Cp932();

}  // namespace platform::kernel
