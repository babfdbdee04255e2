// Pictures that come too late to be shown are left out and counted; the rest keep their order.
// The end of a segment waits for its last picture's time; a rewind shows the first frame at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "graph_fixture.h"

namespace media_test {
namespace {

using platform::media::HeadlessVideoRenderer;
using platform::media::RendererEvents;
using platform::media::VideoFrame;

// Takes three frame intervals to show each picture, as an overloaded screen would.
class SlowVideo : public HeadlessVideoRenderer {
public:
    HRESULT Connect(const platform::media::VideoFormat& format, RendererEvents* events) override {
        format_ = format;
        return HeadlessVideoRenderer::Connect(format, events);
    }
    void Present(const VideoFrame& frame) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        HeadlessVideoRenderer::Present(frame);
        Record& r = Recorded();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.drawn.push_back(FrameIndexOf(frame.pixels->Data(), format_.width, format_.height, format_.stride));
    }

private:
    platform::media::VideoFormat format_;
};

// Plays the clip once through in media time; `dropped` is how many pictures were left out.
void PlayOnce(const Clip& clip, long long* dropped) {
    Graph graph;
    graph.Create(false);
    ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(clip))));
    long long before = platform::media::LatePicturesDropped();
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 20000));
    *dropped = platform::media::LatePicturesDropped() - before;
}

TEST_F(MediaTest, LatePicturesAreDroppedAndCountedWhileTheRestPlayInOrder) {
    platform::media::RendererFactory factory = RecordingFactory();
    factory.create_video = [] { return std::unique_ptr<platform::media::VideoRenderer>(new SlowVideo); };
    platform::media::SetRendererFactory(factory);
    const Clip& clip = ContainerClips()[0];
    long long dropped = -1;
    ASSERT_NO_FATAL_FAILURE(PlayOnce(clip, &dropped));

    std::lock_guard<std::mutex> lock(Recorded().mutex);
    const std::vector<int>& drawn = Recorded().drawn;
    EXPECT_GT(dropped, clip.frames / 2);
    EXPECT_EQ(static_cast<long long>(drawn.size()) + dropped, clip.frames);
    for (size_t i = 1; i < drawn.size(); ++i) EXPECT_LT(drawn[i - 1], drawn[i]) << "at " << i;
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(clip.frames - 1, drawn.back()) << "the last picture is shown, not dropped";
}

// A seek while a slow screen is still busy: the new segment starts behind time, and its
// first picture is shown all the same (a rewind must bring the first frame back).
TEST_F(MediaTest, TheFirstPictureAfterASeekIsShownEvenWhenLate) {
    platform::media::RendererFactory factory = RecordingFactory();
    factory.create_video = [] { return std::unique_ptr<platform::media::VideoRenderer>(new SlowVideo); };
    platform::media::SetRendererFactory(factory);
    const Clip& clip = ContainerClips()[0];
    Graph graph;
    graph.Create(false);
    ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(clip))));
    LONGLONG earliest = -1, latest = -1;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    ASSERT_EQ(S_OK, graph.control->Run());
    for (int seek = 0; seek < 3; ++seek) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(S_OK, graph.seeking->SetPositions(&earliest, AM_SEEKING_AbsolutePositioning, &latest,
                                                    AM_SEEKING_AbsolutePositioning));
    }
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 20000));
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    const std::vector<int>& drawn = Recorded().drawn;
    EXPECT_EQ(4, std::count(drawn.begin(), drawn.end(), 0));
}

// A busy test machine may miss a frame interval now and then, never most of them.
TEST_F(MediaTest, PicturesOnTimeAreShown) {
    const Clip& clip = ContainerClips()[0];
    long long dropped = -1;
    ASSERT_NO_FATAL_FAILURE(PlayOnce(clip, &dropped));
    EXPECT_LE(dropped, 2);
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    EXPECT_EQ(clip.frames, static_cast<long long>(Recorded().drawn.size()) + dropped);
}

// Played by time, with no frame table made: the pictures without a timestamp follow on from
// the last one that had one, rather than all being due at the start and dropped as late.
TEST_F(MediaTest, PicturesWithoutTimestampsOfTheirOwnPlayOnTime) {
    const auto& clips = RealLayoutClips();
    const auto clip =
        std::find_if(clips.begin(), clips.end(), [](const Clip& c) { return c.name == "mpeg2_few_timestamps.mpg"; });
    ASSERT_NE(clip, clips.end());
    long long dropped = -1;
    ASSERT_NO_FATAL_FAILURE(PlayOnce(*clip, &dropped));
    EXPECT_LE(dropped, 2);
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    const std::vector<int>& drawn = Recorded().drawn;
    EXPECT_EQ(clip->frames, static_cast<long long>(drawn.size()) + dropped);
    for (size_t i = 1; i < drawn.size(); ++i) EXPECT_LT(drawn[i - 1], drawn[i]) << "at " << i;
}

