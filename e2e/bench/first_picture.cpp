#include <algorithm>

#include "bench.h"

namespace e2e::bench {

namespace {

// Often enough that the time is known to a few milliseconds; a read of the small code block
// costs the X server far less than that.
constexpr std::chrono::milliseconds kReadEvery{2};

}  // namespace

std::optional<Rect> NewWindowFinder::ClientArea() {
    if (!window_) {
        for (WindowId w : desktop_.ClientWindows()) {
            if (std::find(before_.begin(), before_.end(), w) == before_.end() && desktop_.Viewable(w)) {
                window_ = w;
                break;
            }
        }
        if (!window_) return std::nullopt;
    }
    // The window manager may still move it: its place is read every time.
    return desktop_.ClientRect(*window_);
}

std::optional<Clock::time_point> WaitForFirstPicture(Desktop& desktop,
                                                     const std::function<std::optional<Rect>()>& find_video,
                                                     std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (std::optional<Rect> video = find_video()) {
            const auto before = Clock::now();
            std::optional<int> frame = ReadBenchFrame(desktop, *video);
            const auto after = Clock::now();
            if (frame) return before + (after - before) / 2;
        }
        SleepFor(kReadEvery);
    }
    return std::nullopt;
}

}  // namespace e2e::bench
