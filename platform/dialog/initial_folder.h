// The folder the open-file dialog starts in, from the caller's code page 932 name.
#pragma once

#include <string>

namespace platform::dialog {

// The folder in the file system's own form; "" when the caller names none. The current
// directory's name with replaced characters, as GetCurrentDirectoryA gives it, stands for
// the current directory itself.
std::string InitialFolder(const char* cp932_folder);

}  // namespace platform::dialog
