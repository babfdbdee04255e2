/*
 * Observes and drives other programs' windows over one X connection, which the constructor opens
 * and all the methods share, so they need a display that did open. State is read from window
 * properties, attributes and screen images; most requests go to the window manager as client
 * messages on the root window. X errors are ignored, so a window that vanishes shows up as an
 * empty or missing result. Requests return before they take effect: a caller polls for the new
 * state, as WaitActive does after Activate.
 */
#include "desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "process.h"

#include <sstream>
#include <string>
#include <thread>

namespace e2e {

namespace {

// Windows come and go while the tests look at them; a vanished window is no error here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Reads a whole property as a list of T. A missing property, another type than the one asked for
// and a vanished window all give an empty list, so callers cannot tell them apart. The length
// limit counts 32-bit units: 65,536 of them, or 262,144 bytes, and what lies beyond is not
// fetched. Items of 16 bits are not taken.
template <typename T>
std::vector<T> Property(Display* display, Window window, Atom property, Atom type) {
    std::vector<T> out;
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actualType, &format, &count, &after,
                           &data) != Success ||
        data == nullptr) {
        return out;
    }
    if (actualType == type || type == AnyPropertyType) {
        if (format == 32) {
            const long* values = reinterpret_cast<const long*>(data);  // 32-bit items come as longs
            for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<T>(values[i]));
        } else if (format == 8) {
            for (unsigned long i = 0; i < count; ++i) out.push_back(static_cast<T>(data[i]));
        }
    }
    // Reached for a type that did not match as well, so the buffer is freed whether or not items
    // were copied.
    XFree(data);
    return out;
}