// A graph clock that moves only when the test moves it.
class ManualClock : public platform::media::ReferenceClock {
public:
    REFERENCE_TIME Now() override { return now_.load(); }
    void Advance(REFERENCE_TIME by) { now_ += by; }

private:
    std::atomic<REFERENCE_TIME> now_{1000000000};
};

ManualClock& TestClock() {
    static ManualClock clock;
    return clock;
}

// How far ahead of the clock the first sound of each segment was due when it was written.
std::vector<REFERENCE_TIME>& FirstSoundLeads() {
    static std::vector<REFERENCE_TIME> leads;
    return leads;
}
std::mutex& FirstSoundMutex() {
    static std::mutex mutex;
    return mutex;
}

// A sound device that takes every sample at once, offers the test's clock to the graph and
// says it needs kStartDelay to start a run.
class ManualClockAudio : public platform::media::AudioRenderer {
public:
    static constexpr REFERENCE_TIME kStartDelay = 500000;  // 50 ms

    HRESULT Connect(const platform::media::AudioFormat&, RendererEvents* events) override {
        events_ = events;
        return S_OK;
    }
    HRESULT Write(const platform::media::AudioBuffer& buffer) override {
        if (buffer.generation != last_generation_) {
            last_generation_ = buffer.generation;
            std::lock_guard<std::mutex> lock(FirstSoundMutex());
            FirstSoundLeads().push_back(buffer.due - TestClock().Now());
        }
        return S_OK;
    }
    platform::media::ReferenceClock* Clock() override { return &TestClock(); }
    REFERENCE_TIME StartDelay() override { return kStartDelay; }
    void Run() override {}
    void Pause() override {}
    void Stop() override {}
    void Flush(platform::media::Generation) override {}
    void EndOfStream(platform::media::Generation generation) override { events_->EndOfSegmentReached(generation); }

private:
    RendererEvents* events_ = nullptr;
    platform::media::Generation last_generation_ = 0;
};

size_t DrawnCount() {
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    return Recorded().drawn.size();
}

int LastDrawn() {
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    return Recorded().drawn.empty() ? -1 : Recorded().drawn.back();
}

// Moves the clock on about as fast as real time until `done` says so.
template <typename Done>
bool AdvanceUntil(Done done) {
    for (int i = 0; i < 10000 && !done(); ++i) {
        TestClock().Advance(10000);  // 1 ms
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST_F(MediaTest, TheEndWaitsForTheLastPictureAndARewindShowsTheFirstFrameAtOnce) {
    {
        std::lock_guard<std::mutex> lock(FirstSoundMutex());
        FirstSoundLeads().clear();
    }
    platform::media::RendererFactory factory = RecordingFactory();
    factory.create_audio = [] { return std::unique_ptr<platform::media::AudioRenderer>(new ManualClockAudio); };
    platform::media::SetRendererFactory(factory);
    const Clip& clip = ContainerClips()[0];
    constexpr REFERENCE_TIME kInterval = 400000;  // 25 frames a second
    Graph graph;
    graph.Create(false);
    ASSERT_EQ(S_OK, graph.Render(ClipPath(clip)));
    LONGLONG earliest = -1, latest = -1;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_TRUE(AdvanceUntil([&] { return LastDrawn() == clip.frames - 1; }))
        << "the clip did not play on the test's clock";
    const size_t shown = DrawnCount();

    // The last picture is on the screen: the segment is not over until its time is.
    EXPECT_EQ(0, NextEvent(graph.events, 300)) << "the end came while the last picture had just been shown";
    TestClock().Advance(kInterval);
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 2000));

    // With the clock standing still, the rewind's first frame is shown all the same, and
    // the second waits for its time.
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&earliest, AM_SEEKING_AbsolutePositioning, &latest,
                                                AM_SEEKING_AbsolutePositioning));
    for (int i = 0; i < 200 && DrawnCount() == shown; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard<std::mutex> lock(Recorded().mutex);
        const std::vector<int>& drawn = Recorded().drawn;
        ASSERT_EQ(shown + 1, drawn.size()) << "the first frame did not come back at once";
        EXPECT_EQ(0, drawn.back());
    }
    ASSERT_TRUE(AdvanceUntil([&] { return DrawnCount() >= shown + 2; }));
    {
        std::lock_guard<std::mutex> lock(Recorded().mutex);
        EXPECT_EQ(1, Recorded().drawn.back()) << "the first frame was decoded and shown twice";
    }
    // Each segment's sound was timed far enough ahead for the device to start it whole.
    std::lock_guard<std::mutex> lock(FirstSoundMutex());
    ASSERT_EQ(2u, FirstSoundLeads().size());
    for (REFERENCE_TIME lead : FirstSoundLeads()) EXPECT_GE(lead, ManualClockAudio::kStartDelay);
}

}  // namespace
}  // namespace media_test
