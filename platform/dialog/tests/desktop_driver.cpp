// GoogleTest before Xlib, whose None and Bool macros it cannot bear.
#include <gtest/gtest.h>

#include "desktop_driver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace dialog_tests {
namespace {

using Clock = std::chrono::steady_clock;

void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// A WM_PROTOCOLS message to `window`'s client, as a window manager sends it: `protocol` and
// the two words after it.
void SendProtocol(Display* display, Window window, const char* protocol, long first, long second) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, protocol, False));
    event.xclient.data.l[1] = first;
    event.xclient.data.l[2] = second;
    XSendEvent(display, window, False, NoEventMask, &event);
}

}  // namespace

void RequireTool(const char* tool, const char* package) {
    const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        FAIL() << "'" << tool << "' is missing: install the Debian package '" << package << "'";
    }
}

DesktopDriver::DesktopDriver() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) ADD_FAILURE() << "no X display: run the test under tools/with-desktop";
}

DesktopDriver::~DesktopDriver() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

bool DesktopDriver::HasWindowManager() {
    Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data != nullptr) XFree(data);
    return found;
}

std::string DesktopDriver::Title(Window window) {
    Atom net_name = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && type == utf8) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return title;
}

void DesktopDriver::Collect(Window parent, const std::string& title, std::vector<Window>* found) {
    Window root, up;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
        if (attributes.map_state != IsViewable) continue;
        if (Title(children[i]) == title) {
            found->push_back(children[i]);
        } else {
            Collect(children[i], title, found);  // under a window manager's frame
        }
    }
    if (children != nullptr) XFree(children);
}

std::vector<Window> DesktopDriver::WindowsTitled(const std::string& title) {
    std::vector<Window> found;
    // Windows may vanish while we look; such errors only mean "not this one".
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSync(display_, False);
    Collect(DefaultRootWindow(display_), title, &found);
    XSync(display_, False);
    XSetErrorHandler(previous);
    // Stacking order puts the newest of equals last.
    return found;
}

std::vector<Window> DesktopDriver::WaitForWindows(const std::string& title, std::size_t count,
                                                  std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    do {
        std::vector<Window> found = WindowsTitled(title);
        if (found.size() >= count) {
            // Let GTK draw what it just mapped before anyone types into it or looks at it.
            Pause(300);
            return WindowsTitled(title);
        }
        Pause(50);
    } while (Clock::now() < end);
    return {};
}

bool DesktopDriver::WaitUntilGone(Window window, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    do {
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes attributes;
        const bool there = XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
        XSync(display_, False);
        XSetErrorHandler(previous);
        if (!there) return true;
        Pause(50);
    } while (Clock::now() < end);
    return false;
}

void DesktopDriver::Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"timeout", "20", "xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& piece : command) argv.push_back(piece.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawnp(&pid, "timeout", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool " << arguments.front() << " failed";
}

void DesktopDriver::Focus(Window window) {
    focused_ = window;
    const std::string id = std::to_string(window);
    if (HasWindowManager()) {
        Xdotool({"windowactivate", "--sync", id});
    } else {
        Xdotool({"windowfocus", "--sync", id});
    }
    Pause(150);  // GTK takes the focus change in before the first key
}

void DesktopDriver::Keys(const std::string& keys) { Xdotool({"key", "--clearmodifiers", keys}); }

bool DesktopDriver::Ping(Window window, std::chrono::milliseconds timeout) {
    // A connection of its own, so that no other event of the driver's is taken away. The
    // client answers by sending the ping back to the root window.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    static long serial = 0;
    const long mark = ++serial;
    // A window gone meanwhile only means no answer.
    static bool failed;
    failed = false;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
        failed = true;
        return 0;
    });
    SendProtocol(display, window, "_NET_WM_PING", mark, static_cast<long>(window));
    XSync(display, False);
    XSetErrorHandler(previous);
    bool answered = false;
    if (failed) timeout = std::chrono::milliseconds(0);
    const auto until = Clock::now() + timeout;
    while (!answered && Clock::now() < until) {
        while (!answered && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            answered = event.type == ClientMessage && event.xclient.message_type == protocols &&
                       static_cast<Atom>(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == mark;
        }
        if (!answered) Pause(5);
    }
    XCloseDisplay(display);
    return answered;
}

