// The frame table against the plain sorted list it stands for, on regular and irregular
// times, and what a long constant-rate film costs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "file/frame_table.h"

namespace platform::media {
namespace {

// What the table must answer, worked out on the plain list.
struct Plain {
    std::vector<std::int64_t> times;
    std::int64_t Covering(std::int64_t t) const {
        auto it = std::upper_bound(times.begin(), times.end(), t);
        return it == times.begin() ? 0 : (it - times.begin()) - 1;
    }
    std::int64_t Nearest(std::int64_t t) const {
        auto it = std::lower_bound(times.begin(), times.end(), t);
        if (it == times.end()) return static_cast<std::int64_t>(times.size()) - 1;
        std::int64_t after = it - times.begin();
        if (it == times.begin()) return 0;
        return (t - times[after - 1] < times[after] - t) ? after - 1 : after;
    }
};

TEST(FrameTable, AnswersAsTheSortedListOfItsTimes) {
    std::mt19937 random(5);
    std::vector<std::vector<std::int64_t>> cases = {
        {}, {7}, {3, 3}, {0, 40, 80, 120}, {1000, 0, 500},
    };
    // Constant rate with a gap, variable rate, a step that changes, B-frame order.
    std::vector<std::int64_t> mixed;
    for (int i = 0; i < 50; ++i) mixed.push_back(i * 3600);
    for (int i = 0; i < 30; ++i) mixed.push_back(500000 + i * 1800);
    for (int i = 0; i < 40; ++i) mixed.push_back(900000 + static_cast<std::int64_t>(random() % 100000));
    std::shuffle(mixed.begin(), mixed.end(), random);
    cases.push_back(mixed);
    for (const auto& times : cases) {
        FrameTable table;
        table.Assign(times);
        Plain plain{times};
        std::sort(plain.times.begin(), plain.times.end());
        plain.times.erase(std::unique(plain.times.begin(), plain.times.end()), plain.times.end());
        ASSERT_EQ(static_cast<std::int64_t>(plain.times.size()), table.Count());
        for (std::int64_t f = 0; f < table.Count(); ++f) ASSERT_EQ(plain.times[f], table.TimeOf(f)) << f;
        if (plain.times.empty()) continue;
        for (std::int64_t t = plain.times.front() - 5000; t <= plain.times.back() + 5000; t += 37) {
            ASSERT_EQ(plain.Covering(t), table.Covering(t)) << t;
            ASSERT_EQ(plain.Nearest(t), table.Nearest(t)) << t;
        }
    }
}

TEST(FrameTable, ThreeHoursAtSixtyFramesASecondTakeAFewBytes) {
    constexpr std::int64_t kFrames = 3 * 3600 * 60;
    std::vector<std::int64_t> times(kFrames);
    for (std::int64_t i = 0; i < kFrames; ++i) times[i] = 1500 + i * 1500;  // 90 kHz ticks
    FrameTable table;
    table.Assign(std::move(times));
    EXPECT_EQ(kFrames, table.Count());
    EXPECT_EQ(1500 + (kFrames - 1) * 1500, table.TimeOf(kFrames - 1));
    EXPECT_EQ(kFrames / 2, table.Covering(1500 + (kFrames / 2) * 1500 + 700));
    EXPECT_LE(table.MemoryBytes(), 64u);

    // A phone's jittery clock: no two steps alike, so no run; 8 bytes a frame at most.
    std::mt19937 random(3);
    std::vector<std::int64_t> jitter;
    std::int64_t t = 0;
    for (int i = 0; i < 100000; ++i) jitter.push_back(t += 1490 + static_cast<std::int64_t>(random() % 21));
    table.Assign(jitter);
    EXPECT_EQ(jitter[76543], table.TimeOf(76543));
    EXPECT_LE(table.MemoryBytes(), jitter.size() * sizeof(std::int64_t) + 1024);
}

}  // namespace
}  // namespace platform::media
