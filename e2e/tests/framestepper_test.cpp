// framestepper as a person uses it: its window "Pictorn 3", the clip picked in the dialog,
// every frame in turn stretched over the window as fast as they come, the first again after
// the last, and the window closed.
#include <iostream>
#include <set>

#include "frame_watch.h"
#include "program_test.h"

namespace e2e {
namespace {

class FrameStepper : public ProgramTest {};

bool Overlap(const Rect& a, const Rect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST_F(FrameStepper, StepsThroughEveryFrameAndStartsAgainAfterTheLast)
{
    // Ten frames a second: twenty seconds of playing time that stepping must not wait for.
    ClipSpec layout;
    layout.frames = 200;
    layout.framesPerSecond = 10;
    std::string clip = MakeClip("clip.avi", layout);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    std::optional<WindowId> main = desktop_.FindByTitle("Pictorn 3");
    ASSERT_TRUE(main.has_value());
    std::optional<Rect> client = desktop_.ClientRect(*main);
    std::optional<FrameExtents> frame = desktop_.Extents(*main);
    ASSERT_TRUE(client && frame) << "no geometry or _NET_FRAME_EXTENTS for \"Pictorn 3\"";
    EXPECT_EQ(client->width + frame->left + frame->right, 640);
    EXPECT_EQ(client->height + frame->top + frame->bottom, 480);

    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));
    desktop_.Activate(*main);
    bool filled = PollFor(10s, [&] { return VideoFillsClientArea(desktop_, *main); }, 50ms);
    ASSERT_TRUE(filled) << "\"Pictorn 3\" does not show the frames stretched over its client area";

    // Round and round, every frame in its turn, in far less time than the clip takes to play.
    FrameHistory history = WatchFrames(desktop_, *main, 15s, [](const FrameHistory& h) { return h.Restarts().size() >= 10; },
                                       0ms);
    EXPECT_EQ(CheckSteppingForward(history, layout.frames, 10), "");
    std::set<int> distinct(history.frames.begin(), history.frames.end());
    std::cout << "stepping: " << history.Restarts().size() << " rounds of " << layout.frames << " frames, "
              << history.samples << " screenshots, " << distinct.size() << " different frames seen\n";

    // Stretched at any size: a wide flat window shows the whole frame just the same.
    desktop_.Resize(*main, 900, 250);
    PollFor(3s, [&] {
        std::optional<Rect> r = desktop_.ClientRect(*main);
        return r && r->width == 900 && r->height == 250;
    });
    EXPECT_TRUE(PollFor(5s, [&] { return VideoFillsClientArea(desktop_, *main); }, 50ms))
        << "after resizing the frames do not fill the client area; see " << SaveScreenshot("resize");

    // The platform's video renderer keeps a window of its own beside the main window.
    std::optional<WindowId> renderer;
    for (WindowId w : desktop_.ClientWindows()) {
        if (w != *main) renderer = w;
    }
    ASSERT_TRUE(renderer.has_value()) << "no renderer window beside \"Pictorn 3\"";
    EXPECT_TRUE(desktop_.Viewable(*renderer));
    std::optional<Rect> rendererArea = desktop_.ClientRect(*renderer);
    std::optional<Rect> mainArea = desktop_.ClientRect(*main);
    ASSERT_TRUE(rendererArea && mainArea);
    EXPECT_FALSE(Overlap(*rendererArea, *mainArea)) << "the renderer's window covers \"Pictorn 3\"";
    bool rendererShowsFrames = PollFor(5s, [&] { return FrameShownIn(desktop_, *renderer).has_value(); });
    EXPECT_TRUE(rendererShowsFrames) << "the renderer's window shows no frame of the clip";

    desktop_.Close(*main);
    ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
