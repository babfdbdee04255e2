// The folder the open-file dialog starts in and the name it proposes, from the caller's code
// page 932 names.
#pragma once

#include <string>

namespace platform::dialog {

// The caller's code page 932 path in the file system's own form, the short aliases the
// platform handed out read back as the real names; "" when the caller names none.
std::string FileSystemPath(const char* cp932_path);

// The folder to start in: the current directory as GetCurrentDirectoryA gives it, its
// unspellable names as aliases, stands for the current directory itself.
std::string InitialFolder(const char* cp932_folder);

}  // namespace platform::dialog
