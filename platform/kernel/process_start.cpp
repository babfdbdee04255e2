/*
 * Builds the command line by quoting and joining the arguments in UTF-8 and only then encoding it,
 * since a code page 932 trail byte can be 0x5C and would count as a backslash here.
 */
#include "process_start.h"

#include "text_codec.h"

namespace platform::kernel {
namespace {

bool NeedsQuotes(const std::string& arg) { return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string::npos; }

// Backslashes are literal except in front of a quote, where they pair up.
void AppendQuoted(const std::string& arg, std::string* line) {
    if (!NeedsQuotes(arg)) {
        line->append(arg);
        return;
    }
    line->push_back('"');
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Two backslashes before a quote become five: two pairs that read as literal
            // backslashes, and one that escapes the quote.
            line->append(backslashes * 2 + 1, '\\');
        } else {
            line->append(backslashes, '\\');
        }
        backslashes = 0;
        line->push_back(c);
    }
    // The closing quote comes next, so a trailing run is doubled to keep it from escaping that
    // quote.
    line->append(backslashes * 2, '\\');
    line->push_back('"');
}

}  // namespace

std::string CommandLineFromArguments(int argc, const char* const* argv) {
    std::string utf8;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) utf8.push_back(' ');
        AppendQuoted(argv[i], &utf8);
    }
    std::u16string utf16;
    DecodeUtf8(utf8, false, &utf16);
    std::string cp932;
    EncodeCp932(utf16, "?", true, &cp932);
    return cp932;
}

int ShowCommandFromStartupInfo(const STARTUPINFOA& info) {
    if ((info.dwFlags & STARTF_USESHOWWINDOW) != 0) return info.wShowWindow;
    return SW_SHOWDEFAULT;
}

}  // namespace platform::kernel
