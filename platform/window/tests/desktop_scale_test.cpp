// The desktop's scale: where it comes from (GDK_SCALE, else Xft.dpi in the resources), how
// logical coordinates become X pixels and back, and a window's geometry through it.
#include <gtest/gtest.h>

#include "user/window_internal.h"
#include "x11/desktop_scale_setting.h"

namespace platform::window {
namespace {

struct SettingCase {
    const char* gdk_scale;
    const char* resources;
    int x_pixels, logical;
};

TEST(DesktopScaleSetting, FromGdkScaleElseXftDpiElseOne) {
    const SettingCase cases[] = {
        {nullptr, nullptr, 1, 1},
        {"2", nullptr, 2, 1},
        {"3", "Xft.dpi: 96\n", 3, 1},  // GDK_SCALE wins, as in GTK
        {"1", "Xft.dpi: 192\n", 1, 1},
        {"2.5", nullptr, 2, 1},  // a whole number, as GTK reads it
        {"0", nullptr, 1, 1},
        {"", "Xft.dpi: 192\n", 1, 1},  // set but empty: GTK's 1 too
        {"-2", nullptr, 1, 1},
        {"lots", nullptr, 1, 1},
        {"4000", nullptr, 1, 1},
        {nullptr, "Xft.dpi:\t192\n", 2, 1},
        {nullptr, "Xcursor.size: 48\nXft.dpi: 144\nXft.antialias: 1\n", 3, 2},
        {nullptr, "Xft.dpi: 120\n", 5, 4},
        {nullptr, "Xft.dpi: 168\n", 7, 4},
        {nullptr, "*dpi: 144\n", 3, 2},  // a wildcard the resource database matches
        {nullptr, "Xft.dpi: 143.6\n", 3, 2},
        {nullptr, "Xft.dpi: 101\n", 1, 1},  // a screen's measured dpi: no stretch of 5 %
        {nullptr, "Xft.dpi: 72\n", 1, 1},   // never smaller
        {nullptr, "Xft.dpi: 96\n", 1, 1},
        {nullptr, "Xft.dpi: many\n", 1, 1},
        {nullptr, "Xft.antialias: 1\n", 1, 1},
        {nullptr, "", 1, 1},
    };
    for (const SettingCase& c : cases) {
        const DesktopScale scale = ScaleFromSettings(c.gdk_scale, c.resources);
        EXPECT_EQ(scale.x_pixels, c.x_pixels)
            << (c.gdk_scale ? c.gdk_scale : "unset") << " / " << (c.resources ? c.resources : "none");
        EXPECT_EQ(scale.logical, c.logical)
            << (c.gdk_scale ? c.gdk_scale : "unset") << " / " << (c.resources ? c.resources : "none");
    }
}

struct MappingCase {
    DesktopScale scale;
    int logical;     // an edge or a position
    int x;           // where it begins in X pixels
    int x_size;      // an X span from 0
    int size_shown;  // the logical pixels that span shows
};

TEST(DesktopScale, MapsEdgesPointsAndSizes) {
    const MappingCase cases[] = {
        {{1, 1}, 0, 0, 0, 0},       {{1, 1}, 7, 7, 7, 7},       {{1, 1}, -3, -3, 1, 1},         {{2, 1}, 0, 0, 1, 1},
        {{2, 1}, 7, 14, 7, 4},      {{2, 1}, -3, -6, 935, 468}, {{2, 1}, 640, 1280, 1278, 639}, {{3, 2}, 1, 2, 1, 1},
        {{3, 2}, 2, 3, 2, 1},       {{3, 2}, 3, 5, 3, 2},       {{3, 2}, 5, 8, 5, 3},           {{3, 2}, -1, -1, 4, 3},
        {{3, 2}, -3, -4, 960, 640}, {{3, 2}, 641, 962, 0, 0},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale.x_pixels << "/" << c.scale.logical << " at " << c.logical);
        EXPECT_EQ(c.scale.ToX(c.logical), c.x);
        EXPECT_EQ(c.scale.FromX(c.x), c.logical);
        EXPECT_EQ(c.scale.SizeFromX(c.x_size), c.size_shown);
    }
}

// Every X pixel shows exactly one logical pixel, the one a click there hits, and each logical
// pixel gets at least one: nothing is drawn where a click would land elsewhere.
TEST(DesktopScale, EveryXPixelShowsTheLogicalPixelItsClickHits) {
    const DesktopScale scales[] = {{1, 1}, {5, 4}, {3, 2}, {7, 4}, {2, 1}, {3, 1}};
    for (const DesktopScale& scale : scales) {
        for (int l = -20; l < 200; ++l) {
            const int begin = scale.ToX(l), end = scale.ToX(l + 1);
            ASSERT_GE(end - begin, 1) << scale.x_pixels << "/" << scale.logical << " at " << l;
            for (int x = begin; x < end; ++x) ASSERT_EQ(scale.FromX(x), l) << scale.x_pixels << "/" << scale.logical;
        }
    }
}

TEST(DesktopScale, AnExposedRectangleInvalidatesEveryLogicalPixelItShows) {
    const DesktopScale half{3, 2};
    // X pixels 4..7 show logical pixels 2 (X 3, 4), 3 (5) and 4 (6, 7).
    const RECT logical = half.RectFromX(RECT{4, 0, 8, 3});
    EXPECT_EQ(logical.left, 2);
    EXPECT_EQ(logical.right, 5);
    EXPECT_EQ(logical.top, 0);
    EXPECT_EQ(logical.bottom, 2);
    const RECT x = half.RectToX(RECT{2, 0, 5, 2});
    EXPECT_EQ(x.left, 3);
    EXPECT_EQ(x.right, 8);
    EXPECT_EQ(x.bottom, 3);
}

struct GeometryCase {
    DesktopScale scale;
    int outer_width, outer_height;  // what the program asks for
    int x_width, x_height;          // the X client, less the manager's frame (1, 1, 20, 5)
    int width, height;              // the client the program sees
};

// A top-level window's outer size is the one scaled: the frame the manager adds is its own,
// and the program's 640 x 480 is 1280 x 960 X pixels at a scale of 2, frame and all.
TEST(WindowScaling, TopLevelOuterSizeScaledFrameAndAll) {
    const GeometryCase cases[] = {
        {{1, 1}, 640, 480, 638, 455, 638, 455},
        {{2, 1}, 640, 480, 1278, 935, 639, 468},
        {{3, 2}, 641, 481, 960, 697, 640, 465},
        {{3, 2}, 1, 1, 0, 0, 0, 0},
    };
    const FrameExtents manager_frame{1, 1, 20, 5};
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale.x_pixels << "/" << c.scale.logical << " " << c.outer_width);
        WindowRecord record;
        SetFrameLocked(record, manager_frame, c.scale);
        SetOuterSizeLocked(record, c.outer_width, c.outer_height, c.scale);
        EXPECT_EQ(record.x_width, c.x_width);
        EXPECT_EQ(record.x_height, c.x_height);
        EXPECT_EQ(record.client_width, c.width);
        EXPECT_EQ(record.client_height, c.height);
        if (c.x_width == 0) continue;
        // Where the manager put it (frame at the screen's 0, 0): the outer size asked for.
        const RECT outer = OuterRectFromX(record.x_frame, record.x_width, record.x_height, POINT{1, 20}, c.scale);
        EXPECT_EQ(outer.left, 0);
        EXPECT_EQ(outer.top, 0);
        EXPECT_EQ(outer.right, c.outer_width);
        EXPECT_EQ(outer.bottom, c.outer_height);
        // The frame the program counts with covers the manager's.
        EXPECT_GE(c.scale.ToX(record.frame.top), manager_frame.top);
        EXPECT_GE(c.scale.ToX(record.frame.left), manager_frame.left);
    }
}

// Children side by side meet in X pixels as they do logically, at odd places and sizes.
TEST(WindowScaling, ChildrenCoverTheXPixelsBetweenTheirEdges) {
    const DesktopScale half{3, 2};
    WindowRecord left, right;
    left.x = 3;
    SetChildSizeLocked(left, 5, 3, half);
    right.x = 8;
    SetChildSizeLocked(right, 7, 3, half);
    EXPECT_EQ(left.client_width, 5);
    EXPECT_EQ(half.ToX(left.x), 5);
    EXPECT_EQ(left.x_width, 7);  // X 5..11
    EXPECT_EQ(half.ToX(right.x), half.ToX(left.x) + left.x_width);
    EXPECT_EQ(right.x_width, 11);  // X 12..22, up to logical 15 at X 23
    EXPECT_EQ(left.x_height, 5);
}

}  // namespace
}  // namespace platform::window
