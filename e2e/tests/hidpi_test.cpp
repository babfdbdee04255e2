// Each program on a desktop scaled by 2 (GDK_SCALE=2 on a 3200×1800 screen), as the real
// system scales programs that do not declare themselves DPI-aware: "Pictorn 2" and
// "Pictorn 3" are their 640×480 at twice the size, frame and all; the video is drawn at the
// window's real pixels, so the clip's frame-number cells show at twice their size in a
// screenshot. The binary takes the three programs' paths as arguments.
#include <sstream>

#include "frame_code.h"
#include "frame_watch.h"
#include "program_test.h"

namespace e2e {
namespace {

const char* const kPrograms[] = {"loopplayer", "windowplayer", "framestepper"};

constexpr int kScale = 2;
// The programs' main windows, from the outer edge of the frame, as they ask for them.
constexpr int kMainWidth = 640, kMainHeight = 480;
// What a coder's smoothing may take from a cell's edge, in X pixels.
constexpr int kCellSlack = 4;
// How far a colour may stray within one cell of the coded clip.
constexpr int kSameCell = 120;

class HiDpi : public ProgramTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UseProgram(GetParam()));
        ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    }

    std::optional<Rect> OuterRect(WindowId window) {
        std::optional<Rect> client = desktop_.ClientRect(window);
        std::optional<FrameExtents> frame = desktop_.Extents(window);
        if (!client || !frame) return std::nullopt;
        return Rect{client->x - frame->left, client->y - frame->top, client->width + frame->left + frame->right,
                    client->height + frame->top + frame->bottom};
    }

    // The window that shows the video: the renderer's own, or the main window that holds it.
    std::optional<WindowId> VideoWindow(std::optional<WindowId> main) {
        if (ProgramName() == "windowplayer") return main;
        return PollFor(15s, [&]() -> std::optional<WindowId> {
            for (WindowId w : desktop_.ClientWindows())
                if ((!main || w != *main) && desktop_.Viewable(w) && FrameShownIn(desktop_, w)) return w;
            return std::nullopt;
        });
    }
};

// The width of the top left cell (the red one) of the frame shown in `shot`, in its pixels:
// where, along the middle of the cells' first row, the colour first leaves the cell's own.
int FirstCellWidth(const Image& shot) {
    const int y = shot.height / (2 * kFrameCodeRows);
    const Rgb cell = shot.MeanAround(2, y, 1);
    int x = 2;
    while (x < shot.width && Distance(shot.At(x, y), cell) < kSameCell) ++x;
    return x;
}

std::string Describe(const Rect& r) {
    std::ostringstream out;
    out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
    return out.str();
}

TEST_P(HiDpi, WindowsAndPicturesAtTheDesktopsScale) {
    ClipLayout layout;
    layout.frames = 50;
    const std::string clip = MakeClip("clip.avi", layout);
    StartOptions options;
    options.environment = {"GDK_SCALE=" + std::to_string(kScale)};
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog(options));

    std::optional<WindowId> main;
    if (!MainWindowTitle().empty()) {
        main = desktop_.FindByTitle(MainWindowTitle());
        ASSERT_TRUE(main.has_value()) << desktop_.Describe();
        std::optional<Rect> outer = OuterRect(*main);
        ASSERT_TRUE(outer.has_value()) << "no geometry or _NET_FRAME_EXTENTS: " << desktop_.Describe();
        EXPECT_EQ(outer->width, kScale * kMainWidth) << MainWindowTitle() << " is " << Describe(*outer);
        EXPECT_EQ(outer->height, kScale * kMainHeight) << MainWindowTitle() << " is " << Describe(*outer);
    }
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));

    std::optional<WindowId> video = VideoWindow(main);
    ASSERT_TRUE(video.has_value()) << "no window shows the clip: " << desktop_.Describe() << "; see "
                                   << SaveScreenshot("no-video");
    ASSERT_TRUE(PollFor(
        10s, [&] { return VideoFillsClientArea(desktop_, *video); }, 50ms))
        << "the video does not fill its window; see " << SaveScreenshot("not-filled");
    std::optional<Rect> area = desktop_.ClientRect(*video);
    ASSERT_TRUE(area.has_value());
    // The renderer's own window is the clip at the scale; in "Pictorn 2" the picture fills
    // the client area the doubled window has.
    int shown_width = area->width;
    if (ProgramName() != "windowplayer") {
        EXPECT_EQ(area->width, kScale * layout.width) << "the renderer's window is " << Describe(*area);
        EXPECT_EQ(area->height, kScale * layout.height) << "the renderer's window is " << Describe(*area);
        shown_width = kScale * layout.width;
    }

    // A screenshot of the video: one frame whole, its cells at the scale of the window.
    const Image shot = desktop_.Capture(*area);
    EXPECT_TRUE(ReadCodedFrame(shot).has_value()) << "no frame whole; see " << SaveScreenshot("frame");
    const int cell = FirstCellWidth(shot);
    EXPECT_NEAR(cell, shown_width / kFrameCodeColumns, kCellSlack)
        << "the frame's cells are " << cell << " pixels wide in a window of " << Describe(*area) << "; see "
        << SaveScreenshot("cells");
    EXPECT_GE(cell, kScale * layout.width / kFrameCodeColumns - kCellSlack);

    ASSERT_NO_FATAL_FAILURE(CloseProgram());
    ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Programs, HiDpi, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace e2e
