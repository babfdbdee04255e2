// Frame positions in every container and in the layouts real files have: stepping, seeking at
// random, ranges in both formats.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

#include "file/media_time.h"
#include "graph_fixture.h"

namespace media_test {
namespace {

// The clips' pictures come 25 a second; media time counts 100 ns units.
constexpr LONGLONG kFrameTime = 400000;
// Slack in the range checks for sound that runs on after the last picture.
constexpr LONGLONG kSecond = platform::media::kUnitsPerSecond;

// Runs over two lists of clips, so a test here has to hold for clips without sound and for clips
// whose video_offset is not 0. Anything that counts on frame n lying at n * kFrameTime has to
// check the offset first.
class ContainerTest : public MediaTest, public ::testing::WithParamInterface<Clip> {};

TEST_P(ContainerTest, AvailableRangeCountsEveryFrame) {
    Graph graph;
    graph.Create(true);
    ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(GetParam()))));
    // Both start at 1 so that an output left unwritten cannot pass for the expected 0.
    LONGLONG earliest = 1, latest = 1;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    EXPECT_EQ(0, earliest);
    // 100 ns units: at least up to the last picture, at most a second of sound beyond it; from
    // 0 where the streams start together.
    LONGLONG last_picture = 0;
    // The graph is asked for the time of the last frame, because an offset start moves it away
    // from the plain product of index and frame time.
    ASSERT_EQ(S_OK, graph.seeking->ConvertTimeFormat(&last_picture, &TIME_FORMAT_MEDIA_TIME, GetParam().frames - 1,
                                                     &TIME_FORMAT_FRAME));
    EXPECT_GE(latest, last_picture);
    EXPECT_LE(latest, last_picture + kFrameTime + kSecond);
    // For a clip of 50 frames the end must lie between 49 * 400000 = 19600000 and 50 * 400000 +
    // 10000000 = 30000000.
    if (GetParam().video_offset == 0) {
        EXPECT_GE(latest, (GetParam().frames - 1) * kFrameTime);
        EXPECT_LE(latest, GetParam().frames * kFrameTime + kSecond);
    }
    graph.StepInFrames();
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    EXPECT_EQ(0, earliest);
    // In frames the end is the index of the last picture, one less than the count.
    EXPECT_EQ(GetParam().frames - 1, latest);
}

TEST_P(ContainerTest, SteppingShowsEveryFrameWithOneCompletionAndNoSeek) {
    Graph graph;
    // A fatal assertion inside a helper returns only from the helper; this wrapper ends the test
    // too, before it uses a graph that is not set up.
    ASSERT_NO_FATAL_FAILURE(graph.StartStepping(ClipPath(GetParam())));
    EXPECT_EQ(0, graph.GrabbedFrame());
    // Read once frame 0 is there, so that seeks made while opening the file do not count against
    // the steps.
    long long seeks = platform::media::SeekCount();
    for (int frame = 1; frame < GetParam().frames; ++frame) {
        ASSERT_TRUE(StepTo(graph, frame)) << "frame " << frame;
        ASSERT_EQ(frame, graph.GrabbedFrame());
    }
    EXPECT_EQ(seeks, platform::media::SeekCount()) << "a step after the frame delivered last decodes on";
    // One completion a step, nothing more; one sample a step went on to the renderer.
    EXPECT_EQ(0, NextEvent(graph.events, 100));
    std::vector<int> expected(static_cast<size_t>(GetParam().frames));
    std::iota(expected.begin(), expected.end(), 0);
    // Declared after the graph, so it is released first and the graph is torn down with the mutex
    // free.
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    EXPECT_EQ(expected, Recorded().drawn);
    EXPECT_EQ(GetParam().frames, Recorded().watched) << "steps into a grabber are for the window to watch";
}

