// The open-file record as the programs fill it, for the tests' dialogs.
#pragma once

#include <string>

#include "win32_dialog.h"

namespace dialog_tests {

// "動画ファイルを開く", as code page 932 bytes and as the dialog's UTF-8 title.
inline constexpr char kTitleCp932[] = "\x93\xae\x89\xe6\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xad";
inline constexpr char kTitleUtf8[] = "動画ファイルを開く";
// "動画ファイル" / video patterns, "All Files" / "*.*"; the literal's own NUL ends the list.
inline constexpr char kFilterCp932[] =
    "\x93\xae\x89\xe6\x83\x74\x83\x40\x83\x43\x83\x8b\0*.avi;*.asf;*.wmv;*.mpg;*.mpeg;*.mov\0All "
    "Files\0*.*\0";

inline OPENFILENAMEA VideoDialogRecord(char* name_buffer, DWORD name_size, const std::string& folder) {
    OPENFILENAMEA record = {};
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    record.lpstrFilter = kFilterCp932;
    record.nFilterIndex = 1;
    record.lpstrFile = name_buffer;
    record.nMaxFile = name_size;
    record.lpstrInitialDir = folder.c_str();
    record.lpstrTitle = kTitleCp932;
    record.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    record.lpstrDefExt = ".avi";
    return record;
}

}  // namespace dialog_tests
