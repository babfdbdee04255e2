// What the open-file dialog does with the name the user confirmed: the default extension,
// the checks that keep the dialog open, and the caller's record on success.
#pragma once

#include <string>

#include "win32_dialog.h"

namespace platform::dialog {

// Why a confirmed name is refused while the dialog stays open.
enum class Refusal {
    kNone,
    kNoSuchFile,     // OFN_FILEMUSTEXIST and no such file
    kNoSuchFolder,   // OFN_PATHMUSTEXIST and its folder is missing
    kNotInCodePage,  // the name is not even UTF-8
};

struct Confirmation {
    Refusal refusal = Refusal::kNone;
    std::string path_utf8;   // the name as taken, default extension included
    std::string path_cp932;  // set when refusal is kNone; unspellable names as short aliases
};

// A name that exists and is no folder, as OFN_FILEMUSTEXIST asks for.
bool IsExistingFile(const std::string& path_utf8);

// Takes an absolute UTF-8 path as the dialog returned it. A name without an extension gets
// the record's default extension, unless the name as given exists and the longer one not.
Confirmation ConfirmChosenName(const std::string& path_utf8, const OPENFILENAMEA& record);

// Writes the accepted path and its offsets into the record. 0 on success, otherwise
// FNERR_BUFFERTOOSMALL with the size needed in the first two bytes of lpstrFile.
DWORD StoreChosenPath(const std::string& path_cp932, OPENFILENAMEA* record);

}  // namespace platform::dialog