TEST_P(ContainerTest, EveryFrameSoughtInRandomOrderShowsItself) {
    Graph graph;
    ASSERT_NO_FATAL_FAILURE(graph.StartStepping(ClipPath(GetParam())));
    std::vector<int> order(static_cast<size_t>(GetParam().frames));
    std::iota(order.begin(), order.end(), 0);
    // The fixed seed repeats the same order from run to run with a given standard library. As a
    // permutation it asks for each frame once, mixing jumps forward and back.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int frame : order) {
        ASSERT_TRUE(StepTo(graph, frame)) << "frame " << frame;
        ASSERT_EQ(frame, graph.GrabbedFrame());
    }
    EXPECT_EQ(0, NextEvent(graph.events, 100));
}

TEST_P(ContainerTest, FrameRangeDeliversEachFrameOnceInOrder) {
    Graph graph;
    graph.Create(true);
    ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(GetParam()))));
    // Has to come before SetPositions: in media time 17 and 29 would be counts of 100 ns, both
    // inside the first picture.
    ASSERT_EQ(S_OK, graph.seeking->SetTimeFormat(&TIME_FORMAT_FRAME));
    LONGLONG current = 17, stop = 29;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    // The stop frame is part of the range: 29 - 17 + 1 = 13 pictures.
    std::vector<int> expected(13);
    std::iota(expected.begin(), expected.end(), 17);
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    EXPECT_EQ(expected, Recorded().drawn);
    EXPECT_EQ(std::vector<long long>(expected.begin(), expected.end()), Recorded().numbered);
    EXPECT_EQ(0, Recorded().audio_samples) << "while positions are frames the sound stays off";
}

TEST_P(ContainerTest, TimeRangePlaysTheFramesItCovers) {
    Graph graph;
    graph.Create(false);
    ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(GetParam()))));
    // Frames follow each other every 40 ms, from wherever the first stream began.
    LONGLONG time12 = 0, time20 = 0;
    ASSERT_EQ(S_OK, graph.seeking->ConvertTimeFormat(&time12, &TIME_FORMAT_MEDIA_TIME, 12, &TIME_FORMAT_FRAME));
    ASSERT_EQ(S_OK, graph.seeking->ConvertTimeFormat(&time20, &TIME_FORMAT_MEDIA_TIME, 20, &TIME_FORMAT_FRAME));
    EXPECT_EQ(8 * kFrameTime, time20 - time12);
    // Both inside their frames' intervals.
    LONGLONG current = time12 + 100000, stop = time20 + 300000;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.events->WaitForCompletion(10000, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    std::vector<int> expected(9);
    std::iota(expected.begin(), expected.end(), 12);
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    EXPECT_EQ(expected, Recorded().drawn);
    EXPECT_EQ(0, Recorded().watched) << "played pictures are shown at their times";
    // The sound of the range played along: about 0.35 s of 44.1 kHz mono. Sound far from the
    // pictures has none in their range.
    if (!GetParam().audio.empty() && GetParam().video_offset == 0) {
        // The range lasts 8 * 40 + 20 = 340 ms, which is 14994 samples at 44.1 kHz; the bound
        // leaves about a third of that as room.
        EXPECT_GT(Recorded().audio_samples, 10000);
    }
}

// A clip added to either list needs at least 30 frames, since the frame range test plays up to
// index 29, and pictures 40 ms apart, since the time range test checks that spacing.
INSTANTIATE_TEST_SUITE_P(Containers, ContainerTest, ::testing::ValuesIn(ContainerClips()), ClipTestName);
INSTANTIATE_TEST_SUITE_P(RealLayouts, ContainerTest, ::testing::ValuesIn(RealLayoutClips()), ClipTestName);

// Pictures too small for their whole number, at sizes that once broke the converter.
class TinyPictureTest : public MediaTest, public ::testing::WithParamInterface<Clip> {};

