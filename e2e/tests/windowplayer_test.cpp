// windowplayer as a person uses it: its window "Pictorn 2", the clip picked in the dialog,
// the video filling the window through resizing, maximising and minimising, looping, and the
// window closed.
#include "frame_watch.h"
#include "program_test.h"

namespace e2e {
namespace {

class WindowPlayer : public ProgramTest {
protected:
    // Waits until the client area has the size and the video fills it again.
    void ExpectVideoFills(WindowId window, const char* after) {
        bool filled = PollFor(
            5s, [&] { return VideoFillsClientArea(desktop_, window); }, 50ms);
        EXPECT_TRUE(filled) << "after " << after << " the video does not fill the client area; see "
                            << SaveScreenshot(after);
    }

    // Frames keep changing: the video plays on.
    void ExpectPlaying(WindowId window, const char* after) {
        FrameHistory history =
            WatchFrames(desktop_, window, 3s, [](const FrameHistory& h) { return h.frames.size() >= 3; });
        EXPECT_GE(history.frames.size(), 3u) << "after " << after << " the video does not play: " << history.Describe();
    }
};

TEST_F(WindowPlayer, PlaysInsideItsWindowAtEverySizeAndLoops) {
    ClipLayout layout;
    std::string clip = MakeClip("clip.avi", layout);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    std::optional<WindowId> main = desktop_.FindByTitle("Pictorn 2");
    ASSERT_TRUE(main.has_value());

    // 640 x 480 from the outer edge of the frame, as the window was asked for.
    std::optional<Rect> client = desktop_.ClientRect(*main);
    std::optional<FrameExtents> frame = desktop_.Extents(*main);
    ASSERT_TRUE(client && frame) << "no geometry or _NET_FRAME_EXTENTS for \"Pictorn 2\"";
    EXPECT_EQ(client->width + frame->left + frame->right, 640);
    EXPECT_EQ(client->height + frame->top + frame->bottom, 480);

    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));
    desktop_.Activate(*main);
    ExpectVideoFills(*main, "start");
    EXPECT_TRUE(PollFor(5s, [&] { return SoundStreamPlaying(); })) << "no sound stream reaches the sound server";
    // The video is in the main window, not in a window of its own.
    EXPECT_EQ(desktop_.ClientWindows().size(), 1u) << desktop_.Describe();

    FrameHistory history =
        WatchFrames(desktop_, *main, 12s, [](const FrameHistory& h) { return h.Restarts().size() >= 2; });
    EXPECT_EQ(CheckLooping(history, layout.frames, 2), "");

    desktop_.Resize(*main, 900, 300);
    PollFor(3s, [&] {
        std::optional<Rect> r = desktop_.ClientRect(*main);
        return r && r->width == 900 && r->height == 300;
    });
    ExpectVideoFills(*main, "resize");

    desktop_.Maximise(*main);
    bool maximised = PollFor(3s, [&] {
        std::optional<Rect> r = desktop_.ClientRect(*main);
        return r && r->width > 900 && r->height > 480;
    });
    EXPECT_TRUE(maximised) << "the window did not maximise";
    ExpectVideoFills(*main, "maximise");

    desktop_.Minimise(*main);
    EXPECT_TRUE(PollFor(3s, [&] { return desktop_.Iconic(*main); })) << "the window did not minimise";
    SleepFor(500ms);
    ASSERT_TRUE(program_.Running()) << "windowplayer ended while minimised: " << program_.Describe();
    desktop_.Activate(*main);
    EXPECT_TRUE(PollFor(3s, [&] { return desktop_.Viewable(*main) && !desktop_.Iconic(*main); }))
        << "the window did not come back";
    ExpectVideoFills(*main, "restore");
    ExpectPlaying(*main, "restore");

    desktop_.Close(*main);
    ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
