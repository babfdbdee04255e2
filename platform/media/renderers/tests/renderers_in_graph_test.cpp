// The real renderers inside the real graph, on clips made here with ffmpeg: the renderer's
// window plays the file and loops, closing it gives EC_USERABORT, a machine without a sound
// server still plays the video, and sound and picture change together.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio_test_support.h"
#include "media.h"
#include "platform_api.h"
#include "renderers.h"
#include "renderers/pulse/pulse_audio_renderer.h"
#include "renderers/window/window_video_renderer.h"
#include "window.h"
#include "window_wait.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::media {
namespace {

using namespace std::chrono_literals;

// Borrowed pointer to the renderer MakeVideo made last. The unique_ptr handed to MakeVideo's
// caller owns it, so this is good only while that owner keeps the renderer.
WindowVideoRenderer* window_renderer = nullptr;

// The raw pointer is taken before the return converts the owner to the base type: the tests need
// Window() and the frame counts of the derived class.
std::unique_ptr<VideoRenderer> MakeVideo() {
    auto renderer = CreateWindowVideoRenderer();
    window_renderer = renderer.get();
    return renderer;
}

std::unique_ptr<AudioRenderer> MakeAudio() { return CreatePulseAudioRenderer(); }

// The static is set once per process, so every test shares one folder and StepClip finds the clip
// an earlier test made there.
std::string TempDir() {
    static std::string dir = [] {
        char name[] = "/tmp/renderer-playback.XXXXXX";
        return std::string(mkdtemp(name) ? name : "");
    }();
    return dir;
}

// Makes a clip with ffmpeg's generators: 160 x 120 at 25 frames/s, 2 s, black turning white
// at 1 s, with a 1 kHz tone that starts at 1 s.
std::string StepClip() {
    std::string path = TempDir() + "/step.avi";
    if (access(path.c_str(), R_OK) == 0) return path;
    // Both filters switch on the clip's own time: the box covers the picture from t = 1 and the
    // volume is 0 until t = 1. PCM sound adds no encoder delay, so the step falls at the same
    // moment in both streams.
    std::string cmd =
        "ffmpeg -loglevel error -y -f lavfi -i \"color=c=black:s=160x120:r=25:d=2,"
        "drawbox=enable='gte(t,1)':c=white:t=fill\" -f lavfi -i "
        "\"sine=f=1000:sample_rate=44100:d=2,volume=enable='lt(t,1)':volume=0\" "
        "-c:v mpeg4 -q:v 2 -c:a pcm_s16le -shortest '" +
        path + "'";
    // ASSERT macros cannot be used in a function that returns a string, so the failure is recorded
    // here and the caller's check for an empty path ends the test.
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "cannot make a clip with ffmpeg: install the Debian package 'ffmpeg'";
        return "";
    }
    return path;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    return WaitServingWindows(done, limit);
}

// Takes the next event of whatever kind and returns its code. GetEvent is polled with a zero
// timeout, so the waiting is done by WaitFor, which goes on serving windows. The code starts at 0,
// which is neither EC_COMPLETE nor EC_USERABORT, and the parameters are freed at once as callers
// use the code alone.
LONG NextEvent(IMediaEventEx* events, std::chrono::milliseconds limit) {
    LONG code = 0;
    WaitFor(
        [&] {
            LONG_PTR p1, p2;
            if (events->GetEvent(&code, &p1, &p2, 0) != S_OK) return false;
            events->FreeEventParams(code, p1, p2);
            return true;
        },
        limit);
    return code;
}

// Builds an empty graph for each test with factories that reveal the video renderer; Render then
// fills it with a clip. The interface pointers start null so that TearDown can follow a SetUp that
// stopped halfway.
class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::window::DisplayAvailable()) << "no X display: run under tools/with-desktop --wm --sound";
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        RegisterClasses();
        RegisterRenderers();
        // Read after RegisterRenderers, so that it holds the real factories for TearDown to put
        // back.
        saved_ = CurrentRendererFactory();
        ASSERT_TRUE(saved_.create_audio) << "the real renderers are not registered";
        SetRendererFactory({&MakeVideo, &MakeAudio});
        // Clears what the previous test left, so a non-null value after Render means this graph
        // made a renderer.
        window_renderer = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&builder_)),
                  S_OK);
        // Each successful query adds a reference of its own, released in TearDown; the results are
        // judged together by the null check below.
        builder_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
        builder_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events_));
        builder_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_));
        ASSERT_TRUE(control_ && events_ && seeking_);
    }
    void TearDown() override {
        // The graph goes before the factories are restored and COM is closed, since releasing the
        // interfaces needs both the objects and COM still there.
        for (IUnknown* p : {static_cast<IUnknown*>(seeking_), static_cast<IUnknown*>(events_),
                            static_cast<IUnknown*>(control_), static_cast<IUnknown*>(builder_)})
            if (p) p->Release();
        SetRendererFactory(saved_);
        CoUninitialize();
    }
    HRESULT Render(const std::string& path) {
        // Widens byte by byte, which is right for ASCII paths such as the one under /tmp; a
        // multi-byte UTF-8 character would be split into several units.
        std::u16string wide(path.begin(), path.end());
        return builder_->RenderFile(reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr);
    }

    RendererFactory saved_;
    IGraphBuilder* builder_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaEventEx* events_ = nullptr;
    IMediaSeeking* seeking_ = nullptr;
};

