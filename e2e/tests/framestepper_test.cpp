// framestepper as a person uses it: its window "Pictorn 3", the clip picked in the dialog,
// every frame in turn stretched over the window as fast as they come, the first again after
// the last, and the window closed; a clip cut short under it leaves the program at rest.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "frame_watch.h"
#include "program_test.h"

namespace e2e {
namespace {

class FrameStepper : public ProgramTest {};

// The clip is cut to 1 / kCutDivisor of its size: most frames and the index lie past the end.
constexpr std::uintmax_t kCutDivisor = 10;
// After the cut: time for the stepping to reach a frame that is gone, then the span whose CPU
// time is measured.
constexpr std::chrono::milliseconds kSettleTime = 1500ms;
constexpr std::chrono::milliseconds kIdleSpan = 2s;
// A program at rest uses next to nothing; a tenth of one core leaves room for a loaded machine.
constexpr double kIdleCpuShare = 0.1;
// Rounds watched: enough for frames of every remainder by 2 and by 3 to show up. Stepping
// that waited for the clip's clock would take its playing time for each; the rounds must
// come in the playing time of a few, however loaded the machine.
constexpr int kRoundsWatched = 10;
constexpr int kPlayingRoundsAllowed = 3;

// User and system time the process has used, from /proc/<pid>/stat; nothing when unreadable.
std::optional<std::chrono::milliseconds> CpuTimeOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The command name in parentheses may hold spaces: fields are counted after its end.
    size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 1));
    constexpr int kFieldsBeforeUtime = 11;  // state (field 3) to cmajflt (field 13)
    std::string skipped;
    for (int i = 0; i < kFieldsBeforeUtime; ++i) fields >> skipped;
    long long utime = 0, stime = 0;
    fields >> utime >> stime;
    if (!fields) return std::nullopt;
    // The times are in clock ticks, so many a second.
    return std::chrono::milliseconds(std::chrono::seconds(utime + stime)) / sysconf(_SC_CLK_TCK);
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST_F(FrameStepper, StepsThroughEveryFrameAndStartsAgainAfterTheLast) {
    // Ten frames a second: twenty seconds of playing time that stepping must not wait for.
    ClipLayout layout;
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

    // The platform's video renderer keeps a window of its own: it opens beside "Pictorn 3",
    // where the screen has room for both, and leaves it the focus.
    std::optional<WindowId> renderer = PollFor(10s, [&]() -> std::optional<WindowId> {
        for (WindowId w : desktop_.ClientWindows()) {
            if (w != *main && desktop_.Viewable(w)) return w;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(renderer.has_value()) << "no renderer window beside \"Pictorn 3\": " << desktop_.Describe();
    std::optional<Rect> rendererArea = desktop_.ClientRect(*renderer);
    std::optional<FrameExtents> rendererFrame = desktop_.Extents(*renderer);
    std::optional<Rect> mainArea = desktop_.ClientRect(*main);
    ASSERT_TRUE(rendererArea && rendererFrame && mainArea);
    // Frames and all: the renderer's title bar must not hide the main window's, nor the other way.
    Rect rendererOuter{rendererArea->x - rendererFrame->left, rendererArea->y - rendererFrame->top,
                       rendererArea->width + rendererFrame->left + rendererFrame->right,
                       rendererArea->height + rendererFrame->top + rendererFrame->bottom};
    Rect mainOuter{mainArea->x - frame->left, mainArea->y - frame->top, mainArea->width + frame->left + frame->right,
                   mainArea->height + frame->top + frame->bottom};
    EXPECT_FALSE(Overlap(rendererOuter, mainOuter))
        << "the renderer's window covers \"Pictorn 3\": " << desktop_.Describe();
    EXPECT_EQ(desktop_.ActiveWindow(), main) << "the renderer's window took the focus: " << desktop_.Describe();
    bool rendererShowsFrames = PollFor(5s, [&] { return FrameShownIn(desktop_, *renderer).has_value(); });
    EXPECT_TRUE(rendererShowsFrames) << "the renderer's window shows no frame of the clip";

    bool filled = PollFor(
        10s, [&] { return VideoFillsClientArea(desktop_, *main); }, 50ms);
    ASSERT_TRUE(filled) << "\"Pictorn 3\" does not show the frames stretched over its client area";

    // Round and round, every frame in its turn, in far less time than the clip takes to play.
    const std::chrono::milliseconds playingRound = std::chrono::seconds(layout.frames) / layout.framesPerSecond;
    FrameHistory history = WatchFrames(
        desktop_, *main, kPlayingRoundsAllowed * playingRound,
        [](const FrameHistory& h) { return h.Restarts().size() >= static_cast<size_t>(kRoundsWatched); }, 0ms);
    EXPECT_EQ(CheckSteppingForward(history, layout.frames, kRoundsWatched), "");
    std::set<int> distinct(history.frames.begin(), history.frames.end());
    std::cout << "stepping: " << history.Restarts().size() << " rounds of " << layout.frames << " frames, "
              << history.samples << " screenshots, " << distinct.size() << " different frames seen\n";

    // Stretched at any size: a wide flat window shows the whole frame just the same.
    desktop_.Resize(*main, 900, 250);
    PollFor(3s, [&] {
        std::optional<Rect> r = desktop_.ClientRect(*main);
        return r && r->width == 900 && r->height == 250;
    });
    EXPECT_TRUE(PollFor(
        5s, [&] { return VideoFillsClientArea(desktop_, *main); }, 50ms))
        << "after resizing the frames do not fill the client area; see " << SaveScreenshot("resize");

    desktop_.Close(*main);
    ExpectCleanExit();
}

// Frames that can no longer be read end the stepping: no retrying round and round.
TEST_F(FrameStepper, AClipCutShortWhileSteppingLeavesTheProgramAtRest) {
    ClipLayout layout;
    layout.frames = 200;
    std::string clip = MakeClip("clip.avi", layout);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    std::optional<WindowId> main = desktop_.FindByTitle("Pictorn 3");
    ASSERT_TRUE(main.has_value());
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));
    desktop_.Activate(*main);
    FrameHistory stepping =
        WatchFrames(desktop_, *main, 10s, [](const FrameHistory& h) { return h.frames.size() >= 10; });
    ASSERT_GE(stepping.frames.size(), 10u) << "framestepper does not step: " << stepping.Describe();

    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(clip, error);
    ASSERT_FALSE(error) << clip << ": " << error.message();
    ASSERT_EQ(truncate(clip.c_str(), static_cast<off_t>(size / kCutDivisor)), 0) << "cannot truncate " << clip;
    SleepFor(kSettleTime);

    std::optional<std::chrono::milliseconds> cpuBefore = CpuTimeOf(program_.Pid());
    auto wallBefore = std::chrono::steady_clock::now();
    SleepFor(kIdleSpan);
    std::optional<std::chrono::milliseconds> cpuAfter = CpuTimeOf(program_.Pid());
    auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wallBefore);
    ASSERT_TRUE(cpuBefore && cpuAfter) << "no CPU times in /proc for the program; it " << program_.Describe();
    double share = static_cast<double>((*cpuAfter - *cpuBefore).count()) / static_cast<double>(wall.count());
    std::cout << "after the cut: " << (*cpuAfter - *cpuBefore).count() << " ms of CPU time in " << wall.count()
              << " ms (" << share * 100 << " %)\n";
    EXPECT_LT(share, kIdleCpuShare) << "framestepper keeps working on the cut clip";

    ASSERT_TRUE(program_.Running()) << "framestepper ended on the cut clip: " << program_.Describe();
    EXPECT_TRUE(desktop_.Viewable(*main)) << "\"Pictorn 3\" is gone after the cut";
    desktop_.Close(*main);
    ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
