// loopplayer as a person uses it: pick the clip in the dialog, watch it play over and over in
// the renderer's own window, close that window.
#include <cstdlib>

#include "frame_watch.h"
#include "program_test.h"

namespace e2e {
namespace {

// loopplayer has no window of its own: the renderer's, which shows the clip, is the only one.
class LoopPlayer : public ProgramTest {};

TEST_F(LoopPlayer, PlaysTheChosenClipOverAndOverUntilItsWindowIsClosed) {
    ClipLayout layout;  // 20 frames at 10 per second: two seconds a round
    std::string clip = MakeClip("clip.avi", layout);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));

    std::optional<WindowId> video = WaitForVideoWindow("", 10s);
    ASSERT_TRUE(video.has_value()) << "no window shows the clip's frames";
    EXPECT_EQ(desktop_.ClientWindows().size(), 1u) << "loopplayer should show the renderer's window alone";
    desktop_.Activate(*video);
    EXPECT_TRUE(PollFor(5s, [&] { return SoundStreamPlaying(); })) << "no sound stream reaches the sound server";

    FrameHistory history =
        WatchFrames(desktop_, *video, 12s, [](const FrameHistory& h) { return h.Restarts().size() >= 2; });
    EXPECT_EQ(CheckLooping(history, layout.frames, 2), "");

    desktop_.Close(*video);
    ExpectCleanExit();
}

// With no sound server to answer, the clip plays all the same, picture only, and loops.
TEST_F(LoopPlayer, PlaysThePictureAloneWhenNoSoundServerAnswers) {
    ClipLayout layout;
    std::string clip = MakeClip("clip.avi", layout);
    const char* server = std::getenv("PULSE_SERVER");
    std::string saved = server != nullptr ? server : "";
    setenv("PULSE_SERVER", ("unix:" + Folder() + "/no-such-sound-server").c_str(), 1);
    StartAndWaitForDialog();
    if (saved.empty()) {
        unsetenv("PULSE_SERVER");
    } else {
        setenv("PULSE_SERVER", saved.c_str(), 1);
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));

    std::optional<WindowId> video = WaitForVideoWindow("", 10s);
    ASSERT_TRUE(video.has_value()) << "no window shows the clip's frames";
    EXPECT_FALSE(desktop_.FindByTitle(kErrorCaption).has_value()) << "an error box instead of the picture";
    FrameHistory history =
        WatchFrames(desktop_, *video, 8s, [](const FrameHistory& h) { return h.Restarts().size() >= 1; });
    EXPECT_EQ(CheckLooping(history, layout.frames, 1), "");
    EXPECT_FALSE(SoundStreamPlaying()) << "a sound stream reached the desktop's server after all";

    desktop_.Close(*video);
    ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
