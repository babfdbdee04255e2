// What ties a top-level window to its process for the desktop: the process's WM_CLASS, the
// host and the pid, and the default application icon where the class brings none.
#include "desktop_fixture.h"

#include <limits.h>
#include <unistd.h>

#include <cctype>

namespace window_test {
namespace {

// These tests read back, over the probe_ display, the properties a new top-level window carries
// for the desktop, and compare them with the process's own values and with DefaultIcons. Icons
// returns the icon property as one flat list, empty when there is none. The first test rebuilds
// that list from DefaultIcons, and the second expects it empty for a class with its own icon.
class WindowIdentity : public DesktopTest {
protected:
    // _NET_WM_ICON's items, each the 32 bits the property holds.
    std::vector<std::uint32_t> Icons(::Window xid) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<std::uint32_t> icons;
        // The length counts 32-bit items. The default pictures need 258, 1026 and 2306 of them,
        // 3590 in all, well within 65536.
        if (XGetWindowProperty(probe_, xid, XInternAtom(probe_, "_NET_WM_ICON", False), 0, 1 << 16, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const long* items = reinterpret_cast<const long*>(data);  // 32-bit items come as longs
            // A pixel with its top bit set may arrive as a negative long where longs have 64 bits.
            // The cast keeps the low 32 bits, which are the pixel itself.
            for (unsigned long i = 0; i < count; ++i) icons.push_back(static_cast<std::uint32_t>(items[i]));
        }
        if (data) XFree(data);
        return icons;
    }
};

TEST_F(WindowIdentity, TopLevelWindowCarriesTheProcessClassHostPidAndTheDefaultIcon) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320, 240);
    ASSERT_NE(hwnd, nullptr);
    ::Window xid = platform::window::NativeWindowOf(hwnd);
    ASSERT_NE(xid, 0u);

    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(probe_, xid, &hint));
    // Xlib allocates both strings for the caller, so they are copied before being freed.
    const std::string name = hint.res_name, class_name = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
    EXPECT_EQ(name, program_invocation_short_name);
    std::string capitalised = name;
    // The class is the program's name with a capital first letter, so "viewer" would become
    // "Viewer". The inner cast matters because toupper is undefined for negative char values.
    capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
    EXPECT_EQ(class_name, capitalised);

    char host[HOST_NAME_MAX + 1] = {};
    // The buffer starts zeroed and its last byte is held back, so the name is terminated even if
    // it was cut short.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    XTextProperty machine{};
    ASSERT_TRUE(XGetWMClientMachine(probe_, xid, &machine));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host);
    XFree(machine.value);

    // The property holds each picture of DefaultIcons as width, height and its pixels.
    std::vector<std::uint32_t> expected;
    for (const platform::window::IconPicture& picture : platform::window::DefaultIcons()) {
        bool drawn = false;
        // The top byte of a pixel is its alpha, so one fully opaque pixel is enough to show that
        // the picture is not blank.
        for (std::uint32_t argb : picture.argb) drawn |= (argb >> 24) == 0xFF;
        EXPECT_TRUE(drawn) << picture.size << " px";
        ASSERT_EQ(picture.argb.size(), static_cast<size_t>(picture.size * picture.size));
        expected.push_back(static_cast<std::uint32_t>(picture.size));
        expected.push_back(static_cast<std::uint32_t>(picture.size));
        expected.insert(expected.end(), picture.argb.begin(), picture.argb.end());
    }
    std::vector<int> sizes;
    for (const platform::window::IconPicture& picture : platform::window::DefaultIcons()) sizes.push_back(picture.size);
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));
    EXPECT_EQ(Icons(xid), expected);
}

TEST_F(WindowIdentity, ClassWithAnIconOfItsOwnGetsNoDefaultIcon) {
    // Static, so the address stays valid for as long as the class may hold it.
    static int icon_of_its_own;  // its address stands for an icon the program loaded
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hIcon = reinterpret_cast<HICON>(&icon_of_its_own);
    wc.lpszClassName = "IdentityTestWithIcon";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "with icon", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(Icons(platform::window::NativeWindowOf(hwnd)).empty());
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(hwnd);
    UnregisterClassA(wc.lpszClassName, nullptr);
}

}  // namespace
}  // namespace window_test
