// The module's text helpers for the rest of the platform.
#include "kernel.h"
#include "text_codec.h"

namespace platform::kernel {

bool Cp932ToUtf8(std::string_view cp932, std::string* utf8) {
    std::u16string utf16;
    if (!DecodeCp932(cp932, true, &utf16)) return false;
    utf8->clear();
    return EncodeUtf8(utf16, true, utf8);
}

bool Utf8ToCp932(std::string_view utf8, std::string* cp932) {
    std::u16string utf16;
    if (!DecodeUtf8(utf8, true, &utf16)) return false;
    cp932->clear();
    // Only exact forms: a path or title must come back as the same characters.
    return EncodeCp932(utf16, "?", false, cp932);
}

bool Utf8ToCp932Replacing(std::string_view utf8, std::string* cp932) {
    std::u16string utf16;
    const bool valid = DecodeUtf8(utf8, false, &utf16);
    cp932->clear();
    // Exact forms only: a best fit such as U+00A5 to 0x5C would make a separator of a letter.
    const bool mapped = EncodeCp932(utf16, std::string_view(&kReplacedCharacter, 1), false, cp932);
    return valid && mapped;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string utf8;
    EncodeUtf8(utf16, false, &utf8);
    return utf8;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string utf16;
    DecodeUtf8(utf8, false, &utf16);
    return utf16;
}

}  // namespace platform::kernel
