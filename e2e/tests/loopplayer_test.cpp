// loopplayer as a person uses it: pick the clip in the dialog, watch it play over and over in
// the renderer's own window, close that window.
#include "frame_watch.h"
#include "program_test.h"

namespace e2e {
namespace {

class LoopPlayer : public ProgramTest {};

TEST_F(LoopPlayer, PlaysTheChosenClipOverAndOverUntilItsWindowIsClosed)
{
    ClipSpec spec;  // 20 frames at 10 per second: two seconds a round
    std::string clip = MakeClip("clip.avi", spec);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));

    // loopplayer has no window of its own: the only one now is the video renderer's.
    std::optional<WindowId> video = PollFor(10s, [&]() -> std::optional<WindowId> {
        for (WindowId w : desktop_.ClientWindows()) {
            if (desktop_.Viewable(w) && FrameShownIn(desktop_, w)) return w;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(video.has_value()) << "no window shows the clip's frames";
    EXPECT_EQ(desktop_.ClientWindows().size(), 1u) << "loopplayer should show the renderer's window alone";
    desktop_.Activate(*video);

    FrameHistory history = WatchFrames(desktop_, *video, 12s, [](const FrameHistory& h) { return h.Restarts().size() >= 2; });
    EXPECT_EQ(CheckLooping(history, spec.frames, 2), "");

    desktop_.Close(*video);
    ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
