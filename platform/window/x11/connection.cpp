// What every connection needs: atoms, error handlers that never end the process, and
// waiting a moment for the window manager's answers.
#include <poll.h>

#include <chrono>
#include <map>

#include "log.h"
#include "user/window_internal.h"
#include "window.h"

namespace platform::window {

namespace {
// Carries the exchanges with the X server and the window manager that need an answer or may fail.
// X errors can arrive well after the requests that caused them, so an ErrorTrap registers itself
// in t_trap to count them for its thread; without a trap they are logged. Atoms are looked up once
// for each display and shared by threads. RequestFrameExtents and ReparentX ask the manager for
// something, look again between short waits in WaitForEvent, and go on without an answer after
// about half a second.
thread_local ErrorTrap* t_trap = nullptr;
}

int TrapError(const XErrorEvent* error) {
    ++t_trap->errors_;
    t_trap->last_code_ = error->error_code;
    return 0;
}

namespace {

int OnXError(Display* display, XErrorEvent* error) {
    if (t_trap) return TrapError(error);
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    platform::log::Write(kLogTag, platform::log::Level::kError, "X error %s (request %d.%d, resource 0x%lx)", text,
                         error->request_code, error->minor_code, error->resourceid);
    return 0;
}

}  // namespace

void InstallOurErrorHandler() {
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnIOError);
}
void InstallXErrorHandler() { InstallOurErrorHandler(); }

// Traps nest: each remembers the one it covers and puts it back, so they must end in reverse order
// on the thread that made them. Only the innermost counts an error.
ErrorTrap::ErrorTrap() : previous_(t_trap) { t_trap = this; }
// Does not sync: an error still on its way goes to the outer trap or the log, unless Failed was
// called first.
ErrorTrap::~ErrorTrap() { t_trap = previous_; }

// The sync waits until the server has handled the earlier requests, so their errors are counted
// before the test.
bool ErrorTrap::Failed(Display* display) {
    XSync(display, False);
    return errors_ > 0;
}

const Atoms& AtomsOf(Display* display) {
    static std::mutex mutex;
    // Map elements stay put when others are added, so the references handed out remain valid after
    // unlocking.
    static auto* known = new std::map<Display*, Atoms>();
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known->find(display);
    if (it != known->end()) return it->second;
    const char* names[] = {"WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "WM_STATE",
                           "WM_NAME",
                           "_NET_WM_NAME",
                           "UTF8_STRING",
                           "_NET_WM_PID",
                           "_NET_FRAME_EXTENTS",
                           "_NET_REQUEST_FRAME_EXTENTS",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_MAXIMIZED_VERT",
                           "_NET_WM_STATE_MAXIMIZED_HORZ",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_SUPPORTING_WM_CHECK",
                           "WM_CHANGE_STATE"};
    constexpr int kCount = sizeof names / sizeof names[0];
    Atom values[kCount];
    XInternAtoms(display, const_cast<char**>(names), kCount, False, values);
    // Filled by position: a new name needs the same place in the list as its field has in Atoms,
    // and its value added here.
    Atoms atoms{values[0], values[1], values[2],  values[3],  values[4],  values[5],  values[6], values[7],
                values[8], values[9], values[10], values[11], values[12], values[13], values[14]};
    // Atoms belong to the server, so a display reopened at the same address keeps them.
    return (*known)[display] = atoms;
}

bool WindowManagerRunning(Display* display) {
    const Atoms& atoms = AtomsOf(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool running = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), atoms.net_supporting_wm_check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32) {
        running = *reinterpret_cast<unsigned long*>(data) != 0;
    }
    if (data) XFree(data);
    return running;
}

// Takes the first event the predicate accepts out of the queue; the others stay there for later
// reading. A wait of 0 still checks the queue once.
bool WaitForEvent(Display* display, int milliseconds, Bool (*predicate)(Display*, XEvent*, XPointer), XPointer arg,
                  XEvent* event) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    XFlush(display);
    for (;;) {
        if (XCheckIfEvent(display, event, predicate, arg)) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Less than a whole millisecond left rounds down to 0 and ends the wait, so poll never
        // gets a negative time, which would block without limit.
        if (left.count() <= 0) return false;
        pollfd watch{ConnectionNumber(display), POLLIN, 0};
        poll(&watch, 1, static_cast<int>(left.count()));
        XEventsQueued(display, QueuedAfterReading);
    }
}

