// What the window module offers the rest of the platform beyond the user32 and gdi32
// functions: the X side of windows, serving a thread's queue from another event loop
// (the dialogs), and putting pixels on a window fast (the video renderer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform_api.h"

namespace platform::window {

// The X display the platform talks to (DISPLAY); false when none can be opened.
bool DisplayAvailable();
// True when the process found no X display to open at all (not one lost later on). The user
// has been told so on stderr by then, in one line that says what DISPLAY held.
bool DisplayMissing();

// The program's executable name, as the user started it.
std::string ProgramName();
// The WM_CLASS every window of the process carries, GTK's dialogs included: the executable
// name and the same with its first letter in upper case.
struct ProgramClass {
    std::string name;
    std::string class_name;
};
ProgramClass ProgramWindowClass();

// The system's default application icon, which windows of a class without an icon of their
// own show (the dialogs' too): square pictures of `size` pixels, ARGB not premultiplied, rows
// top first.
struct IconPicture {
    int size;
    std::vector<std::uint32_t> argb;
};
const std::vector<IconPicture>& DefaultIcons();

// Descriptors that become readable when the calling thread has window work to do: its X
// connection and the wake-up of its message queue. Opens the thread's connection if needed.
std::vector<int> ThreadWakeDescriptors();

// Serves everything pending for the calling thread without blocking: X events, sent and
// posted messages and paints go to their window procedures. A quit message stays queued
// for GetMessageA. For event loops other than GetMessageA's (the dialogs' GTK loop).
void PumpPendingMessages();

// The X window id behind a window, 0 when the handle is not a window.
unsigned long NativeWindowOf(HWND hwnd);

// The client area's size in the X window's own pixels: GetClientRect's at the desktop's scale
// (GDK_SCALE or the desktop's Xft.dpi), where a picture drawn at this size is sharp. Any
// thread. False when the window is gone.
bool ClientPixelSize(HWND hwnd, int* width, int* height);

// Copies 32-bit BGRX pixels (`stride` bytes a row, top row first; 0 gives every row the
// first one's) to the window's client area at 0,0 in its X pixels (ClientPixelSize) and
// pushes them to the server (MIT-SHM where the server has it). May be called from any
// thread. False when the window is gone.
bool PresentPixels(HWND hwnd, const std::uint8_t* bgrx, int width, int height, int stride);

// What the calling thread presented last (into whichever window), as it still lies in the
// memory PresentPixels copied it to: for showing it again, or scaled, without keeping a
// copy of its own. Valid until the thread's next PresentPixels, which may be given these
// very pixels. False when the thread has presented nothing.
bool PresentedPixels(const std::uint8_t** bgrx, int* width, int* height, int* stride);

// The size of the part of the screen that windows may take, panels left out (the first
// desktop's: desktops share their panels). False when there is no display.
bool ScreenWorkArea(int* width, int* height);

// The outer rectangles (frames included, screen coordinates) of the process's own visible
// top-level windows, `except` left out: what a new window should open beside.
std::vector<RECT> OwnTopLevelFrames(HWND except = nullptr);

// Placing a top-level window that opens beside others of the process (the video renderer's
// monitor beside the program's window), in screen coordinates from the work area's 0,0.
struct PlacementRequest {
    SIZE client{0, 0};    // the client area it asks for
    SIZE frame{0, 0};     // what its frame adds to that, both ways
    LONG caption = 0;     // the frame's top, title bar included: of each window beside, that stays reachable
    SIZE room{0, 0};      // the work area (0 where not known)
    LONG least_side = 0;  // it is made no smaller than a client area this long on its longer side
};
struct Placement {
    RECT frame{0, 0, 0, 0};  // where it goes, frame and all
    SIZE client{0, 0};       // its client area there: the one asked for, or smaller in its shape
};
// Beside the windows `taken` (outer frames): right of one, below, left of or above it, at the
// size asked where that covers none of them, else at the largest size in its shape that does;
// where even the least size covers some, the place that covers no title bar and least of them.
Placement PlaceBeside(const std::vector<RECT>& taken, const PlacementRequest& request);
// `size` made to fit `room`, keeping its shape; unchanged where it fits or the room is unknown.
SIZE FitInside(SIZE size, SIZE room);
// Gives the top-level `hwnd` a client area of `width` x `height`, smaller in that shape where
// the work area has less room; its outer size and the room (0 where not known) come back.
// False when its frame cannot be read.
bool SizeClientInWorkArea(HWND hwnd, int width, int height, SIZE* outer, SIZE* room);
// Where the top-level `hwnd`, not shown yet, should go beside the process's other visible
// top-level windows with a client area of `width` x `height` at most. False when there are
// none (the window manager places it) or its frame cannot be read.
bool PlaceBesideOwnWindows(HWND hwnd, int width, int height, Placement* place);

// SetWindowPos with the client area's size in place of the outer one. At a desktop scale the
// manager's frame is not scaled, so an outer size may leave the client a pixel short of its
// size at the scale: a window that shows pictures at their size asks this way.
bool SetClientAreaPos(HWND hwnd, int x, int y, int width, int height, UINT flags);

// Shows `utf8` as the window's title, characters code page 932 cannot spell included (a
// file's name on the platform's own windows); GetWindowTextA gives the code page's form, with
// '?' for those characters. On the window's own thread. False when the window is gone.
bool SetWindowTitleUtf8(HWND hwnd, const std::string& utf8);

// Asks the window manager to leave the focus where it is when the top-level window is first
// shown: for a window that opens beside the one the user works in.
void KeepFocusOnFirstShow(HWND hwnd);

// Puts the module's X error handler in place (it logs and carries on). GTK installs a
// process-wide handler of its own that exits; the dialogs call this once GTK has started.
void InstallXErrorHandler();

}  // namespace platform::window
