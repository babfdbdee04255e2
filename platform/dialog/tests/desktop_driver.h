// Drives the test desktop as a person would: finds windows by their title, focuses them,
// types with xdotool (XTest), closes them as a window manager does, and takes pictures.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace dialog_tests {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> gray;  // one byte a pixel, rows top first
    std::uint8_t At(int x, int y) const { return gray[static_cast<std::size_t>(y) * width + x]; }
};

class DesktopDriver {
public:
    DesktopDriver();
    ~DesktopDriver();
    DesktopDriver(const DesktopDriver&) = delete;
    DesktopDriver& operator=(const DesktopDriver&) = delete;

    bool HasWindowManager();

    // Viewable top-level client windows whose title (UTF-8) is exactly `title`.
    std::vector<Window> WindowsTitled(const std::string& title);
    // Waits until `count` such windows are there; the newest last. Empty on time-out.
    std::vector<Window> WaitForWindows(const std::string& title, std::size_t count,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(15));
    bool WaitUntilGone(Window window, std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // Keyboard focus the way the desktop gives it: activation through the window manager
    // when there is one, the X server's focus otherwise. Waits until the window has it.
    void Focus(Window window);
    void Keys(const std::string& keys);       // xdotool key syntax: "ctrl+l", "Return"
    void Type(const std::string& utf8_text);  // literal text, any characters
    void Click(int x, int y);
    void DoubleClick(int x, int y);

    // What a window manager does when the user closes a window: WM_DELETE_WINDOW.
    void RequestClose(Window window);

    Window TransientFor(Window window);
    bool RootPosition(Window window, int* x, int* y, int* width, int* height);
    Picture Grab(Window window);

    Display* XDisplay() const { return display_; }

private:
    void Xdotool(const std::vector<std::string>& arguments);
    // Pings `window`'s client (_NET_WM_PING) and waits for its answer: the client has then
    // read every event the server sent it before the ping. False when none came in time.
    bool Ping(Window window, std::chrono::milliseconds timeout);
    std::string Title(Window window);
    void Collect(Window parent, const std::string& title, std::vector<Window>* found);

    Display* display_ = nullptr;
    Window focused_ = 0;  // the window Focus gave the keyboard to last
};

// Polls until the condition holds; false when it did not within the time.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Fails the test with what to install when a tool the tests drive the desktop with is missing.
void RequireTool(const char* tool, const char* package);

}  // namespace dialog_tests
