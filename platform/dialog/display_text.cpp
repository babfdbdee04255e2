#include "display_text.h"

#include <cstring>

#include "kernel.h"

namespace platform::dialog {

std::string DisplayText(const char* cp932) {
    if (cp932 == nullptr) return std::string();
    std::string utf8;
    if (kernel::Cp932ToUtf8(cp932, &utf8)) return utf8;
    // Convert what can be converted, one character at a time: a byte that stands alone, or a
    // lead byte with its trail byte; what fails becomes U+FFFD.
    utf8.clear();
    const std::size_t length = std::strlen(cp932);
    for (std::size_t i = 0; i < length;) {
        std::string piece;
        if (kernel::Cp932ToUtf8(std::string_view(cp932 + i, 1), &piece)) {
            i += 1;
        } else if (i + 1 < length && kernel::Cp932ToUtf8(std::string_view(cp932 + i, 2), &piece)) {
            i += 2;
        } else {
            piece = "\xEF\xBF\xBD";
            i += 1;
        }
        utf8 += piece;
    }
    return utf8;
}

}  // namespace platform::dialog
