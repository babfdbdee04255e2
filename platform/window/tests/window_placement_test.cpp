// The geometry of a window that opens beside the process's others: the place and size
// PlaceBeside gives on a 1280×1024 work area with openbox's frame (2 wide, 25 high, of it 20 on
// top), and FitInside's shapes.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "window.h"

namespace platform::window {
namespace {

constexpr SIZE kRoom{1280, 1024};
constexpr SIZE kFrame{2, 25};
constexpr LONG kCaption = 20;
constexpr LONG kLeastSide = 160;
// A 640×480 program window as openbox centres it, and at the top left.
constexpr RECT kCentred{320, 272, 960, 752};
constexpr RECT kTopLeft{0, 0, 640, 480};

struct PlaceCase {
    const char* name;
    std::vector<RECT> taken;
    SIZE asked;
    SIZE room;
    SIZE client;  // the client area it takes
    RECT frame;   // and where it goes
    bool covers;  // whether it must cover some of `taken` (never a title bar)
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

const PlaceCase kPlaceCases[] = {
    {"RoomRightOfIt", {kTopLeft}, {320, 240}, kRoom, {320, 240}, {640, 0, 962, 265}, false},
    {"BelowWhenTheRightIsTaken",
     {kTopLeft, {640, 0, 1280, 480}},
     {640, 360},
     kRoom,
     {640, 360},
     {0, 480, 642, 865},
     false},
    // Centred, it leaves 320 pixels either side and 272 above and below: the widest strip
    // holds the clip's shape at 439×247, frame and all exactly 272 high.
    {"SmallerInTheStripBelow", {kCentred}, {640, 360}, kRoom, {439, 247}, {320, 752, 761, 1024}, false},
    // First fitted to the work area (1278×719), then down to what the strip holds.
    {"FullHdSmallerStill", {kCentred}, {1920, 1080}, kRoom, {439, 247}, {320, 752, 761, 1024}, false},
    // Standing upright, the strips at the sides are the larger room.
    {"PortraitAtTheSide", {kCentred}, {360, 640}, kRoom, {318, 566}, {960, 272, 1280, 863}, false},
    {"NoRoomKnownRightOfIt", {{100, 100, 740, 580}}, {320, 240}, {0, 0}, {320, 240}, {740, 100, 1062, 365}, false},
    {"SmallerThanTheLeastStaysSo", {{0, 0, 1280, 900}}, {100, 20}, kRoom, {100, 20}, {0, 900, 102, 945}, false},
    // The whole work area taken: the least size, inside the window but below its title bar.
    {"NoRoomLeavesTheTitleBar", {{0, 0, 1280, 1024}}, {640, 360}, kRoom, {160, 90}, {0, 909, 162, 1024}, true},
};

class PlaceBesideTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceBesideTest, TakesTheLargestPlaceThatLeavesTheOthersWhole) {
    const PlaceCase& c = GetParam();
    PlacementRequest request;
    request.client = c.asked;
    request.frame = kFrame;
    request.caption = kCaption;
    request.room = c.room;
    request.least_side = kLeastSide;
    const Placement place = PlaceBeside(c.taken, request);
    EXPECT_EQ(place.client.cx, c.client.cx);
    EXPECT_EQ(place.client.cy, c.client.cy);
    const RECT& f = place.frame;
    EXPECT_EQ(f.right - f.left, place.client.cx + kFrame.cx);
    EXPECT_EQ(f.bottom - f.top, place.client.cy + kFrame.cy);
    bool covers = false;
    for (const RECT& r : c.taken) {
        const bool across = f.left < r.right && r.left < f.right;
        covers |= across && f.top < r.bottom && r.top < f.bottom;
        EXPECT_FALSE(across && f.top < r.top + kCaption && r.top < f.bottom) << "covers a title bar";
    }
    EXPECT_EQ(covers, c.covers);
    if (c.room.cx > 0) {
        EXPECT_TRUE(f.left >= 0 && f.top >= 0 && f.right <= c.room.cx && f.bottom <= c.room.cy) << "leaves the room";
    }
    EXPECT_EQ(f.left, c.frame.left);
    EXPECT_EQ(f.top, c.frame.top);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaceBesideTest, ::testing::ValuesIn(kPlaceCases),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

struct FitCase {
    SIZE size, room, fitted;
};

TEST(FitInsideTest, KeepsTheShapeWhereItMustShrink) {
    const FitCase cases[] = {
        {{640, 360}, {1278, 999}, {640, 360}},     // fits
        {{1920, 1080}, {1278, 999}, {1278, 719}},  // the width touches
        {{1080, 1920}, {1278, 999}, {562, 999}},   // the height touches
        {{1920, 1080}, {0, 0}, {1920, 1080}},      // no room known
        {{4000, 1}, {100, 100}, {100, 1}},         // never below one pixel
    };
    for (const FitCase& c : cases) {
        const SIZE fitted = FitInside(c.size, c.room);
        EXPECT_EQ(fitted.cx, c.fitted.cx) << c.size.cx << "x" << c.size.cy;
        EXPECT_EQ(fitted.cy, c.fitted.cy) << c.size.cx << "x" << c.size.cy;
    }
}

}  // namespace
}  // namespace platform::window