// Anything but four 32-bit items leaves the frame at its defaults and `present` false, which tells
// a missing answer from a frame of zero widths. `present` may be null.
FrameExtents ReadFrameExtents(Display* display, ::Window xid, bool* present) {
    FrameExtents frame;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (present) *present = false;
    if (XGetWindowProperty(display, xid, AtomsOf(display).net_frame_extents, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 4 && format == 32) {
        // Xlib hands back 32-bit items as longs, which take 8 bytes each on 64-bit Linux.
        auto* values = reinterpret_cast<unsigned long*>(data);
        frame.left = static_cast<int>(values[0]);
        frame.right = static_cast<int>(values[1]);
        frame.top = static_cast<int>(values[2]);
        frame.bottom = static_cast<int>(values[3]);
        if (present) *present = true;
    }
    if (data) XFree(data);
    return frame;
}

namespace {

struct PropertyWanted {
    ::Window xid;
    Atom atom;
};

// Matches a deletion as well as a new value, so a hit only means that the property is worth
// reading again.
Bool IsPropertyChange(Display*, XEvent* event, XPointer arg) {
    auto* wanted = reinterpret_cast<PropertyWanted*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == wanted->xid &&
           event->xproperty.atom == wanted->atom;
}

}  // namespace

FrameExtents RequestFrameExtents(Display* display, ::Window xid) {
    if (!WindowManagerRunning(display)) return FrameExtents{};
    const Atoms& atoms = AtomsOf(display);
    // An old answer (from an earlier time as a top-level window) must not pass for the new one.
    XDeleteProperty(display, xid, atoms.net_frame_extents);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = xid;
    request.xclient.message_type = atoms.net_request_frame_extents;
    request.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
    PropertyWanted wanted{xid, atoms.net_frame_extents};
    // The window's own connection hears of the answer; another thread's only finds it by
    // looking, so look between short waits. A manager that never answers: no frame we know of.
    for (int slice = 0; slice < 50; ++slice) {
        XEvent answer;
        // The result is not needed, as the property is read after each wait either way. 50 waits
        // of 10 ms give up after about 500 ms; a matching event ends its wait sooner.
        WaitForEvent(display, 10, IsPropertyChange, reinterpret_cast<XPointer>(&wanted), &answer);
        bool present = false;
        FrameExtents frame = ReadFrameExtents(display, xid, &present);
        if (present) return frame;
    }
    return FrameExtents{};
}

namespace {

struct ParentWanted {
    ::Window xid;
};

Bool IsReparentToRoot(Display* display, XEvent* event, XPointer arg) {
    auto* wanted = reinterpret_cast<ParentWanted*>(arg);
    return event->type == ReparentNotify && event->xreparent.window == wanted->xid &&
           event->xreparent.parent == DefaultRootWindow(display);
}

::Window ParentOf(Display* display, ::Window xid) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    // The window may already be gone. XQueryTree waits for its reply, so the error reaches this
    // trap before it ends, and the result is 0.
    ErrorTrap trap;
    if (!XQueryTree(display, xid, &root, &parent, &children, &count)) parent = 0;
    if (children) XFree(children);
    return parent;
}

}  // namespace

void ReparentX(Display* display, ::Window xid, ::Window new_parent, int x, int y) {
    ::Window root = DefaultRootWindow(display);
    if (!new_parent) new_parent = root;
    ErrorTrap trap;
    XUnmapWindow(display, xid);
    ::Window parent = ParentOf(display, xid);
    bool in_our_window = false;
    {
        // A parent with a record is one of our own windows, so there is no manager's frame to
        // leave. The lock covers only the lookup, not the waits below.
        std::lock_guard<std::mutex> lock(RecordsMutex());
        in_our_window = FindRecordByXidLocked(parent) != nullptr;
    }
    if (parent && parent != root && !in_our_window && WindowManagerRunning(display)) {
        // A managed window sits in its manager's frame: withdraw it and let the manager hand
        // it back before taking it, or the manager's late reparent would undo ours.
        XWithdrawWindow(display, xid, DefaultScreen(display));
        XSync(display, False);
        // Asks the server for the real parent before each wait, up to 50 times. If the manager
        // never hands the window back, the reparenting below goes ahead all the same.
        for (int i = 0; i < 50 && ParentOf(display, xid) != root; ++i) {
            ParentWanted wanted{xid};
            XEvent event;
            // Only a peek: our own connection may not hear of it when the window is another's.
            if (!WaitForEvent(display, 10, IsReparentToRoot, reinterpret_cast<XPointer>(&wanted), &event)) continue;
        }
    }
    XReparentWindow(display, xid, new_parent, x, y);
    // Called for its sync: errors from the requests above arrive while the trap is still in place,
    // instead of reaching the log.
    trap.Failed(display);
}

}  // namespace platform::window
