// The video renderer as the graph drives it: connect, run, frames, end of segment, seeks,
// the user's close, and the factory that plugs it into graphs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "media.h"
#include "renderers.h"
#include "renderers/window/window_video_renderer.h"
#include "window.h"
#include "window_wait.h"

namespace platform::media {
namespace {

using namespace std::chrono_literals;

// Stands in for the graph's event sink and records what the renderer reports. Callbacks may come
// from a thread other than the test's, so the list is guarded by a mutex and the counters are
// atomic.
class RecordingEvents : public RendererEvents {
public:
    void EndOfSegmentReached(Generation generation) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ends_.push_back(generation);
    }
    void UserAbort() override { ++aborts_; }
    void RenderError(HRESULT) override { ++errors_; }
    // Returns a copy made under the lock, so a test can compare the list while further ends are
    // still arriving.
    std::vector<Generation> Ends() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ends_;
    }

    std::mutex mutex_;
    std::vector<Generation> ends_;
    std::atomic<int> aborts_{0};
    std::atomic<int> errors_{0};
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    return WaitServingWindows(done, limit);
}

constexpr int kWidth = 96;
constexpr int kHeight = 64;
// Rows are three bytes a pixel, rounded up to a multiple of four: 96 * 3 = 288 is already one,
// while a width of 97 would go from 291 to 292.
constexpr int kStride = (kWidth * 3 + 3) & ~3;

VideoFrame Frame(LONGLONG number, Generation generation) {
    VideoFrame f;
    auto pixels = std::make_shared<PixelBuffer>(static_cast<size_t>(kStride) * kHeight);
    // Each frame is one flat value taken from its number, so frame 7 is filled with 70; the cast
    // wraps from frame 26 on.
    std::fill(pixels->Data(), pixels->Data() + pixels->Size(), static_cast<BYTE>(number * 10));
    f.pixels = pixels;
    f.frame_number = number;
    // The step equals the average_frame_time given to Connect, so frame 4 is stamped 1333332.
    f.media_time = number * 333333;
    f.generation = generation;
    return f;
}

class VideoRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against an
        // unconnected renderer.
        ASSERT_TRUE(platform::window::DisplayAvailable()) << "no X display: run under tools/with-desktop --wm";
        renderer_ = CreateWindowVideoRenderer();
        VideoFormat format;
        format.width = kWidth;
        format.height = kHeight;
        format.stride = kStride;
        format.average_frame_time = 333333;
        ASSERT_EQ(renderer_->Connect(format, &events_), S_OK);
    }

    // Must stay declared before renderer_: members are destroyed in reverse order, and the
    // renderer holds a pointer to this object from Connect.
    RecordingEvents events_;
    std::unique_ptr<WindowVideoRenderer> renderer_;
};

TEST_F(VideoRendererTest, RunShowsTheWindowAtTheVideoSizeAndTheEndFollowsTheLastFrame) {
    HWND hwnd = renderer_->Window();
    ASSERT_TRUE(hwnd);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    renderer_->Run();
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(hwnd) != FALSE; }));
    RECT client{};
    // The window manager frames it first; the client area settles at the video's size.
    WaitFor([&] { return GetClientRect(hwnd, &client) && client.right == kWidth && client.bottom == kHeight; }, 1000ms);
    // The result of the wait above is ignored on purpose: if it times out, these checks print the
    // size actually reached.
    EXPECT_EQ(client.right, kWidth);
    EXPECT_EQ(client.bottom, kHeight);
    for (LONGLONG i = 0; i < 5; ++i) {
        renderer_->Present(Frame(i, 1));
        std::this_thread::sleep_for(30ms);
    }
    renderer_->EndOfStream(1);
    ASSERT_TRUE(WaitFor([&] { return !events_.Ends().empty(); }));
    EXPECT_EQ(events_.Ends(), std::vector<Generation>{1});
    // Every frame must be counted once, as shown or dropped; the next check is stricter and allows
    // no drops.
    EXPECT_EQ(renderer_->FramesPresented() + renderer_->FramesDropped(), 5);
    EXPECT_EQ(renderer_->FramesPresented(), 5) << "frames 30 ms apart should all be shown";
}

TEST_F(VideoRendererTest, ASeekDropsTheOldSegmentItsFramesAndItsEnd) {
    renderer_->Run();
    renderer_->Present(Frame(0, 1));
    // Frame 0 has to be on screen before the flush, or it could be discarded and the final count
    // of 2 would not hold.
    ASSERT_TRUE(WaitFor([&] { return renderer_->FramesPresented() == 1; }));
    renderer_->Flush(2);
    renderer_->Present(Frame(7, 1));  // late arrivals of the old segment
    renderer_->EndOfStream(1);
    renderer_->Present(Frame(0, 2));
    renderer_->EndOfStream(2);
    ASSERT_TRUE(WaitFor([&] { return !events_.Ends().empty(); }));
    // Leaves time for a wrongly reported end of segment 1 to arrive; without the pause the
    // comparison could pass too early.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(events_.Ends(), std::vector<Generation>{2});
    // One frame from each generation; showing the late frame 7 would make it 3.
    EXPECT_EQ(renderer_->FramesPresented(), 2);
}

// With no frame queued there is nothing to wait for, and generation 3 is accepted without a Flush
// announcing it.
TEST_F(VideoRendererTest, AnEmptySegmentEndsAtOnce) {
    renderer_->Run();
    renderer_->EndOfStream(3);
    ASSERT_TRUE(WaitFor([&] { return !events_.Ends().empty(); }));
    EXPECT_EQ(events_.Ends(), std::vector<Generation>{3});
}

TEST_F(VideoRendererTest, ClosingTheWindowReportsAUserAbort) {
    renderer_->Run();
    renderer_->Present(Frame(0, 1));
    HWND hwnd = renderer_->Window();
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(hwnd) != FALSE; }));
    // As the window manager's close button does it.
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return events_.aborts_.load() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(hwnd); }));
    // Starts as the opposite of the expected answer, so a call that succeeds without writing it
    // fails the test.
    LONG visible = OATRUE;
    ASSERT_EQ(WindowOf(renderer_.get()).GetVisible(&visible), S_OK);
    EXPECT_EQ(visible, OAFALSE);
}

// Uses a plain TEST because the fixture's SetUp would already have connected the renderer.
TEST(VideoRendererBeforeConnect, AnswersTheWindowCallsWithNotConnected) {
    auto renderer = CreateWindowVideoRenderer();
    VideoWindow& window = WindowOf(renderer.get());
    LONG value = 0;
    EXPECT_EQ(window.PutOwner(0), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(window.GetVisible(&value), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(window.SetWindowPosition(0, 0, 10, 10), VFW_E_NOT_CONNECTED);
}

TEST(RendererFactory, PlugsInTheRealRenderers) {
    RegisterRenderers();
    RendererFactory factory = CurrentRendererFactory();
    ASSERT_TRUE(factory.create_video);
    ASSERT_TRUE(factory.create_audio);
    auto video = factory.create_video();
    // The cast gives null for another renderer type as well as for an empty pointer, so one check
    // covers both.
    EXPECT_TRUE(dynamic_cast<WindowVideoRenderer*>(video.get()));
}

}  // namespace
}  // namespace platform::media
