/*
 * Converts a caller's path from code page 932 through UTF-8 to GLib's file name encoding, then
 * resolves aliases.
 */
#include "initial_folder.h"

#include <glib.h>

#include "display_text.h"
#include "kernel.h"

namespace platform::dialog {

std::string FileSystemPath(const char* cp932_path) {
    if (cp932_path == nullptr || *cp932_path == '\0') return std::string();
    gchar* local = g_filename_from_utf8(DisplayText(cp932_path).c_str(), -1, nullptr, nullptr, nullptr);
    // A failed conversion gives "", just as a missing path does.
    const std::string path = local != nullptr ? kernel::LongPathOf(local) : "";
    g_free(local);
    return path;
}

std::string InitialFolder(const char* cp932_folder) { return FileSystemPath(cp932_folder); }

}  // namespace platform::dialog
