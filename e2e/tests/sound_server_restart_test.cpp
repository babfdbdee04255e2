// The desktop's sound server restarted under loopplayer while it plays (an upgrade, a
// crash): the picture loops on without it, the tone is heard again once the server is back,
// and closing the window still ends the program with exit code 0. The server is the test's
// own, started again at the same socket.
#include <cmath>
#include <cstdio>

#include "frame_watch.h"
#include "program_test.h"
#include "sound_server.h"

namespace e2e {
namespace {

// The coded clips' tone.
constexpr double kToneHz = 440;

class SoundServerRestart : public ProgramTest {
protected:
    // The tone, a second of it at its pitch, in what the server plays within `timeout`.
    bool ToneHeard(std::chrono::milliseconds timeout) {
        return PollFor(
            timeout, [&] { return std::abs(TonePitch(server_.Record(1500ms), 1.0) - kToneHz) < kToneHz * 0.03; }, 0ms);
    }

    SoundServer server_;
};

TEST_F(SoundServerRestart, TheToneIsHeardAgainAndThePictureLoopsOnThroughout) {
    ASSERT_EQ(server_.Start(), "");
    ClipLayout layout;  // 20 frames at 10 per second: two seconds a round
    std::string clip = MakeClip("clip.avi", layout);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog({"", server_.Environment()}));
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));
    std::optional<WindowId> video = PollFor(10s, [&]() -> std::optional<WindowId> {
        for (WindowId w : desktop_.ClientWindows()) {
            if (desktop_.Viewable(w) && FrameShownIn(desktop_, w)) return w;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(video.has_value()) << "no window shows the clip's frames";
    ASSERT_TRUE(ToneHeard(10s)) << "the tone never reached the test's sound server";

    server_.Kill();
    FrameHistory alone =
        WatchFrames(desktop_, *video, 12s, [](const FrameHistory& h) { return h.Restarts().size() >= 2; });
    EXPECT_EQ(CheckLooping(alone, layout.frames, 2), "") << "while the sound server was away";

    ASSERT_EQ(server_.Start(), "");
    const auto back = std::chrono::steady_clock::now();
    const bool heard = ToneHeard(10s);
    EXPECT_TRUE(heard) << "the tone was not heard again within 10 s of the server's return";
    if (heard) {
        std::printf("the tone was heard again by %.1f s after the server came back (recorded 1.5 s at a time)\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count());
    }
    FrameHistory after =
        WatchFrames(desktop_, *video, 12s, [](const FrameHistory& h) { return h.Restarts().size() >= 2; });
    EXPECT_EQ(CheckLooping(after, layout.frames, 2), "") << "after the sound server came back";

    desktop_.Close(*video);
    ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