// Scales one colour channel to 0..255 whatever its width. For mask 0xF800 the shift is 11 and max
// is 31, so a channel value of 16 becomes 16 * 255 / 31 = 131 and 31 becomes 255. An empty mask
// has to return first, as the loop below would find no set bit to stop at.
int ChannelOf(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    unsigned long max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

void SleepFor(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

Desktop::Desktop() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    // Xlib's default handler ends the process on an error such as a window closed between listing
    // and asking. The handler is set for the whole process, not just this connection.
    XSetErrorHandler(IgnoreXError);
    root_ = DefaultRootWindow(display_);
}

Desktop::~Desktop() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

// False creates the atom if nobody has used the name yet, so a property that was never set simply
// reads as empty.
unsigned long Desktop::Intern(const char* name) { return XInternAtom(display_, name, False); }

std::vector<WindowId> Desktop::ClientWindows() {
    // Waits until the server has handled the requests sent so far, so the list is not read ahead
    // of them. The window manager may still act on them later.
    XSync(display_, False);
    return Property<WindowId>(display_, root_, Intern("_NET_CLIENT_LIST"), XA_WINDOW);
}

// Only the UTF-8 name is read: a window that sets just the older WM_NAME has an empty title here
// and is not found by FindByTitle. IcccmName reads the older one.
std::string Desktop::Title(WindowId window) {
    std::vector<char> bytes = Property<char>(display_, window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"));
    return std::string(bytes.begin(), bytes.end());
}

// The title must match exactly; with several alike, the first in the manager's list is taken.
std::optional<WindowId> Desktop::FindByTitle(const std::string& title) {
    for (WindowId w : ClientWindows()) {
        if (Title(w) == title) return w;
    }
    return std::nullopt;
}

std::optional<WindowId> Desktop::WaitForTitle(const std::string& title, std::chrono::milliseconds timeout) {
    return PollFor(timeout, [&] { return FindByTitle(title); });
}

std::optional<Rect> Desktop::ClientRect(WindowId window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    int x, y;
    Window child;
    // The attributes' own x and y are relative to the parent, which is often the manager's frame,
    // so the client's corner is translated to root coordinates, the ones Capture uses.
    if (!XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child)) return std::nullopt;
    return Rect{x, y, attributes.width, attributes.height};
}

std::optional<FrameExtents> Desktop::Extents(WindowId window) {
    std::vector<long> values = Property<long>(display_, window, Intern("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    // The window manager sets this property, so a window it has not framed yet has none.
    if (values.size() != 4) return std::nullopt;
    return FrameExtents{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                        static_cast<int>(values[3])};
}

// Viewable means that the window and its ancestors are mapped; it may still be covered by others.
bool Desktop::Viewable(WindowId window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

bool Desktop::Iconic(WindowId window) {
    Atom wmState = Intern("WM_STATE");
    // The property's type bears the same name as the property, hence the atom twice. Its first
    // item is the state; a window without the property counts as not iconic.
    std::vector<long> values = Property<long>(display_, window, wmState, wmState);
    return !values.empty() && values[0] == IconicState;
}

bool Desktop::HasState(WindowId window, const char* stateAtom) {
    Atom wanted = Intern(stateAtom);
    for (long a : Property<long>(display_, window, Intern("_NET_WM_STATE"), XA_ATOM)) {
        if (static_cast<Atom>(a) == wanted) return true;
    }
    return false;
}

std::optional<WindowId> Desktop::ActiveWindow() {
    std::vector<WindowId> values = Property<WindowId>(display_, root_, Intern("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    // The manager may write window 0 when none is active, which is treated like a missing
    // property.
    if (values.empty() || values[0] == 0) return std::nullopt;
    return values[0];
}

std::optional<std::string> Desktop::IcccmName(WindowId window, std::string* type) {
    // xprop decodes the text property as the tools of a UTF-8 desktop do.
    std::string output;
    if (RunTool({"env", "LC_ALL=C.UTF-8", "xprop", "-id", std::to_string(window), "WM_NAME"}, &output) != 0) {
        return std::nullopt;
    }
    const std::string head = "WM_NAME(";
    const std::string::size_type open = output.find(head);
    const std::string::size_type close = output.find(") = \"", open);
    const std::string::size_type end = output.rfind('"');
    // For WM_NAME(STRING) = "Pad", open is 0, close 14 and end 22: the type is the 6 characters
    // from 8, the name those from 19 up to 22. The last quote is sought from the back, so escaped
    // quotes within the name do not cut it short. An empty name has end equal to close + 5 and is
    // still a valid answer.
    if (open == std::string::npos || close == std::string::npos || end < close + 5) return std::nullopt;
    if (type != nullptr) *type = output.substr(open + head.size(), close - open - head.size());
    std::string name;
    for (std::string::size_type i = close + 5; i < end; ++i) {
        if (output[i] == '\\' && i + 1 < end) ++i;  // xprop's escapes of '"' and '\\'
        name += output[i];
    }
    return name;
}

std::vector<std::string> Desktop::AllowedActions(WindowId window) {
    std::vector<std::string> names;
    for (Atom atom : Property<Atom>(display_, window, Intern("_NET_WM_ALLOWED_ACTIONS"), XA_ATOM)) {
        char* name = XGetAtomName(display_, atom);
        // An atom unknown to the server raises an ignored error and comes back as null.
        if (name == nullptr) continue;
        names.push_back(name);
        XFree(name);
    }
    return names;
}

// Takes the property whatever its type; 8-bit data comes as one long a byte.
std::vector<long> Desktop::Property32(WindowId window, const char* name) {
    return Property<long>(display_, window, Intern(name), AnyPropertyType);
}

// 0 stands for no owner, whether the hint is missing or the window is gone.
WindowId Desktop::TransientFor(WindowId window) {
    Window owner = 0;
    if (!XGetTransientForHint(display_, window, &owner)) return 0;
    return owner;
}

Image Desktop::Capture(const Rect& area) {
    Image image;
    XWindowAttributes rootAttributes;
    XGetWindowAttributes(display_, root_, &rootAttributes);
    // XGetImage fails for an area reaching off the screen, so the area is cut to the root first.
    // The image can thus be smaller than asked and start elsewhere: x -10 with width 100 gives 90
    // columns, the first being screen column 0. An area wholly outside gives an empty image.
    int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
    int x1 = std::min(rootAttributes.width, area.x + area.width);
    int y1 = std::min(rootAttributes.height, area.y + area.height);
    if (x1 <= x0 || y1 <= y0) return image;
    XImage* shot = XGetImage(display_, root_, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                             AllPlanes, ZPixmap);
    if (shot == nullptr) return image;
    image.width = x1 - x0;
    image.height = y1 - y0;
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    // The usual 24-bit visual in 32-bit pixels is read straight from memory; the frame
    // stepper changes frames faster than XGetPixel could keep up with.
    const bool plain32 = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst && shot->red_mask == 0xFF0000 &&
                         shot->green_mask == 0x00FF00 && shot->blue_mask == 0x0000FF;
    for (int y = 0; y < image.height; ++y) {
        // Rows are packed in the result but may be padded in the X image, so each side finds its
        // row by its own stride.
        std::uint8_t* out = &image.rgb[static_cast<size_t>(y) * image.width * 3];
        const unsigned char* row =
            reinterpret_cast<const unsigned char*>(shot->data) + static_cast<size_t>(y) * shot->bytes_per_line;
        for (int x = 0; x < image.width; ++x, out += 3) {
            if (plain32) {
                // With the low byte first, a pixel lies in memory as blue, green, red and an
                // unused byte.
                out[0] = row[x * 4 + 2];
                out[1] = row[x * 4 + 1];
                out[2] = row[x * 4];
                continue;
            }
            // Other depths and byte orders, 16-bit screens for instance, go pixel by pixel through
            // the visual's masks.
            unsigned long pixel = XGetPixel(shot, x, y);
            out[0] = static_cast<std::uint8_t>(ChannelOf(pixel, shot->red_mask));
            out[1] = static_cast<std::uint8_t>(ChannelOf(pixel, shot->green_mask));
            out[2] = static_cast<std::uint8_t>(ChannelOf(pixel, shot->blue_mask));
        }
    }
    XDestroyImage(shot);
    return image;
}

Image Desktop::CaptureScreen() {
    XWindowAttributes rootAttributes;
    XGetWindowAttributes(display_, root_, &rootAttributes);
    return Capture(Rect{0, 0, rootAttributes.width, rootAttributes.height});
}

// The message names the window but is sent to the root with the substructure masks, where a window
// manager listens for such requests. The fifth data item stays 0. Without the flush the event
// could wait in Xlib's buffer until a later call.
void Desktop::SendNetMessage(WindowId window, const char* type, long l0, long l1, long l2, long l3) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
}

// Source indication 2: the request comes from a pager, i.e. straight from the user.
constexpr long kSourceUser = 2;
// The message's first item: 0 removes a state, 1 adds it and 2 toggles it, so adding leaves a
// maximised window as it is.
constexpr long kNetWmStateAdd = 1;

// A request only: the program may ask the user first or stay open. The time comes before the
// source here, the other way round than in _NET_ACTIVE_WINDOW.
void Desktop::Close(WindowId window) { SendNetMessage(window, "_NET_CLOSE_WINDOW", CurrentTime, kSourceUser, 0, 0); }

void Desktop::Activate(WindowId window) {
    // Mapping brings a minimised window back before it is asked to become active.
    XMapRaised(display_, window);
    SendNetMessage(window, "_NET_ACTIVE_WINDOW", kSourceUser, CurrentTime, 0, 0);
}

bool Desktop::WaitActive(WindowId window, std::chrono::milliseconds timeout) {
    return PollFor(timeout, [&] {
        std::optional<WindowId> active = ActiveWindow();
        return active && *active == window;
    });
}

void Desktop::Maximise(WindowId window) {
    // One message carries both directions, so the manager can change height and width in a single
    // step.
    SendNetMessage(window, "_NET_WM_STATE", kNetWmStateAdd, static_cast<long>(Intern("_NET_WM_STATE_MAXIMIZED_VERT")),
                   static_cast<long>(Intern("_NET_WM_STATE_MAXIMIZED_HORZ")), kSourceUser);
}

void Desktop::Minimise(WindowId window) {
    XIconifyWindow(display_, window, DefaultScreen(display_));
    XFlush(display_);
}

// Sizes are of the client area, without the frame. A window manager may grant another size, so
// ClientRect tells what came of it. A width or height of 0 is an X error, ignored like the others,
// and changes nothing.
void Desktop::Resize(WindowId window, int width, int height) {
    XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display_);
}

std::string Desktop::Describe() {
    std::ostringstream out;
    std::vector<WindowId> windows = ClientWindows();
    if (windows.empty()) out << "  (no managed windows)\n";
    for (WindowId w : windows) {
        // The stream keeps its number base, so it is set back to decimal before the sizes. A
        // window that vanishes meanwhile still gets its line, without a rectangle and as not
        // viewable.
        out << "  0x" << std::hex << w << std::dec << " \"" << Title(w) << "\"";
        if (std::optional<Rect> r = ClientRect(w)) {
            out << " client " << r->width << "x" << r->height << "+" << r->x << "+" << r->y;
        }
        if (std::optional<FrameExtents> e = Extents(w)) {
            out << " frame l" << e->left << " r" << e->right << " t" << e->top << " b" << e->bottom;
        }
        out << (Viewable(w) ? " viewable" : " not viewable") << (Iconic(w) ? " iconic" : "") << "\n";
    }
    return out.str();
}

}  // namespace e2e
