#include "chosen_path.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "display_text.h"
#include "kernel.h"

namespace platform::dialog {
namespace {

bool FolderExists(const std::string& path) {
    gchar* folder = g_path_get_dirname(path.c_str());
    const bool exists = g_file_test(folder, G_FILE_TEST_IS_DIR);
    g_free(folder);
    return exists;
}

// Gives 3 for "/a/b.txt" and 0 without a slash; a path that ends in a slash gives its own length,
// an empty name.
std::size_t NameStart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// A point inside the last name, not at its start (".profile" has none).
bool HasExtension(const std::string& path) {
    // In "/home/u.d/notes" the name starts at 10 and the last point is at 7, so that point belongs
    // to a folder and does not count.
    const std::size_t start = NameStart(path);
    const std::size_t point = path.rfind('.');
    return point != std::string::npos && point > start;
}

std::string DefaultExtension(const OPENFILENAMEA& record) {
    // A null lpstrDefExt becomes "", which means no default. Leading points go because
    // ConfirmChosenName adds its own: ".txt" becomes "txt".
    std::string extension = DisplayText(record.lpstrDefExt);
    while (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    return extension;
}

// A plain cast would wrap 70000 to 4464; here it becomes 65535.
WORD ClampToWord(std::size_t value) {
    return static_cast<WORD>(std::min<std::size_t>(value, std::numeric_limits<WORD>::max()));
}

}  // namespace

bool IsExistingFile(const std::string& path_utf8) {
    const char* path = path_utf8.c_str();
    // The first test is also true for a folder, so the second is needed to rule folders out.
    return g_file_test(path, G_FILE_TEST_EXISTS) && !g_file_test(path, G_FILE_TEST_IS_DIR);
}

Confirmation ConfirmChosenName(const std::string& path_utf8, const OPENFILENAMEA& record) {
    Confirmation result;
    result.path_utf8 = path_utf8;
    const std::string extension = DefaultExtension(record);
    if (!extension.empty() && !HasExtension(path_utf8)) {
        const std::string longer = path_utf8 + "." + extension;
        if (IsExistingFile(longer) || !IsExistingFile(path_utf8)) result.path_utf8 = longer;
    }
    // The file must exist implies its folder must, as on the real system.
    if ((record.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0 && !FolderExists(result.path_utf8)) {
        result.refusal = Refusal::kNoSuchFolder;
    } else if ((record.Flags & OFN_FILEMUSTEXIST) != 0 && !IsExistingFile(result.path_utf8)) {
        result.refusal = Refusal::kNoSuchFile;
    } else {
        // A name the code page cannot spell, the file's or a folder's, goes as its short
        // alias, which the calls taking the path read back as the real one.
        result.path_cp932 = kernel::ShortPathOf(result.path_utf8);
    }
    return result;
}

DWORD StoreChosenPath(const std::string& path_cp932, OPENFILENAMEA* record) {
    const std::size_t needed = path_cp932.size() + 1;
    if (record->lpstrFile == nullptr || needed > record->nMaxFile) {
        // The caller learns the size it needs from the first two bytes, as on the real system.
        if (record->lpstrFile != nullptr && record->nMaxFile >= sizeof(WORD)) {
            const WORD size = ClampToWord(needed);
            // Copied as bytes because a char buffer need not be aligned for a WORD.
            std::memcpy(record->lpstrFile, &size, sizeof size);
        }
        return FNERR_BUFFERTOOSMALL;
    }
    std::memcpy(record->lpstrFile, path_cp932.c_str(), needed);

    // Neither '/' nor '.' can be the trail byte of a code page 932 character, so the offsets
    // can be found in the bytes themselves.
    const std::size_t name = NameStart(path_cp932);
    record->nFileOffset = ClampToWord(name);
    const std::size_t point = path_cp932.rfind('.');
    if (point == std::string::npos || point <= name) {
        // Without an extension the offset is that of the terminating NUL, 4 for "/a/b".
        record->nFileExtension = ClampToWord(path_cp932.size());
    } else if (point + 1 == path_cp932.size()) {
        record->nFileExtension = 0;
    } else {
        // For "/a/b.txt" the name is at 3, the point at 4 and the extension at 5.
        record->nFileExtension = ClampToWord(point + 1);
    }

    if (record->lpstrFileTitle != nullptr && record->nMaxFileTitle > 0) {
        const std::string title = path_cp932.substr(name);
        if (title.size() + 1 <= record->nMaxFileTitle) {
            std::memcpy(record->lpstrFileTitle, title.c_str(), title.size() + 1);
        } else {
            // A title that does not fit is left empty and does not fail the call.
            record->lpstrFileTitle[0] = '\0';
        }
    }
    return 0;
}

}  // namespace platform::dialog
