// The plain properties of a window: whether it exists, is visible or enabled, its style and
// its text.
#include <algorithm>
#include <cstring>

#include "user/window_internal.h"

using namespace platform::window;

BOOL WINAPI IsWindow(HWND hWnd) {
    if (!hWnd) return FALSE;
    std::lock_guard<std::mutex> lock(RecordsMutex());
    return FindRecordLocked(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(hWnd);
    return record && VisibleLocked(*record) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(hWnd);
    return record && !(record->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    bool was_disabled = false, changed = false;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hWnd);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        was_disabled = (record->style & WS_DISABLED) != 0;
        if (bEnable) record->style &= ~static_cast<DWORD>(WS_DISABLED);
        else record->style |= WS_DISABLED;
        changed = was_disabled != !bEnable;
    }
    if (changed) SendMessageA(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return was_disabled ? TRUE : FALSE;
}

LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(hWnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (nIndex == GWL_STYLE) return static_cast<LONG>(record->style);
    if (nIndex == GWL_EXSTYLE) return static_cast<LONG>(record->ex_style);
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(hWnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    DWORD value = static_cast<DWORD>(dwNewLong);
    LONG previous;
    if (nIndex == GWL_STYLE) {
        previous = static_cast<LONG>(record->style);
        // Visibility follows ShowWindow, not a style word written over it.
        constexpr DWORD kKept = WS_VISIBLE;
        record->style = (value & ~kKept) | (record->style & kKept);
    } else if (nIndex == GWL_EXSTYLE) {
        previous = static_cast<LONG>(record->ex_style);
        record->ex_style = value;
    } else {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    // A zero previous value is ambiguous; the real function clears the error for it.
    SetLastError(ERROR_SUCCESS);
    return previous;
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    std::lock_guard<std::mutex> lock(RecordsMutex());
    auto record = FindRecordLocked(hWnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        if (lpString && nMaxCount > 0) lpString[0] = '\0';
        return 0;
    }
    if (!lpString || nMaxCount <= 0) return 0;
    int length = std::min(static_cast<int>(record->text.size()), nMaxCount - 1);
    // Never cut a double-byte character in half.
    int at = 0;
    while (at < length) {
        unsigned char c = static_cast<unsigned char>(record->text[static_cast<std::size_t>(at)]);
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead && at + 1 >= length) break;
        at += lead ? 2 : 1;
    }
    std::memcpy(lpString, record->text.data(), static_cast<std::size_t>(at));
    lpString[at] = '\0';
    return at;
}
