// Waiting in the tests of the platform's windows: the thread's own windows are served
// meanwhile, as its message loop would serve them, so that what the test waits for can happen.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "window.h"

namespace platform::media {

inline bool WaitServingWindows(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        platform::window::PumpPendingMessages();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

}  // namespace platform::media