namespace {

// The code points of a UTF-8 text that is known to be valid.
std::vector<unsigned> CodePoints(const std::string& utf8) {
    std::vector<unsigned> points;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        unsigned point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < utf8.size(); ++k) point = (point << 6) | (utf8[i + k] & 0x3F);
        points.push_back(point);
        i += length;
    }
    return points;
}

}  // namespace

void DesktopDriver::Type(const std::string& utf8_text) {
    // xdotool types a character that no key carries by mapping it to a spare key just before
    // the key press; GTK then sometimes reads the press with the old mapping and the
    // character is lost. So every such character gets a spare key of its own first, GTK is
    // shown to have taken the new mapping in, and only then are the keys pressed.
    const std::vector<unsigned> points = CodePoints(utf8_text);
    std::vector<unsigned> foreign;
    for (unsigned point : points) {
        if (point >= 0x80 && std::find(foreign.begin(), foreign.end(), point) == foreign.end())
            foreign.push_back(point);
    }
    std::vector<KeyCode> spare_keys;
    if (!foreign.empty()) {
        int first = 0, last = 0, per_key = 0;
        XDisplayKeycodes(display_, &first, &last);
        KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &per_key);
        for (int code = first; code <= last && spare_keys.size() < foreign.size(); ++code) {
            bool empty = true;
            for (int k = 0; k < per_key; ++k) empty = empty && map[(code - first) * per_key + k] == NoSymbol;
            if (empty) spare_keys.push_back(static_cast<KeyCode>(code));
        }
        XFree(map);
        ASSERT_EQ(spare_keys.size(), foreign.size()) << "not enough spare keys to type the text";
        for (std::size_t i = 0; i < foreign.size(); ++i) {
            // The keysym xdotool looks for: Latin-1's own below 0x100 ("U00FC" names XK_udiaeresis),
            // else the Unicode one. Under another one xdotool would not find the spare key and
            // remap a key of its own just before the press: the race this mapping avoids.
            const KeySym symbol = foreign[i] < 0x100 ? foreign[i] : 0x01000000 | foreign[i];
            KeySym symbols[2] = {symbol, symbol};
            XChangeKeyboardMapping(display_, spare_keys[i], 2, symbols, 1);
        }
        XSync(display_, False);
        // The focused window's client answers a ping sent after the mapping only once it has
        // read the mapping's notice; a fixed pause was too short for a loaded machine.
        if (focused_ == 0 || !Ping(focused_, std::chrono::seconds(10))) Pause(300);
    }
    std::string plain;
    auto flush_plain = [&] {
        if (!plain.empty()) Xdotool({"type", "--delay", "8", plain});
        plain.clear();
    };
    for (std::size_t i = 0, byte = 0; i < points.size(); ++i) {
        const unsigned char lead = static_cast<unsigned char>(utf8_text[byte]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (points[i] < 0x80) {
            plain += static_cast<char>(points[i]);
        } else {
            flush_plain();
            char name[16];
            std::snprintf(name, sizeof name, "U%04X", points[i]);
            Xdotool({"key", name});
        }
        byte += length;
    }
    flush_plain();
    if (!spare_keys.empty()) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        for (KeyCode code : spare_keys) XChangeKeyboardMapping(display_, code, 2, none, 1);
        XSync(display_, False);
    }
}

void DesktopDriver::Click(int x, int y) { Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }

void DesktopDriver::DoubleClick(int x, int y) {
    Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", "2", "--delay", "80", "1"});
}

void DesktopDriver::RequestClose(Window window) {
    SendProtocol(display_, window, "WM_DELETE_WINDOW", CurrentTime, 0);
    XFlush(display_);
}

Window DesktopDriver::TransientFor(Window window) {
    Window owner = 0;
    if (!XGetTransientForHint(display_, window, &owner)) return 0;
    return owner;
}

bool DesktopDriver::RootPosition(Window window, int* x, int* y, int* width, int* height) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return false;
    Window child;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, x, y, &child);
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

Picture DesktopDriver::Grab(Window window) {
    Picture picture;
    int x, y, width, height;
    if (!RootPosition(window, &x, &y, &width, &height)) return picture;
    // From the root window: what is on the screen, as a person sees it.
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    picture.width = width;
    picture.height = height;
    picture.gray.resize(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            const unsigned red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
            picture.gray[static_cast<std::size_t>(row) * width + column] =
                static_cast<std::uint8_t>((red * 299 + green * 587 + blue * 114) / 1000);
        }
    }
    XDestroyImage(image);
    return picture;
}

}  // namespace dialog_tests
