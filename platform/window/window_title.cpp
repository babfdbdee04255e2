// Window titles: the program's code page 932 text as UTF-8 in _NET_WM_NAME, and in WM_NAME
// as compound text for managers that read only that.
#include <cstring>

#include "kernel.h"
#include "window_internal.h"

namespace platform::window {

void SetXTitle(Display* display, ::Window xid, const std::string& cp932) {
    std::string utf8;
    if (!platform::kernel::Cp932ToUtf8(cp932, &utf8)) {
        // Bytes that are no code page 932 text still give a title, with those bytes marked.
        utf8.clear();
        for (unsigned char c : cp932) utf8 += c < 0x80 ? static_cast<char>(c) : '?';
    }
    const Atoms& atoms = AtomsOf(display);
    XChangeProperty(display, xid, atoms.netWmName, atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XTextProperty property{};
    char* list[] = {utf8.data()};
    if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) >= Success) {
        XSetWMName(display, xid, &property);
        XFree(property.value);
    } else {
        XChangeProperty(display, xid, atoms.wmName, atoms.utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    }
}

}  // namespace platform::window
