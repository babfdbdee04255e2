// The desktop's list of recently used files, which the open-file dialog adds a chosen file to
// as the real system's dialog adds it to the recent documents.
#pragma once

#include <ctime>
#include <string>

namespace platform::dialog {

// Adds the existing file at `path_utf8` (absolute, its real name as GTK gave it) to GTK's
// recent files, unless GTK's chooser registered it for this program since `opened`, and has
// the list stored before returning. GTK must be running.
void AddToRecentFiles(const std::string& path_utf8, std::time_t opened);

}  // namespace platform::dialog
