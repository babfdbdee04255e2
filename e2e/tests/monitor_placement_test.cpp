// framestepper's monitor (the video renderer's own window) beside "Pictorn 3" on a 1280×1024
// desktop: whatever the clip's size, it opens where it leaves "Pictorn 3" whole, smaller than
// the clip where the screen has no room for it beside, and still shows the clip in its shape.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "frame_watch.h"
#include "program_test.h"

// Last: its macros (None, Bool) would clash with gtest's names.
#include <X11/Xlib.h>

namespace e2e {
namespace {

struct MonitorCase {
    const char* name;
    int width, height;
};

// A clip that fits beside "Pictorn 3" as it is, and one that is larger than the screen's room.
const MonitorCase kMonitorCases[] = {
    {"SmallClip", 640, 360},
    {"FullHdClip", 1920, 1080},
};

// The window manager may take a moment after mapping to settle a window where it goes.
constexpr std::chrono::milliseconds kSettleTime = 10s;
// Rounding of the shape kept on the way down, in pixels of the shorter side.
constexpr int kShapeSlack = 2;

class MonitorPlacement : public ProgramTest, public ::testing::WithParamInterface<MonitorCase> {};

// The window's outer rectangle on the screen, frame and all.
std::optional<Rect> OuterRect(Desktop& desktop, WindowId window) {
    std::optional<Rect> client = desktop.ClientRect(window);
    std::optional<FrameExtents> frame = desktop.Extents(window);
    if (!client || !frame) return std::nullopt;
    return Rect{client->x - frame->left, client->y - frame->top, client->width + frame->left + frame->right,
                client->height + frame->top + frame->bottom};
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string Describe(const Rect& r) {
    std::ostringstream out;
    out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
    return out.str();
}

TEST_P(MonitorPlacement, OpensBesidePictorn3AndLeavesItWhole) {
    ClipLayout layout;
    layout.frames = 20;
    layout.width = GetParam().width;
    layout.height = GetParam().height;
    std::string clip = MakeClip("clip.avi", layout);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    std::optional<WindowId> main = desktop_.FindByTitle("Pictorn 3");
    ASSERT_TRUE(main.has_value());
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));

    std::optional<WindowId> monitor = PollFor(15s, [&]() -> std::optional<WindowId> {
        for (WindowId w : desktop_.ClientWindows()) {
            if (w != *main && desktop_.Viewable(w)) return w;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(monitor.has_value()) << "no monitor window beside \"Pictorn 3\": " << desktop_.Describe();
    ASSERT_TRUE(PollFor(5s, [&] { return FrameShownIn(desktop_, *monitor).has_value(); }))
        << "the monitor shows no frame of the clip; see " << SaveScreenshot("monitor");

    // Where both have come to rest: the same geometry seen twice, a while apart.
    std::optional<Rect> mainOuter, monitorOuter;
    PollFor(kSettleTime, [&] {
        std::optional<Rect> m = OuterRect(desktop_, *main), v = OuterRect(desktop_, *monitor);
        SleepFor(300ms);
        mainOuter = OuterRect(desktop_, *main);
        monitorOuter = OuterRect(desktop_, *monitor);
        return m && v && mainOuter && monitorOuter && Describe(*m) == Describe(*mainOuter) &&
               Describe(*v) == Describe(*monitorOuter);
    });
    ASSERT_TRUE(mainOuter && monitorOuter) << "no geometry or _NET_FRAME_EXTENTS: " << desktop_.Describe();
    std::cout << "\"Pictorn 3\" " << Describe(*mainOuter) << ", monitor " << Describe(*monitorOuter) << "\n";

    // The screen (1280×1024, no panels) has room beside "Pictorn 3" for a window of some size:
    // it must not be covered at all, nor its title bar.
    EXPECT_FALSE(Overlap(*mainOuter, *monitorOuter))
        << "the monitor " << Describe(*monitorOuter) << " covers \"Pictorn 3\" " << Describe(*mainOuter) << "; see "
        << SaveScreenshot("covered");
    Display* display = desktop_.Connection();
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    EXPECT_TRUE(monitorOuter->x >= 0 && monitorOuter->y >= 0 && monitorOuter->x + monitorOuter->width <= screenWidth &&
                monitorOuter->y + monitorOuter->height <= screenHeight)
        << "the monitor " << Describe(*monitorOuter) << " leaves the screen";

    // Smaller where it must be, in the clip's shape: the pictures are scaled to it anyway.
    std::optional<Rect> shown = desktop_.ClientRect(*monitor);
    ASSERT_TRUE(shown.has_value());
    EXPECT_LE(shown->width, layout.width);
    EXPECT_LE(shown->height, layout.height);
    const long crossed =
        static_cast<long>(shown->width) * layout.height - static_cast<long>(shown->height) * layout.width;
    EXPECT_LE(std::labs(crossed), static_cast<long>(kShapeSlack) * std::max(layout.width, layout.height))
        << "the monitor's client area " << shown->width << "x" << shown->height << " is not in the clip's shape";
    EXPECT_TRUE(PollFor(5s, [&] { return FrameShownIn(desktop_, *monitor).has_value(); }))
        << "the monitor shows no frame of the clip at its size; see " << SaveScreenshot("shown");

    desktop_.Close(*main);
    ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Clips, MonitorPlacement, ::testing::ValuesIn(kMonitorCases),
                         [](const ::testing::TestParamInfo<MonitorCase>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
