// Code page 932 texts of the callers as GTK shows them.
#pragma once

#include <string>

namespace platform::dialog {

// UTF-8 for a NUL-terminated code page 932 string; a null one gives "". Bytes that are not
// code page 932 are shown as replacement characters rather than dropping the whole text.
std::string DisplayText(const char* cp932);

}  // namespace platform::dialog
