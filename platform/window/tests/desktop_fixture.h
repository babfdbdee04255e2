// What the window tests share: a window class whose procedure records what it gets, a
// connection of the test's own for reading back what the server shows, and pumping.
#pragma once

// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "close_button.h"
#include "platform_api.h"
#include "window.h"

namespace window_test {

// Windows made by the fixture send their messages to one process-wide recorder, which stores each
// message and then offers it to the test's handler before default processing. Tests act through
// the platform's calls, pump so that the calling thread's messages are served, and then check the
// recorder or ask the X server through the separate probe connection. A mutex guards the
// recorder's state because window procedures may run on several threads. Setup and teardown both
// clear it, so messages and handlers do not pass from one test to the next.
struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// Messages of the recording class, and an optional handler ahead of DefWindowProcA.
class Recorder {
public:
    static Recorder& Get() {
        static Recorder recorder;
        return recorder;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
        handler_ = nullptr;
    }
    void SetHandler(std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler) {
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = std::move(handler);
    }
    // Returns a copy, so a test can walk the list while other threads go on recording.
    std::vector<Seen> All() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    // Keeps the order of arrival and repeats. A null `hwnd` matches every window and an empty
    // `only` every message.
    std::vector<UINT> Messages(HWND hwnd, std::vector<UINT> only = {}) {
        std::vector<UINT> out;
        for (auto& s : All()) {
            if (hwnd && s.hwnd != hwnd) continue;
            bool keep = only.empty();
            for (UINT m : only) keep |= m == s.message;
            if (keep) out.push_back(s.message);
        }
        return out;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto& self = Get();
        std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler;
        {
            std::lock_guard<std::mutex> lock(self.mutex_);
            self.seen_.push_back({hwnd, message, wparam, lparam});
            // The handler is copied and called after the lock is released: it may send messages
            // that come back into this procedure, or read the recorder, and the mutex is not
            // recursive.
            handler = self.handler_;
        }
        LRESULT result = 0;
        // A handler that returns true ends the message with its own result; false passes it on to
        // DefWindowProcA. Either way it is already recorded.
        if (handler && handler(hwnd, message, wparam, lparam, &result)) return result;
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler_;
};

inline const char* kClassName = "PlatformWindowTest";

// Every test starts with a clean recorder and the recording class registered.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under tools/with-desktop (install xvfb)";
        probe_ = XOpenDisplay(nullptr);
        ASSERT_NE(probe_, nullptr) << "no X display: run under tools/with-desktop";
        Recorder::Get().Clear();
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = Recorder::Proc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = kClassName;
        // The class outlives a single test, so later tests in the same process find it registered;
        // any other error fails the setup.
        if (!RegisterClassA(&wc)) {
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
        }
    }
    // Windows go first, while the test's handler is still in place for their destruction messages;
    // the pump serves what is left, and only then is the recorder cleared. IsWindow skips windows
    // the test, or a parent's destruction, has already removed.
    void TearDown() override {
        for (HWND hwnd : made_)
            if (IsWindow(hwnd)) DestroyWindow(hwnd);
        Pump(50);
        Recorder::Get().Clear();
        if (probe_) XCloseDisplay(probe_);
    }

    HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, const char* title = "test") {
        HWND hwnd = CreateWindowExA(0, kClassName, title, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        if (hwnd) made_.push_back(hwnd);
        return hwnd;
    }

    // Serves the thread's windows for about `ms` milliseconds.
    static void Pump(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Pumps at least once, even for 0 ms.
        do {
            platform::window::PumpPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
    }
    // Pumps until `done` holds or two seconds pass.
    static bool PumpUntil(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            platform::window::PumpPendingMessages();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last check, since the condition may have come true during the final sleep.
        return done();
    }

    // Tells whether a window manager has announced itself by the _NET_SUPPORTING_WM_CHECK property
    // on the root window. A missing property still returns Success, hence the test for exactly one
    // item.
    bool ManagerRunning() {
        Atom check = XInternAtom(probe_, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        bool running = XGetWindowProperty(probe_, DefaultRootWindow(probe_), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       data && count == 1;
        if (data) XFree(data);
        return running;
    }

    ::Window ParentXid(::Window xid) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(probe_, xid, &root, &parent, &children, &count);
        if (children) XFree(children);
        return parent;
    }

    Display* probe_ = nullptr;
    std::vector<HWND> made_;
};

}  // namespace window_test
