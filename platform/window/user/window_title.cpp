// Window titles: the program's code page 932 text as UTF-8 in _NET_WM_NAME, and in WM_NAME
// for tools and managers that read only that.
#include <cstring>

#include "kernel.h"
#include "user/window_internal.h"
#include "window.h"
#include "x_window_name.h"

namespace platform::window {

void SetWindowNames(Display* display, ::Window xid, const std::string& utf8) {
    const Atoms& atoms = AtomsOf(display);
    XChangeProperty(display, xid, atoms.net_wm_name, atoms.utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    // Xlib's UTF-8 converter reaches compound text in any locale, also in C, where GTK's
    // way through the locale's own character set finds none for Japanese.
    std::string text = utf8;
    XTextProperty property{};
    char* list[] = {text.data()};
    const int unconverted = Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property);
    if (unconverted == Success) {
        XSetWMName(display, xid, &property);
    } else {
        // A name with characters left out would be another name: keep the text whole.
        XChangeProperty(display, xid, atoms.wm_name, atoms.utf8_string, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    }
    if (unconverted >= Success) XFree(property.value);
}

void SetXTitle(Display* display, ::Window xid, const std::string& cp932) {
    std::string utf8;
    if (!platform::kernel::Cp932ToUtf8(cp932, &utf8)) {
        // Bytes that are no code page 932 text still give a title, with those bytes marked.
        utf8.clear();
        for (unsigned char c : cp932) utf8 += c < 0x80 ? static_cast<char>(c) : '?';
    }
    SetWindowNames(display, xid, utf8);
}

namespace {

// The code page's form of a text: a character it has no form for is a '?'.
std::string Cp932Spelling(const std::string& utf8) {
    std::string cp932;
    if (platform::kernel::Utf8ToCp932(utf8, &cp932)) return cp932;
    cp932.clear();
    for (size_t i = 0; i < utf8.size();) {
        size_t length = 1;
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        std::string one;
        if (platform::kernel::Utf8ToCp932(utf8.substr(i, length), &one)) cp932 += one;
        else cp932 += '?';
        i += length;
    }
    return cp932;
}

}  // namespace

bool SetWindowTitleUtf8(HWND hwnd, const std::string& utf8) {
    ::Window xid = 0;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hwnd);
        if (!record) return false;
        record->text = Cp932Spelling(utf8);
        xid = record->xid;
    }
    if (Display* display = ThreadDisplay(); display && xid) {
        SetWindowNames(display, xid, utf8);
        XSync(display, False);
    }
    return true;
}

}  // namespace platform::window
