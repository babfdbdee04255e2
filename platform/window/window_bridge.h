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

// Descriptors that become readable when the calling thread has window work to do: its X
// connection and the wake-up of its message queue. Opens the thread's connection if needed.
std::vector<int> ThreadWakeDescriptors();

// Serves everything pending for the calling thread without blocking: X events, sent and
// posted messages and paints go to their window procedures. A quit message stays queued
// for GetMessageA. For event loops other than GetMessageA's (the dialogs' GTK loop).
void PumpPendingMessages();

// The X window id behind a window, 0 when the handle is not a window.
unsigned long NativeWindowOf(HWND hwnd);

// Copies 32-bit BGRX pixels (`stride` bytes a row, top row first) to the window's client
// area at 0,0 and pushes them to the server (MIT-SHM where the server has it). May be
// called from any thread. False when the window is gone.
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
