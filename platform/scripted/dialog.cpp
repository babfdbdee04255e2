// comdlg32 as scripted: the open-file dialog "chooses" the script's file.
#include "state.h"

using namespace scripted::detail;

namespace {

// The pairs of NUL-terminated pieces up to the empty piece that ends them, that NUL included.
std::string FilterText(LPCSTR filter)
{
    // A null pointer reads as 0, which keeps it apart from a list that is there but empty.
    if (filter == nullptr) {
        return "0";
    }
    std::string bytes;
    const char* p = filter;
    // The cap ends the walk after 64 pieces if no empty piece comes. The pieces "A" and "B" and
    // the empty one add 2, 2 and 1 bytes.
    for (int pieces = 0; pieces < 64; ++pieces) {
        size_t n = std::strlen(p);
        bytes.append(p, n + 1);
        if (n == 0) {
            break;
        }
        p += n + 1;
    }
    return scripted::Quote(bytes);
}

// The name buffer as the dialog finds it: all zero, or the string it holds.
std::string FileText(LPCSTR file, DWORD size)
{
    if (file == nullptr) {
        return "0";
    }
    // The whole buffer is searched, not just its first byte: one that starts with a NUL but holds
    // leftovers further on is not reported as zero.
    for (DWORD i = 0; i < size; ++i) {
        if (file[i] != 0) {
            return Str(file);
        }
    }
    return "zero[" + Num(size) + "]";
}

} // namespace

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn)
{
    // Every field is recorded before any is written, so the record shows the structure as the
    // caller filled it in.
    Record r("GetOpenFileNameA",
             "{lStructSize=" + Num(ofn->lStructSize) + ",hwndOwner=" + Ptr(ofn->hwndOwner) +
                 ",hInstance=" + Ptr(ofn->hInstance) + ",lpstrFilter=" + FilterText(ofn->lpstrFilter) +
                 ",lpstrCustomFilter=" + Str(ofn->lpstrCustomFilter) + ",nMaxCustFilter=" + Num(ofn->nMaxCustFilter) +
                 ",nFilterIndex=" + Num(ofn->nFilterIndex) + ",lpstrFile=" + FileText(ofn->lpstrFile, ofn->nMaxFile) +
                 ",nMaxFile=" + Num(ofn->nMaxFile) + ",lpstrFileTitle=" + Str(ofn->lpstrFileTitle) +
                 ",nMaxFileTitle=" + Num(ofn->nMaxFileTitle) + ",lpstrInitialDir=" + Str(ofn->lpstrInitialDir) +
                 ",lpstrTitle=" + Str(ofn->lpstrTitle) + ",Flags=" + Hex(ofn->Flags, 8) +
                 ",nFileOffset=" + Num(ofn->nFileOffset) + ",nFileExtension=" + Num(ofn->nFileExtension) +
                 ",lpstrDefExt=" + Str(ofn->lpstrDefExt) + ",lCustData=" + Num(ofn->lCustData) +
                 ",lpfnHook=" + Ptr(reinterpret_cast<const void*>(ofn->lpfnHook)) +
                 ",lpTemplateName=" + Str(ofn->lpTemplateName) + "}");
    // This return leaves dialog_error as the previous call set it.
    if (r.failed) {
        return static_cast<BOOL>(r.result);
    }
    State& s = S();
    if (ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A) {
        s.dialog_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    const std::string& chosen = s.script.chosen_file;
    // The terminating NUL needs room too: a path of 10 characters fits only if nMaxFile is at
    // least 11.
    if (ofn->lpstrFile == nullptr || chosen.size() + 1 > ofn->nMaxFile) {
        s.dialog_error = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, chosen.c_str(), chosen.size() + 1);
    size_t slash = chosen.find_last_of('\\');
    // Both offsets count from the start of the path. For C:\v\a.avi the last backslash is at 4 and
    // the dot at 6, which gives 5 for the name and 7 for the extension.
    ofn->nFileOffset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = chosen.find_last_of('.');
    // A dot before the name belongs to a folder: in C:\v.1\a the dot is at 4 and the name at 7, so
    // the extension offset is 0.
    ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos || dot < ofn->nFileOffset ? 0 : dot + 1);
    s.dialog_error = 0;
    return TRUE;
}

DWORD WINAPI CommDlgExtendedError() { return S().dialog_error; }
