// AVIs with B-frames, whose chunks carry decoding slots and no presentation times: a player's
// graph plays them through its one opening of the file, and how late the decoder brings its
// frames out is learned only once frame numbers are asked for; those numbers are then the
// frames FFmpeg decodes, stepped to and sought.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "file/media_file.h"
#include "graph_fixture.h"

namespace media_test {
namespace {

// As such files are found: H.264 from x264 with its B-frames as references (two frames of
// delay) and without, and MPEG-4 part 2 from FFmpeg's encoder (one frame).
std::vector<Clip> BFrameAvis() {
    return {
        {"h264_pyramid.avi", "-c:v libx264 -preset veryfast -bf 3 -g 25", "-c:a mp2 -b:a 64k", 75, 160, 120, false},
        {"h264_flat_bframes.avi", "-c:v libx264 -preset veryfast -bf 2 -x264-params b-pyramid=none -g 12", "", 50, 160,
         120, false},
        {"mpeg4_2bframes.avi", "-c:v mpeg4 -bf 2 -g 12 -q:v 4", "-c:a mp2 -b:a 64k", 50, 160, 120, false},
    };
}

class BFrameAviTest : public MediaTest, public ::testing::WithParamInterface<Clip> {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        path_ = ClipPath(GetParam());
        ASSERT_FALSE(path_.empty());
        decoded_ = DecodedFrameNumbers(path_, GetParam().width, GetParam().height);
        ASSERT_EQ(static_cast<size_t>(GetParam().frames), decoded_.size());
    }

    // Frames from afar: the last first (a seek alone reaches it), both ends, the middle.
    std::vector<LONGLONG> FarApart() const {
        const LONGLONG latest = static_cast<LONGLONG>(decoded_.size()) - 1;
        return {latest, 0, latest / 2, latest - 1, 1, latest / 2 + 1, 2, latest};
    }

    std::string path_;
    std::vector<int> decoded_;  // the number drawn in FFmpeg's Nth decoded frame
};

bool WaitForPictures(size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> lock(Recorded().mutex);
            if (Recorded().drawn.size() >= count) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_P(BFrameAviTest, PlayerReadsThroughOneOpeningUntilFramesAreAskedForThenTheyAreFfmpegs) {
    using platform::media::MediaFile;
    const long long openings = MediaFile::OpeningCount();
    Graph graph;
    graph.Create(false);
    ASSERT_TRUE(SUCCEEDED(graph.Render(path_)));
    LONGLONG earliest = -1, latest = -1;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_TRUE(WaitForPictures(3)) << "no pictures played";
    EXPECT_EQ(openings + 1, MediaFile::OpeningCount()) << "RenderFile and playing: no second opening to decode ahead";
    {
        std::lock_guard<std::mutex> lock(Recorded().mutex);
        const std::vector<int> first(decoded_.begin(), decoded_.begin() + 3);
        EXPECT_EQ(first, std::vector<int>(Recorded().drawn.begin(), Recorded().drawn.begin() + 3));
    }

    ASSERT_EQ(S_OK, graph.control->Stop());
    while (NextEvent(graph.events, 0) != 0) {
    }
    ASSERT_EQ(S_OK, graph.seeking->SetTimeFormat(&TIME_FORMAT_FRAME));
    LONGLONG frames = 0;
    ASSERT_EQ(S_OK, graph.seeking->GetDuration(&frames));
    ASSERT_EQ(static_cast<LONGLONG>(decoded_.size()), frames);
    // Frame 0 alone, so that no other segment's end is waited for in its place.
    LONGLONG current = 0, stop = 0;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    for (LONGLONG frame : FarApart()) {
        ResetRecord();
        ASSERT_TRUE(StepTo(graph, frame)) << "frame " << frame;
        std::lock_guard<std::mutex> lock(Recorded().mutex);
        ASSERT_FALSE(Recorded().drawn.empty()) << "frame " << frame;
        EXPECT_EQ(decoded_[static_cast<size_t>(frame)], Recorded().drawn.back()) << "frame " << frame;
        EXPECT_EQ(frame, Recorded().numbered.back()) << "frame " << frame;
    }
}

TEST_P(BFrameAviTest, EveryFrameSteppedAndSoughtIsFfmpegsFrameOfThatNumber) {
    Graph graph;
    LONGLONG latest = 0;
    ASSERT_NO_FATAL_FAILURE(graph.StartStepping(path_, 0, &latest));
    ASSERT_EQ(static_cast<LONGLONG>(decoded_.size()) - 1, latest);
    std::vector<int> shown = {graph.GrabbedFrame()};
    for (LONGLONG frame = 1; frame <= latest; ++frame) {
        ASSERT_TRUE(StepTo(graph, frame)) << "frame " << frame;
        shown.push_back(graph.GrabbedFrame());
    }
    EXPECT_EQ(decoded_, shown);
    for (LONGLONG frame : FarApart()) {
        ASSERT_TRUE(StepTo(graph, frame)) << "frame " << frame;
        EXPECT_EQ(decoded_[static_cast<size_t>(frame)], graph.GrabbedFrame()) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BFrameAviTest, ::testing::ValuesIn(BFrameAvis()), ClipTestName);

}  // namespace
}  // namespace media_test
