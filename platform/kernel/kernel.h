// The kernel module's face for the rest of the platform: text conversion between the
// platform's code page 932, UTF-8 and UTF-16, and the short aliases of paths. (The kernel32 functions themselves are
// declared in platform/include.)
#pragma once

#include <string>
#include <string_view>

namespace platform::kernel {

// Code page 932 bytes to UTF-8. False when the bytes are not valid code page 932.
bool Cp932ToUtf8(std::string_view cp932, std::string* utf8);
// UTF-8 to code page 932. False when some character has no code page 932 form.
bool Utf8ToCp932(std::string_view utf8, std::string* cp932);
// UTF-8 to code page 932 as the ANSI functions hand out names: each character without an
// exact form (and each invalid byte) becomes kReplacedCharacter. False when one was replaced.
bool Utf8ToCp932Replacing(std::string_view utf8, std::string* cp932);
// No path of the platform can hold it, so a replaced name never passes for a real one.
constexpr char kReplacedCharacter = '?';
// UTF-16 to UTF-8 and back; unpaired surrogates and invalid bytes become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);

// A path of the file system (its own bytes, UTF-8 as a rule) in code page 932 as the ANSI
// functions hand paths out: each name the code page cannot spell becomes a short alias in the
// 8.3 shape ("MLLERS~1.AVI"), made of ASCII letters and digits, never the name of an entry
// in its folder when it is given, and the same for the same entry for the life of the process.
// Names the code page can spell stay as they are.
std::string ShortPathOf(std::string_view path);
// The file system's path behind a path that may hold such aliases (UTF-8, the form the code
// page 932 bytes decode to): every alias handed out for its folder becomes the real name again,
// so a path under an aliased folder resolves too. Other names stay, a real entry whose name
// only looks like an alias among them. A relative path is read from the current directory.
std::string LongPathOf(std::string_view path);

}  // namespace platform::kernel
