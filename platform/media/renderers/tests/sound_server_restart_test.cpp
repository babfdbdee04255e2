// The real graph playing a clip with sound on a sound server of the test's own, which is
// killed under it: the picture plays on, looping, and when the server comes back at the
// same socket the sound is joined again; while it stays away, the graph still lets go at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "audio_test_support.h"
#include "media.h"
#include "platform_api.h"
#include "private_sound_server.h"
#include "renderers.h"
#include "renderers/window/window_video_renderer.h"
#include "window.h"

namespace platform::media {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kToneHz = 1000;

WindowVideoRenderer* window_renderer = nullptr;

std::unique_ptr<VideoRenderer> MakeVideo() {
    auto renderer = CreateWindowVideoRenderer();
    window_renderer = renderer.get();
    return renderer;
}

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// 160 x 120 at 25 frames/s, 3 s, with a 1 kHz tone all through.
std::string ToneClip() {
    static std::string path = [] {
        char name[] = "/tmp/sound-server-restart.XXXXXX";
        if (!mkdtemp(name)) return std::string();
        std::string clip = std::string(name) + "/tone.avi";
        std::string cmd =
            "ffmpeg -loglevel error -y -f lavfi -i testsrc=s=160x120:r=25:d=3 -f lavfi -i "
            "sine=f=1000:sample_rate=44100:d=3 -c:v mpeg4 -q:v 2 -c:a pcm_s16le -shortest '" +
            clip + "'";
        return std::system(cmd.c_str()) == 0 ? clip : std::string();
    }();
    return path;
}

// The graph of one test, played in a loop as loopplayer plays it: each EC_COMPLETE rewinds.
class LoopingGraph : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::window::DisplayAvailable()) << "no X display: run under tools/with-desktop --wm";
        ASSERT_TRUE(server_.Start()) << server_.Error();
        address_ = std::make_unique<audio_test::ScopedEnv>("PULSE_SERVER", server_.Address().c_str());
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        RegisterClasses();
        RegisterRenderers();
        saved_ = CurrentRendererFactory();
        ASSERT_TRUE(saved_.create_audio) << "the real renderers are not registered";
        SetRendererFactory({&MakeVideo, saved_.create_audio});
        window_renderer = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&builder_)),
                  S_OK);
        builder_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
        builder_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events_));
        builder_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_));
        ASSERT_TRUE(control_ && events_ && seeking_);
        const std::string clip = ToneClip();
        ASSERT_NE(clip, "") << "cannot make a clip with ffmpeg: install the Debian package 'ffmpeg'";
        std::u16string wide(clip.begin(), clip.end());
        ASSERT_EQ(builder_->RenderFile(reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr), S_OK)
            << "the clip's sound was left out";
        ASSERT_TRUE(window_renderer);
        ASSERT_EQ(control_->Run(), S_OK);
    }
    void TearDown() override {
        ReleaseGraph();
        SetRendererFactory(saved_);
        CoUninitialize();
    }
    void ReleaseGraph() {
        for (IUnknown** p : {reinterpret_cast<IUnknown**>(&seeking_), reinterpret_cast<IUnknown**>(&events_),
                             reinterpret_cast<IUnknown**>(&control_), reinterpret_cast<IUnknown**>(&builder_)}) {
            if (*p) (*p)->Release();
            *p = nullptr;
        }
    }

    long Frames() const { return window_renderer->FramesPresented() + window_renderer->FramesDropped(); }

    // Plays on until `done` or `limit`: serves the window, rewinds at each end, and keeps the
    // longest stretch without a new picture in `longest_still_`.
    bool PlayUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        for (;;) {
            platform::window::PumpPendingMessages();
            LONG code;
            LONG_PTR p1, p2;
            while (events_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
                events_->FreeEventParams(code, p1, p2);
                if (code == EC_COMPLETE) {
                    LONGLONG start = 0;
                    seeking_->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
                }
            }
            const long frames = Frames();
            if (frames != last_frames_) {
                last_frames_ = frames;
                last_frame_at_ = Clock::now();
            }
            longest_still_ = std::max(longest_still_, SecondsSince(last_frame_at_));
            if (done()) return true;
            if (Clock::now() >= until) return false;
            std::this_thread::sleep_for(2ms);
        }
    }
    int OurStreams() const { return server_.PlaybackStreamsOf(getpid()); }
    // From here on, the picture is watched for standing still.
    void WatchForStills() {
        last_frame_at_ = Clock::now();
        longest_still_ = 0;
    }

    audio_test::PrivateSoundServer server_;
    std::unique_ptr<audio_test::ScopedEnv> address_;
    RendererFactory saved_;
    IGraphBuilder* builder_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaEventEx* events_ = nullptr;
    IMediaSeeking* seeking_ = nullptr;
    long last_frames_ = -1;
    Clock::time_point last_frame_at_ = Clock::now();
    double longest_still_ = 0;  // seconds
};

// The picture never stands still for this long while it plays on alone.
constexpr double kLongestStill = 1.0;

TEST_F(LoopingGraph, ASoundServerThatComesBackAtTheSameSocketIsJoinedAgainAndThePictureGoesOn) {
    ASSERT_TRUE(PlayUntil([&] { return OurStreams() == 1; }, 10s)) << "the graph's sound never reached the server";
    WatchForStills();
    server_.Kill();
    // A round and a half without sound: the loop goes on, picture only.
    const long frames_at_kill = Frames();
    PlayUntil([] { return false; }, 1500ms);
    EXPECT_GT(Frames(), frames_at_kill + 20) << "the picture stopped with the sound server";

    ASSERT_TRUE(server_.Start()) << server_.Error();
    const auto back = Clock::now();
    audio_test::MonitorRecorder recorder(server_.Address());
    ASSERT_EQ(recorder.Error(), "");
    const bool joined = PlayUntil([&] { return OurStreams() >= 1; }, 10s);
    EXPECT_TRUE(joined) << "no playback stream of this process on the server 10 s after it came back";
    const double rejoined = SecondsSince(back);
    // And the tone is heard: a second of it at its pitch.
    const bool heard = PlayUntil(
        [&] {
            auto sound = audio_test::FindSound(recorder.Samples());
            return sound.found && sound.last - sound.first > static_cast<size_t>(audio_test::kMonitorRate);
        },
        10s);
    EXPECT_TRUE(heard) << "the tone was not heard again";
    if (heard) {
        EXPECT_NEAR(audio_test::MeasureHz(recorder.Samples()), kToneHz, kToneHz * 0.02);
    }
    std::printf("the sound was joined again %.0f ms after the server came back\n", rejoined * 1000);
    EXPECT_LT(longest_still_, kLongestStill) << "the picture stood still";
    if (joined) {
        EXPECT_EQ(OurStreams(), 1) << "more than one stream of this process on the server";
    }
}

TEST_F(LoopingGraph, WhileTheSoundServerStaysAwayThePicturePlaysOnAndTheGraphLetsGoAtOnce) {
    ASSERT_TRUE(PlayUntil([&] { return OurStreams() == 1; }, 10s)) << "the graph's sound never reached the server";
    WatchForStills();
    server_.Kill();
    const long frames_at_kill = Frames();
    // Past a retry or two, and through at least one rewind.
    PlayUntil([] { return false; }, 4000ms);
    EXPECT_GT(Frames(), frames_at_kill + 60) << "the picture did not play on";
    EXPECT_LT(longest_still_, kLongestStill) << "the picture stood still";
    const auto release = Clock::now();
    ReleaseGraph();
    EXPECT_LT(SecondsSince(release), 2.0) << "the release waited on the lost server";
}

}  // namespace
}  // namespace platform::media
