// RegisterClassA, UnregisterClassA and LoadCursorA. Class names compare without regard to
// ASCII case, as on the real platform.
#include <strings.h>
#include <cstring>
#include <map>

#include "user/class_table.h"
#include "user/user_constants.h"

namespace platform::window {
namespace {

struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct Classes {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const WindowClass>, NoCase> by_name;
    ATOM next_atom = 0xC000;
};

Classes& TheClasses() {
    static Classes* classes = new Classes();
    return *classes;
}

bool IsAtomName(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF; }

// The cursor handles are tokens: the window asks its own connection for the shape.
HCURSOR const kArrowCursor = reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(0x7F00F));

}  // namespace

HCURSOR ArrowCursorHandle() { return kArrowCursor; }

std::shared_ptr<const WindowClass> FindClass(LPCSTR name_or_atom) {
    if (!name_or_atom) return nullptr;
    auto& classes = TheClasses();
    std::lock_guard<std::mutex> lock(classes.mutex);
    if (IsAtomName(name_or_atom)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name_or_atom));
        for (auto& entry : classes.by_name)
            if (entry.second->atom == atom) return entry.second;
        return nullptr;
    }
    auto it = classes.by_name.find(name_or_atom);
    return it == classes.by_name.end() ? nullptr : it->second;
}

}  // namespace platform::window

using platform::window::WindowClass;

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    // Only the system's arrow is known; programs carry no cursor resources.
    if (!hInstance && lpCursorName == IDC_ARROW) return platform::window::ArrowCursorHandle();
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
    if (!lpWndClass || !lpWndClass->lpszClassName || !lpWndClass->lpfnWndProc ||
        platform::window::IsAtomName(lpWndClass->lpszClassName) || !*lpWndClass->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& classes = platform::window::TheClasses();
    std::lock_guard<std::mutex> lock(classes.mutex);
    if (classes.by_name.count(lpWndClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto entry = std::make_shared<WindowClass>();
    entry->name = lpWndClass->lpszClassName;
    entry->atom = classes.next_atom++;
    entry->style = lpWndClass->style;
    entry->proc = lpWndClass->lpfnWndProc;
    entry->instance = lpWndClass->hInstance;
    entry->cursor = lpWndClass->hCursor;
    entry->icon = lpWndClass->hIcon;
    entry->brush = lpWndClass->hbrBackground;
    classes.by_name[entry->name] = entry;
    return entry->atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
    auto found = platform::window::FindClass(lpClassName);
    if (!found) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    {
        // A class still in use by a window stays registered.
        std::lock_guard<std::mutex> lock(platform::window::RecordsMutex());
        for (auto& record : platform::window::AllRecordsLocked()) {
            if (record->window_class == found) {
                SetLastError(ERROR_CLASS_HAS_WINDOWS);
                return FALSE;
            }
        }
    }
    auto& classes = platform::window::TheClasses();
    std::lock_guard<std::mutex> lock(classes.mutex);
    classes.by_name.erase(found->name);
    return TRUE;
}