TEST_P(TinyPictureTest, EveryFrameStepsIntoAFullBufferOfTheConnectedSize) {
    const Clip& clip = GetParam();
    Graph graph;
    graph.Create(true);
    ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(clip))));
    graph.StepInFrames();
    AM_MEDIA_TYPE type;
    ASSERT_EQ(S_OK, graph.grabber->GetConnectedMediaType(&type));
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, type.pbFormat, sizeof vih);
    // The format block belongs to the caller. It is freed as soon as it is copied, ahead of the
    // assertions that could leave the test early.
    CoTaskMemFree(type.pbFormat);
    ASSERT_EQ(clip.width, vih.bmiHeader.biWidth);
    ASSERT_EQ(clip.height, vih.bmiHeader.biHeight);
    // RGB24 rows are padded to a multiple of four bytes: two pixels take 6 bytes, padded to 8, so
    // a 2 x 2 picture fills 16.
    const int stride = Rgb24RowBytes(clip.width);
    const LONG full = stride * clip.height;
    EXPECT_EQ(static_cast<ULONG>(full), type.lSampleSize);
    LONGLONG earliest = 1, latest = 1;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    EXPECT_EQ(clip.frames - 1, latest);
    // Start and stop on the same frame make a segment of one picture. Its completion is taken off
    // the queue below, so the loop finds frame 0 already in the grabber and steps only from 1 on.
    LONGLONG current = 0, stop = 0;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    for (int frame = 0; frame < clip.frames; ++frame) {
        if (frame > 0) {
            ASSERT_TRUE(StepTo(graph, frame)) << "frame " << frame;
        }
        LONG size = 0;
        // With no buffer given the call only reports the size; the second call copies the pixels.
        ASSERT_EQ(S_OK, graph.grabber->GetCurrentBuffer(&size, nullptr));
        ASSERT_EQ(full, size) << "frame " << frame;
        std::vector<BYTE> pixels(static_cast<size_t>(size));
        ASSERT_EQ(S_OK, graph.grabber->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(pixels.data())));
        // What the picture holds of its number: bit 0 at 2 x 2, bits 0 and 1 at 40 x 30.
        int mask = 0;
        int bits = FrameBitsOf(pixels.data(), clip.width, clip.height, stride, &mask);
        // With an empty mask the comparison below would be 0 against 0 and pass for any picture.
        EXPECT_NE(0, mask);
        // Only the bits that fit are compared: frame 6 must read 0 under mask 1 and 2 under mask
        // 3.
        EXPECT_EQ(frame & mask, bits) << "frame " << frame;
    }
    EXPECT_EQ(0, NextEvent(graph.events, 100));
    ASSERT_EQ(S_OK, graph.control->Stop());
    graph.Release();
}

INSTANTIATE_TEST_SUITE_P(Mjpeg, TinyPictureTest, ::testing::ValuesIn(TinyClips()), ClipTestName);

TEST_F(MediaTest, VariableFrameRateNumbersFramesByTheirTimes) {
    Clip clip = VariableRateClip();
    Graph graph;
    graph.Create(true);
    ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(clip))));
    graph.StepInFrames();
    LONGLONG earliest = 1, latest = 1;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    // Duration times rate would count the slow part twice.
    EXPECT_EQ(clip.frames - 1, latest);
    LONGLONG time = 0;
    // Frame 30 is 0.8 s + 10 slow frames of 80 ms in.
    ASSERT_EQ(S_OK, graph.seeking->ConvertTimeFormat(&time, &TIME_FORMAT_MEDIA_TIME, 30, &TIME_FORMAT_FRAME));
    EXPECT_EQ(16000000, time);
    LONGLONG frame = 0;
    // 1.65 s falls inside frame 30, which lasts from 1.6 s to 1.68 s, so a time between two
    // pictures gives the earlier one.
    ASSERT_EQ(S_OK, graph.seeking->ConvertTimeFormat(&frame, &TIME_FORMAT_FRAME, 16500000, &TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(30, frame);
    LONGLONG current = 0, stop = 0;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    // Frames 19, 20 and 21 cross the change of rate at 0.8 s, where frame 20 begins; the others
    // jump far in both directions, back to the first frame too.
    for (int target : {40, 3, 74, 19, 20, 21, 0, 55}) {
        ASSERT_TRUE(StepTo(graph, target));
        EXPECT_EQ(target, graph.GrabbedFrame());
    }
}

}  // namespace
}  // namespace media_test
