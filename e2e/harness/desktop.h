// The X desktop the programs run on, seen and handled the way a person would: the window
// manager's list of windows, their titles and frames, screenshots, and the window manager's
// own close, maximise, minimise and activate.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "image.h"

struct _XDisplay;

namespace e2e {

using WindowId = unsigned long;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool Connected() const { return display_ != nullptr; }
    struct _XDisplay* Connection() const {
        return display_;
    }

    // Top-level windows the window manager manages (_NET_CLIENT_LIST), oldest first.
    std::vector<WindowId> ClientWindows();
    // The UTF-8 title (_NET_WM_NAME); empty when the window has none.
    std::string Title(WindowId window);
    std::optional<WindowId> FindByTitle(const std::string& title);
    // Waits for a managed window with this title.
    std::optional<WindowId> WaitForTitle(const std::string& title, std::chrono::milliseconds timeout);

    // The client area in root coordinates; nothing when the window is gone.
    std::optional<Rect> ClientRect(WindowId window);
    std::optional<FrameExtents> Extents(WindowId window);
    bool Viewable(WindowId window);
    // ICCCM WM_STATE is IconicState.
    bool Iconic(WindowId window);
    bool HasState(WindowId window, const char* stateAtom);
    std::optional<WindowId> ActiveWindow();
    // WM_NAME as xprop reads it in a UTF-8 locale, and its type (STRING, COMPOUND_TEXT…);
    // nothing when the window has none.
    std::optional<std::string> IcccmName(WindowId window, std::string* type = nullptr);
    // What the window manager lets the user do to the window (_NET_WM_ALLOWED_ACTIONS), by
    // the atoms' names.
    std::vector<std::string> AllowedActions(WindowId window);
    // A property of 32-bit items of any type (_MOTIF_WM_HINTS…); empty when there is none.
    std::vector<long> Property32(WindowId window, const char* name);
    // WM_TRANSIENT_FOR: the window a dialog belongs to; 0 for none.
    WindowId TransientFor(WindowId window);

    // What is on the screen inside the rectangle (root coordinates).
    Image Capture(const Rect& area);
    Image CaptureScreen();

    // The window manager's close: the program gets WM_DELETE_WINDOW.
    void Close(WindowId window);
    void Activate(WindowId window);
    bool WaitActive(WindowId window, std::chrono::milliseconds timeout);
    void Maximise(WindowId window);
    void Minimise(WindowId window);
    // Asks for a new client size, as dragging the frame does.
    void Resize(WindowId window, int width, int height);

    // Every managed window with its title, geometry and state, one a line.
    std::string Describe();

private:
    void SendNetMessage(WindowId window, const char* type, long l0, long l1, long l2, long l3);
    unsigned long Intern(const char* name);

    struct _XDisplay* display_ = nullptr;
    WindowId root_ = 0;
};

void SleepFor(std::chrono::milliseconds time);

// Calls `probe` until it gives a value or the time runs out.
template <typename Probe>
auto PollFor(std::chrono::milliseconds timeout, Probe probe,
             std::chrono::milliseconds every = std::chrono::milliseconds(25)) -> decltype(probe()) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto value = probe();
        if (value || std::chrono::steady_clock::now() >= deadline) return value;
        SleepFor(every);
    }
}

}  // namespace e2e
