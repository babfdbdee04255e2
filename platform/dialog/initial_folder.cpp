#include "initial_folder.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>

#include "display_text.h"
#include "kernel.h"

namespace platform::dialog {
namespace {

// The current directory when `cp932_folder` is its replaced form; "" otherwise. A replaced
// form holds a character no path has, so it cannot name another folder.
std::string CurrentDirectoryFor(const std::string& cp932_folder) {
    char* current = getcwd(nullptr, 0);
    if (current == nullptr) return std::string();
    std::string found;
    std::string replaced;
    if (!kernel::Utf8ToCp932Replacing(current, &replaced) && replaced == cp932_folder) found = current;
    std::free(current);
    return found;
}

}  // namespace

std::string InitialFolder(const char* cp932_folder) {
    if (cp932_folder == nullptr || *cp932_folder == '\0') return std::string();
    const std::string current = CurrentDirectoryFor(cp932_folder);
    if (!current.empty()) return current;
    gchar* local = g_filename_from_utf8(DisplayText(cp932_folder).c_str(), -1, nullptr, nullptr, nullptr);
    std::string folder = local != nullptr ? local : "";
    g_free(local);
    return folder;
}

}  // namespace platform::dialog
