#include "appframe.h"

bool ChooseVideoFile(HWND hwndOwner, WCHAR* lpszPath)
{
    CHAR szDirectory[MAX_PATH];
    DWORD dwLength = GetCurrentDirectoryA(MAX_PATH, szDirectory);
    if (dwLength == 0 || dwLength > MAX_PATH) {
        return false;
    }

    CHAR szFile[MAX_PATH];
    memset(szFile, 0, sizeof(szFile));

    // Zeroed first so that fields a newer record may carry beyond these are defined too.
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = hwndOwner;
    ofn.hInstance = NULL;
    ofn.lpstrFilter = kTextVideoFileFilter;
    ofn.lpstrCustomFilter = NULL;
    ofn.nMaxCustFilter = 0;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrFileTitle = NULL;
    ofn.nMaxFileTitle = 0;
    ofn.lpstrInitialDir = szDirectory;
    ofn.lpstrTitle = kTextOpenDialogTitle;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ofn.nFileOffset = 0;
    ofn.nFileExtension = 0;
    ofn.lpstrDefExt = ".avi";
    ofn.lCustData = 0;
    ofn.lpfnHook = NULL;
    ofn.lpTemplateName = NULL;
    if (GetOpenFileNameA(&ofn) != TRUE) {
        return false;
    }

    // At most 259 bytes give at most 259 code units: the conversion always fits.
    MultiByteToWideChar(CP_ACP, 0, szFile, -1, lpszPath, MAX_PATH);
    return true;
}
