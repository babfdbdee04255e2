// Long files: frames counted from a container's index are those a scan finds, counting stops
// at once when the graph goes, and frame numbers stay exact far into a long file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

extern "C" {
#include <libavformat/avformat.h>
}

#include "file/frame_times.h"
#include "file/media_file.h"
#include "graph_fixture.h"

namespace media_test {
namespace {

using platform::media::FrameTiming;
using platform::media::MediaFile;

// `clip` `copies` times over, by stream copy (cheap: nothing is encoded again).
std::string LongCopy(const Clip& clip, int copies) {
    std::string source = ClipPath(clip);
    if (source.empty()) return "";
    std::string path = ClipDirectory() + "/long" + std::to_string(copies) + "-" + clip.name;
    std::string command = "ffmpeg -v error -y -stream_loop " + std::to_string(copies - 1) + " -i '" + source +
                          "' -c copy '" + path + "' 2>&1";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "could not make " << path << " with: " << command;
        return "";
    }
    return path;
}

std::vector<std::int64_t> Sorted(std::vector<std::int64_t> times) {
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

TEST(FrameTimes, TheIndexGivesWhatAScanGives) {
    std::vector<Clip> clips = ContainerClips();
    clips.insert(clips.end(), RealLayoutClips().begin(), RealLayoutClips().end());
    clips.push_back(VariableRateClip());
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        std::unique_ptr<MediaFile> file;
        ASSERT_EQ(S_OK, MediaFile::Open(ClipPath(clip), &file));
        int video = av_find_best_stream(file->Context(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        ASSERT_GE(video, 0);
        FrameTiming probed = ProbeFrameTiming(*file, video);
        FrameTiming by_index = probed, by_scan = probed;
        std::vector<std::int64_t> indexed, scanned;
        ASSERT_TRUE(VideoFrameTimes(*file, video, &by_index, &indexed));
        ASSERT_TRUE(VideoFrameTimes(*file, video, &by_scan, &scanned, false));
        EXPECT_EQ(by_scan, by_index);
        EXPECT_EQ(Sorted(scanned), Sorted(indexed));
        EXPECT_EQ(static_cast<size_t>(clip.frames), Sorted(scanned).size());
    }
}

class LongFileTest : public MediaTest, public ::testing::WithParamInterface<Clip> {};

// Far into a file of many copies of a clip, frame k shows the clip's frame k % its length.
TEST_P(LongFileTest, FramesStayExactAfterTheSwitchToFrames) {
    constexpr int kCopies = 40;
    const Clip& clip = GetParam();
    std::string path = LongCopy(clip, kCopies);
    ASSERT_FALSE(path.empty());
    Graph graph;
    graph.Create(true);
    ASSERT_TRUE(SUCCEEDED(graph.Render(path)));
    graph.StepInFrames();
    LONGLONG earliest = 1, latest = 1;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    ASSERT_EQ(kCopies * clip.frames - 1, latest);
    LONGLONG first = 0;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&first, AM_SEEKING_AbsolutePositioning, &first,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    // The run's own completion first, so that each step below is answered by its own.
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    std::mt19937 random(17);
    std::vector<LONGLONG> frames = {0, latest, latest - 1, clip.frames, clip.frames - 1};
    for (int i = 0; i < 12; ++i) frames.push_back(static_cast<LONGLONG>(random() % (latest + 1)));
    for (LONGLONG frame : frames) {
        ASSERT_TRUE(StepTo(graph, frame)) << frame;
        EXPECT_EQ(frame % clip.frames, graph.GrabbedFrame()) << frame;
    }
    EXPECT_EQ(0, NextEvent(graph.events, 100));
}

// AVI and MOV from their indexes, ASF by a scan.
const Clip kLongClips[] = {ContainerClips()[0], ContainerClips()[2], ContainerClips()[6]};
INSTANTIATE_TEST_SUITE_P(Containers, LongFileTest, ::testing::ValuesIn(kLongClips),
                         [](const ::testing::TestParamInfo<Clip>& info) { return TestNameOf(info.param.name); });

TEST_F(MediaTest, ReleasingTheGraphStopsTheCountingAtOnce) {
    using Clock = std::chrono::steady_clock;
    // MPEG-PS has no index: its frames are counted by reading the whole file (about 110 MB,
    // two hours and a half of the small clip).
    std::string path = LongCopy(ContainerClips()[4], 3000);
    ASSERT_FALSE(path.empty());
    Clock::duration whole;
    {
        // A player's graph counts nothing until asked: the whole count is the switch.
        Graph graph;
        graph.Create(false);
        ASSERT_TRUE(SUCCEEDED(graph.Render(path)));
        auto start = Clock::now();
        ASSERT_EQ(S_OK, graph.seeking->SetTimeFormat(&TIME_FORMAT_FRAME));
        whole = Clock::now() - start;
    }
    Graph graph;
    graph.Create(true);
    ASSERT_TRUE(SUCCEEDED(graph.Render(path)));  // a graph with a grabber starts counting
    auto start = Clock::now();
    graph.Release();
    Clock::duration release = Clock::now() - start;
    std::printf("counting the frames: %.3f s; releasing while they are counted: %.3f s\n",
                std::chrono::duration<double>(whole).count(), std::chrono::duration<double>(release).count());
    EXPECT_LT(release * 4, whole) << std::chrono::duration<double>(release).count() << " s to release, "
                                  << std::chrono::duration<double>(whole).count() << " s to count";
}

}  // namespace
}  // namespace media_test
