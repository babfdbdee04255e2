// Frame numbering by table: sequences of decoded pictures' stamps and the numbers and times
// they get, with and without a frame table, by presentation times, by guessed ones (MPEG-PS)
// and on files joined end to end; and a seek starting the count again.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

#include "engine/frame_numbering.h"

namespace platform::media {
namespace {

constexpr std::int64_t kNone = AV_NOPTS_VALUE;
constexpr LONGLONG kRestart = -2;  // in `numbers`: a seek before the picture

// A frame every 40 ticks from 0; the second of two joined files from byte 9000 on, its own
// times starting again at 0 and moved onto the line 4000 ticks on (frame 100).
FrameTable Table(bool joined) {
    FrameTable table;
    std::vector<std::int64_t> times;
    for (int i = 0; i < 200; ++i) times.push_back(i * 40);
    table.Assign(times);
    if (joined) {
        FrameTable::Joins joins;
        joins.parts = {{9000, 4000}};
        table.AssignJoins(joins);
    }
    return table;
}

struct NumberingCase {
    std::string name;
    bool counted;  // a frame table
    bool joined;
    FrameTiming timing;
    std::vector<PictureStamp> stamps;
    std::vector<LONGLONG> numbers;  // kRestart: Restart() before this stamp, which gets the next
};

TEST(FrameNumbering, PicturesAreNumberedByTheirStampsOrCountedOnFromTheLastNumbered) {
    const std::vector<NumberingCase> cases = {
        {"uncounted frames are numbered as they come, from 0 after a seek",
         false,
         false,
         FrameTiming::kPresentation,
         {{kNone, 800}, {kNone, 40}, {kNone, kNone}, {kNone, 0}},
         {0, 1, 2, kRestart, 0}},
        {"by their presentation times, to the nearest frame",
         true,
         false,
         FrameTiming::kPresentation,
         {{80, 80}, {kNone, 121}, {kNone, 158}, {0, 0}},
         {2, 3, 4, 0}},
        {"a picture without a time before any had one cannot be told",
         true,
         false,
         FrameTiming::kPresentation,
         {{kNone, kNone}, {kNone, 400}, {kNone, kNone}, {kNone, kNone}},
         {-1, 10, 11, 12}},
        {"a seek forgets where the count was",
         true,
         false,
         FrameTiming::kPresentation,
         {{kNone, 400}, {kNone, kNone}, {kNone, kNone}},
         {10, kRestart, -1}},
        {"guessed times: only a packet's own, FFmpeg's guesses are off after a seek",
         true,
         false,
         FrameTiming::kGuessed,
         {{kNone, 400}, {200, 400}},
         {-1, 5}},
        {"guessed times: once one is numbered the rest are counted, whatever they say",
         true,
         false,
         FrameTiming::kGuessed,
         {{200, 200}, {200, 200}, {kNone, 280}, {120, 120}},
         {5, 6, 7, 8}},
        {"decoding slots: FFmpeg's best effort",
         true,
         false,
         FrameTiming::kDecodeSlots,
         {{kNone, 120}, {kNone, 160}},
         {3, 4}},
        {"joined files: each picture on the line of the part it was read from",
         true,
         true,
         FrameTiming::kGuessed,
         {{3960, 3960, 0}, {kRestart, kRestart, 0}, {0, 0, 1}, {kNone, kNone, 1}},
         {99, kRestart, 100, 101}},
    };
    for (const NumberingCase& c : cases) {
        const FrameTable table = Table(c.joined);
        FrameNumbering numbering;
        size_t stamp = 0;
        for (size_t i = 0; i < c.numbers.size(); ++i) {
            if (c.numbers[i] == kRestart) {
                numbering.Restart();
                if (c.stamps[stamp].pts == kRestart) ++stamp;  // a placeholder in the stamps
                continue;
            }
            ASSERT_LT(stamp, c.stamps.size()) << c.name;
            EXPECT_EQ(c.numbers[i], numbering.Number(c.counted ? &table : nullptr, c.timing, c.stamps[stamp]))
                << c.name << ", picture " << stamp;
            ++stamp;
        }
    }
}

struct TimingCase {
    std::string name;
    std::vector<std::optional<REFERENCE_TIME>> known;  // nullopt: not known; kRestartTime: a seek
    REFERENCE_TIME frame_time;
    std::vector<REFERENCE_TIME> times;
};

constexpr REFERENCE_TIME kRestartTime = -7;

TEST(FrameNumbering, PicturesWithoutATimeFollowTheLastTimedOneByAFrame) {
    const std::vector<TimingCase> cases = {
        {"known times are the pictures' own", {100, 50, 900}, 400000, {100, 50, 900}},
        {"the first without a time is at the segment's start", {std::nullopt, 5000}, 400000, {3000, 5000}},
        {"later ones a frame after the last",
         {5000, std::nullopt, std::nullopt, 9000},
         400000,
         {5000, 405000, 805000, 9000}},
        {"without a frame rate, a unit after the last: never at the same time",
         {5000, std::nullopt, std::nullopt},
         0,
         {5000, 5001, 5002}},
        {"after a seek, at the segment's start again", {5000, kRestartTime, std::nullopt}, 400000, {5000, 3000}},
    };
    for (const TimingCase& c : cases) {
        FrameNumbering numbering;
        std::vector<REFERENCE_TIME> times;
        for (const std::optional<REFERENCE_TIME>& known : c.known) {
            if (known == kRestartTime) {
                numbering.Restart();
                continue;
            }
            times.push_back(numbering.Time(known, c.frame_time, 3000));
        }
        EXPECT_EQ(c.times, times) << c.name;
    }
}

}  // namespace
}  // namespace platform::media
