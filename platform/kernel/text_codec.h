// The conversions behind the code page functions and the module's text helpers, one
// character at a time so that each invalid one can be replaced or reported.
#pragma once

#include <string>
#include <string_view>

namespace platform::kernel {

// What an invalid code page 932 sequence becomes when it is not an error: the code page's
// own default, KATAKANA MIDDLE DOT.
constexpr char16_t kCp932DefaultUnicode = u'\u30FB';
constexpr char16_t kReplacementCharacter = u'\uFFFD';

// Decoders append to `out` and return false when some input was invalid. Without `strict`
// each invalid sequence is replaced and decoding goes on; with `strict` it stops there.
bool DecodeCp932(std::string_view in, bool strict, std::u16string* out);
bool DecodeUtf8(std::string_view in, bool strict, std::u16string* out);

// Appends the code page 932 form of `in`; characters without one become `default_char`
// (best-fit forms such as U+00A5 to 0x5C are used unless `best_fit` is false). Returns
// false when the default character was used.
bool EncodeCp932(std::u16string_view in, std::string_view default_char, bool best_fit, std::string* out);

// Appends the UTF-8 form; unpaired surrogates become U+FFFD, or stop it with `strict`.
// Returns false when there was an unpaired surrogate.
bool EncodeUtf8(std::u16string_view in, bool strict, std::string* out);

}  // namespace platform::kernel
