// Each program while its video window is resized again and again, fast, to sizes of every
// kind from 1 x 1 up: it goes on showing the clip, and closes with exit code 0 and nothing on
// its output of a memory fault. The binary takes the three programs' paths as its arguments.
#include <gtest/gtest.h>

#include <set>

#include "frame_watch.h"
#include "program_test.h"

namespace e2e {
namespace {

struct StormCase {
    const char* program;
    // The window resized: the program's own by its title, or (empty) the renderer's, the
    // only window that shows the clip.
    const char* window_title;
};

const StormCase kStormCases[] = {
    {"windowplayer", "Pictorn 2"},
    {"framestepper", "Pictorn 3"},
    {"loopplayer", ""},
};

// Client sizes asked for in turn: tiny, thin, odd, and larger than the screen's width.
const std::pair<int, int> kStormSizes[] = {
    {640, 480}, {1, 1},   {1279, 1000}, {2, 3},    {333, 17},  {1, 600},  {901, 1}, {641, 479},
    {17, 9},    {64, 64}, {1438, 959},  {7, 1000}, {160, 120}, {1023, 2}, {5, 5},   {777, 333},
};
constexpr auto kStormTime = 12s;
// Pauses between two sizes, in turn: none (requests pile up at the window manager), about a
// picture's time, less than one.
constexpr std::chrono::milliseconds kStormPauses[] = {0ms, 20ms, 3ms, 0ms, 7ms};
// The size the window is left at to look at the picture.
constexpr int kSettledWidth = 480, kSettledHeight = 360;
// What a memory fault or a sanitizer leaves on the output.
const char* const kFaultSigns[] = {"malloc()",         "free()",        "corrupted",   "Assertion",
                                   "AddressSanitizer", "runtime error", "double free", "Segmentation"};

void PrintTo(const StormCase& c, std::ostream* out) { *out << c.program; }
std::string Name(const ::testing::TestParamInfo<StormCase>& info) { return info.param.program; }

class ResizeStorm : public ProgramTest, public ::testing::WithParamInterface<StormCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UseProgram(GetParam().program));
        ProgramTest::SetUp();
    }
};

TEST_P(ResizeStorm, ShowsTheClipAndEndsCleanlyAfterItsWindowIsResizedFastAndWildly) {
    ClipLayout layout;  // a picture every 20 ms: many conversions while the sizes change
    layout.frames = 100;
    layout.framesPerSecond = 50;
    std::string clip = MakeClip("clip.avi", layout);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));
    std::optional<WindowId> window = WaitForVideoWindow(GetParam().window_title);
    ASSERT_TRUE(window.has_value()) << "no video window to resize";
    ASSERT_TRUE(PollFor(10s, [&] { return FrameShownIn(desktop_, *window).has_value(); }))
        << "the window shows no frame of the clip before the storm; see " << SaveScreenshot("before");

    int resizes = 0;
    std::set<std::pair<int, int>> sizes_seen;  // the storm does reach the window
    const auto end = std::chrono::steady_clock::now() + kStormTime;
    while (std::chrono::steady_clock::now() < end && program_.Running()) {
        const auto& [width, height] = kStormSizes[resizes % std::size(kStormSizes)];
        desktop_.Resize(*window, width, height);
        SleepFor(kStormPauses[resizes % std::size(kStormPauses)]);
        if (std::optional<Rect> r = desktop_.ClientRect(*window)) sizes_seen.insert({r->width, r->height});
        ++resizes;
    }
    ASSERT_TRUE(program_.Running()) << ProgramName() << " ended during the storm, after " << resizes
                                    << " resizes: " << program_.Describe() << "\n"
                                    << program_.LogTail(20000);
    EXPECT_GE(sizes_seen.size(), std::size(kStormSizes) / 2) << "the window took few of the sizes asked for";

    desktop_.Resize(*window, kSettledWidth, kSettledHeight);
    EXPECT_TRUE(PollFor(5s, [&] {
        std::optional<Rect> r = desktop_.ClientRect(*window);
        return r && r->width == kSettledWidth && r->height == kSettledHeight;
    })) << "the window did not take its last size";
    EXPECT_TRUE(PollFor(
        10s, [&] { return VideoFillsClientArea(desktop_, *window); }, 50ms))
        << "after " << resizes << " resizes the video does not fill the window; see " << SaveScreenshot("after");
    FrameHistory history =
        WatchFrames(desktop_, *window, 10s, [](const FrameHistory& h) { return h.frames.size() >= 3; });
    EXPECT_GE(history.frames.size(), 3u) << "after " << resizes
                                         << " resizes the video does not play on: " << history.Describe();

    CloseProgram();
    ExpectCleanExit(30s);
    const std::string output = program_.LogTail(1 << 20);
    for (const char* sign : kFaultSigns)
        EXPECT_EQ(output.find(sign), std::string::npos) << "\"" << sign << "\" on the output:\n" << output;
}

INSTANTIATE_TEST_SUITE_P(Programs, ResizeStorm, ::testing::ValuesIn(kStormCases), Name);

}  // namespace
}  // namespace e2e