TEST_F(PlaybackTest, PlaysInItsOwnWindowLoopsAndClosingItGivesUserAbort) {
    std::string clip = StepClip();
    ASSERT_NE(clip, "");
    ASSERT_EQ(Render(clip), S_OK);
    ASSERT_TRUE(window_renderer);
    // Rendering alone already creates the window, but it must stay hidden until Run.
    HWND hwnd = window_renderer->Window();
    EXPECT_FALSE(IsWindowVisible(hwnd));
    LONGLONG earliest = 0, latest = 0;
    ASSERT_EQ(seeking_->GetAvailable(&earliest, &latest), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(hwnd) != FALSE; })) << "running did not show the window";
    RECT client{};
    // The result is dropped on purpose: if the size never settles, the two checks below report the
    // size that was found.
    WaitFor([&] { return GetClientRect(hwnd, &client) && client.right == 160 && client.bottom == 120; }, 1000ms);
    EXPECT_EQ(client.right, 160);
    EXPECT_EQ(client.bottom, 120);
    ASSERT_EQ(NextEvent(events_, 6000ms), EC_COMPLETE);
    // Shown and dropped pictures together are those that reached the window. The clip has 2 s x 25
    // = 50, so 48 allows two to be missing.
    long first_run = window_renderer->FramesPresented() + window_renderer->FramesDropped();
    EXPECT_GE(first_run, 48);
    EXPECT_LE(window_renderer->FramesDropped(), 2);

    // The rewind alone plays it again.
    ASSERT_EQ(
        seeking_->SetPositions(&earliest, AM_SEEKING_AbsolutePositioning, &latest, AM_SEEKING_AbsolutePositioning),
        S_OK);
    // More than 10 further pictures, about 0.4 s of film, prove that playing resumed without
    // another Run.
    ASSERT_TRUE(WaitFor(
        [&] { return window_renderer->FramesPresented() + window_renderer->FramesDropped() > first_run + 10; }));
    PostMessageA(hwnd, WM_CLOSE, 0, 0);  // as the window manager's close button does
    // The second round may end before the close is handled, so completions queued ahead of the
    // abort are skipped.
    LONG code = NextEvent(events_, 3000ms);
    while (code == EC_COMPLETE) code = NextEvent(events_, 3000ms);
    EXPECT_EQ(code, EC_USERABORT);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(hwnd); }));
}

TEST_F(PlaybackTest, WithoutASoundServerTheVideoStillPlays) {
    // Set before Render, because the renderer connects to the sound server while the graph is
    // being built.
    audio_test::ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/pictorn-no-such-socket");
    std::string clip = StepClip();
    ASSERT_NE(clip, "");
    auto start = std::chrono::steady_clock::now();
    HRESULT hr = Render(clip);
    // A server that cannot be reached must not hold up the opening for 2 s.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    // RenderFile returns S_OK only when every stream was rendered; another success code tells that
    // the sound was left out.
    EXPECT_TRUE(SUCCEEDED(hr) && hr != S_OK) << "want a partial-render success, got " << std::hex << hr;
    ASSERT_TRUE(window_renderer);
    ASSERT_EQ(control_->Run(), S_OK);
    ASSERT_EQ(NextEvent(events_, 6000ms), EC_COMPLETE);
    EXPECT_GE(window_renderer->FramesPresented() + window_renderer->FramesDropped(), 48);
}

TEST_F(PlaybackTest, SoundAndPictureChangeTogether) {
    // Recording must be under way before the graph runs, or the tone's start could be missed.
    audio_test::MonitorRecorder recorder;
    ASSERT_EQ(recorder.Error(), "");
    ASSERT_TRUE(recorder.WaitUntilRecording());
    std::string clip = StepClip();
    ASSERT_NE(clip, "");
    ASSERT_EQ(Render(clip), S_OK);
    ASSERT_TRUE(window_renderer);
    // A separate connection reads back what the X server holds, apart from the renderer's own
    // drawing code.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    ::Window xid = platform::window::NativeWindowOf(window_renderer->Window());
    ASSERT_EQ(control_->Run(), S_OK);
    // Watch the window's middle pixel until it turns white.
    double white_at = -1;
    auto until = std::chrono::steady_clock::now() + 5s;
    while (white_at < 0 && std::chrono::steady_clock::now() < until) {
        platform::window::PumpPendingMessages();
        XWindowAttributes attributes;
        // XGetImage on a window that is not viewable raises an X error, and Xlib's default handler
        // would end the process.
        if (!XGetWindowAttributes(display, xid, &attributes) || attributes.map_state != IsViewable) {
            std::this_thread::sleep_for(2ms);
            continue;
        }
        XImage* image = XGetImage(display, xid, 80, 60, 1, 1, AllPlanes, ZPixmap);
        if (image) {
            // One colour byte is enough to tell black, near 0, from white, near 255. The time
            // counts from the recorder's start, to be compared with the sound's.
            if ((XGetPixel(image, 0, 0) & 0xFF) > 200)
                white_at = std::chrono::duration<double>(std::chrono::steady_clock::now() - recorder.start_).count();
            XDestroyImage(image);
        }
        std::this_thread::sleep_for(2ms);
    }
    XCloseDisplay(display);
    ASSERT_GE(white_at, 0) << "the picture never turned white";
    EXPECT_EQ(NextEvent(events_, 4000ms), EC_COMPLETE);
    // Lets the last of the sound reach the recorder before its samples are read.
    std::this_thread::sleep_for(200ms);
    double sound_at = recorder.FirstSoundSeconds();
    ASSERT_GE(sound_at, 0) << "no sound reached the null sink";
    std::printf("picture turned white %+.0f ms from the sound's start\n", (white_at - sound_at) * 1000);
    // 0.08 s is two pictures at 25 frames/s, 40 ms each.
    EXPECT_NEAR(white_at, sound_at, 0.08) << "picture at " << white_at << " s, sound at " << sound_at << " s";
    EXPECT_NEAR(audio_test::MeasureHz(recorder.Samples()), 1000, 10);
}

}  // namespace
}  // namespace platform::media
