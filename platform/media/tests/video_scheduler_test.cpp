// The video scheduler on a clock the test moves: each picture at its time and not before,
// those behind even the picture after them left out, pictures in frames and the watched ones off
// the clock, the end after the last picture's time, and nothing of a superseded segment shown.
#include <algorithm>

#include "engine/video_scheduler.h"
#include "engine_fixture.h"
#include "media.h"

namespace platform::media {
namespace {

constexpr REFERENCE_TIME kFrame = 400000;  // 40 ms

class VideoSchedulerTest : public EngineFixture {
protected:
    void SetUp() override {
        context_.playback->video_renderer = std::make_unique<RecordingVideoRenderer>(&recorded_, &clock_);
        context_.playback->video_format.average_frame_time = kFrame;
        scheduler_ = std::make_unique<VideoScheduler>(&context_);
        scheduler_->Start();
    }
    void TearDown() override {
        Quit();
        scheduler_.reset();
    }
    static PictureItem Picture(LONGLONG number, REFERENCE_TIME media_time, Generation generation = 1) {
        PictureItem picture;
        picture.frame.frame_number = number;
        picture.frame.media_time = media_time;
        picture.frame.generation = generation;
        return picture;
    }
    static PictureItem End(REFERENCE_TIME last_until, Generation generation = 1) {
        PictureItem end;
        end.end = true;
        end.last_until = last_until;
        end.frame.generation = generation;
        return end;
    }
    bool WaitForFrames(size_t count) {
        return recorded_.WaitUntil([&] { return recorded_.frames.size() >= count; });
    }
    std::vector<LONGLONG> Numbers() {
        std::lock_guard<std::mutex> lock(recorded_.mutex);
        std::vector<LONGLONG> numbers;
        for (const VideoFrame& frame : recorded_.frames) numbers.push_back(frame.frame_number);
        return numbers;
    }

    std::unique_ptr<VideoScheduler> scheduler_;
};

TEST_F(VideoSchedulerTest, EachPictureComesAtItsTimeThoseBehindTheNextAreLeftOut) {
    for (LONGLONG n = 0; n < 6; ++n) PushPicture(Picture(n, n * kFrame));
    PushPicture(End(6 * kFrame));
    const REFERENCE_TIME base = WaitForBase();
    // The segment starts on the clock a lead after the first ask.
    EXPECT_EQ(clock_.Now() + kStartLead, base);
    clock_.Set(base);
    ASSERT_TRUE(WaitForFrames(1));
    const long long dropped_before = LatePicturesDropped();
    // Past picture 3's time, short of 4's: 1 and 2 are behind the picture after them.
    clock_.Set(base + 3 * kFrame + kFrame / 4);
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_EQ(2, LatePicturesDropped() - dropped_before);
    clock_.Set(base + 4 * kFrame + kFrame / 4);
    ASSERT_TRUE(WaitForFrames(3));
    // Far past the rest: the last picture has no picture after it to be behind.
    clock_.Set(base + 10 * kFrame);
    ASSERT_TRUE(recorded_.WaitUntil([&] { return recorded_.ends.size() == 1; }));
    EXPECT_EQ((std::vector<LONGLONG>{0, 3, 4, 5}), Numbers());
    std::lock_guard<std::mutex> lock(recorded_.mutex);
    for (size_t i = 0; i < recorded_.frames.size(); ++i)
        EXPECT_GE(recorded_.frames_at[i], base + recorded_.frames[i].media_time) << "picture " << i;
    EXPECT_EQ(1u, recorded_.ends.front());
}

TEST_F(VideoSchedulerTest, TheEndWaitsForTheLastPictureToHaveHadItsTime) {
    PushPicture(Picture(0, 0));
    PushPicture(End(kFrame));
    const REFERENCE_TIME base = WaitForBase();
    clock_.Set(base);
    ASSERT_TRUE(WaitForFrames(1));
    clock_.Set(base + kFrame);
    ASSERT_TRUE(recorded_.WaitUntil([&] { return recorded_.ends.size() == 1; }));
    std::lock_guard<std::mutex> lock(recorded_.mutex);
    EXPECT_GE(recorded_.ends_at.front(), base + kFrame);
}

TEST_F(VideoSchedulerTest, PicturesInFramesGoAtOnceAndTheMonitorsEndIsTheGraphs) {
    NewSegment(2, 0, true);
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        context_.segment.video_watch_only = true;
    }
    // Far in the future on a clock that never moves.
    PushPicture(Picture(40, 900 * kSecond, 2), 2);
    PushPicture(Picture(41, 901 * kSecond, 2), 2);
    PushPicture(End(-1, 2), 2);
    ASSERT_TRUE(recorded_.WaitUntil([&] { return recorded_.segment_ends.size() == 1; }));
    EXPECT_EQ((std::vector<LONGLONG>{40, 41}), Numbers());
    std::lock_guard<std::mutex> lock(recorded_.mutex);
    for (const VideoFrame& frame : recorded_.frames) EXPECT_TRUE(frame.watch_only);
    // The window only watches: it is not told the end.
    EXPECT_TRUE(recorded_.ends.empty());
    EXPECT_EQ(2u, recorded_.segment_ends.front());
}

TEST_F(VideoSchedulerTest, NothingOfASupersededSegmentIsShownAndTheRewindPictureGoesAtOnce) {
    PushPicture(Picture(0, 0));
    PushPicture(Picture(1, kFrame));
    WaitForBase();
    // The clock never reaches them: a seek supersedes them first.
    NewSegment(2, 2 * kFrame);
    PictureItem rewind = Picture(5, 5 * kFrame, 2);
    rewind.at_once = true;
    PushPicture(std::move(rewind), 2);
    ASSERT_TRUE(WaitForFrames(1));
    EXPECT_EQ((std::vector<LONGLONG>{5}), Numbers());
    {
        std::lock_guard<std::mutex> lock(recorded_.mutex);
        EXPECT_EQ(2u, recorded_.frames.front().generation);
    }
    // Shown ahead of its time, it is not where playback is: that is the segment's start.
    for (int i = 0; i < 60000; ++i) {
        {
            std::lock_guard<std::mutex> lock(context_.mutex);
            if (context_.last_presented_generation == 2) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> lock(context_.mutex);
    EXPECT_EQ(2u, context_.last_presented_generation);
    EXPECT_EQ(2 * kFrame, context_.last_presented_time);
}

}  // namespace
}  // namespace platform::media
