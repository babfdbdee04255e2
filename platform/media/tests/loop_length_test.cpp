// A loop as loopplayer plays it lasts as long as the clip, in every container: the last
// picture has its frame interval and the sound reaches the device before it is due, so a
// device never runs dry and stretches the round (program streams lay their sound a few
// tenths of a second after the pictures of the same time).
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "file/media_time.h"
#include "graph_fixture.h"

namespace media_test {
namespace {

using platform::media::Generation;
using platform::media::kUnitsPerSecond;
using platform::media::SystemClock;

constexpr REFERENCE_TIME kFrameTime = kUnitsPerSecond / 25;
constexpr int kRounds = 3;

// One round of the loop on the timeline of a sound device: media time from the round's start
// (the file's start), and how long the device would have waited for sound that came late.
struct Round {
    REFERENCE_TIME last_picture = -1;  // media time of the last picture shown
    REFERENCE_TIME sound_end = -1;     // media time of the end of the last sound
    REFERENCE_TIME starved = 0;        // sound written after it was due, added up
    bool sound_started = false;
    // How long the round lasts: until the last picture's interval and the sound are over.
    REFERENCE_TIME Length() const { return std::max(last_picture + kFrameTime, sound_end + starved); }
};

std::mutex rounds_mutex;
std::map<Generation, Round> rounds;

// Shows nothing; notes the time of each picture shown.
class RoundVideo : public platform::media::HeadlessVideoRenderer {
public:
    void Present(const platform::media::VideoFrame& frame) override {
        HeadlessVideoRenderer::Present(frame);
        std::lock_guard<std::mutex> lock(rounds_mutex);
        Round& round = rounds[frame.generation];
        round.last_picture = std::max(round.last_picture, frame.media_time);
    }
};

// A sound device that plays each buffer from its due time on the system clock: a buffer that
// comes after that finds the device run dry, and everything after it is heard that much later.
class RoundAudio : public platform::media::AudioRenderer {
public:
    HRESULT Connect(const platform::media::AudioFormat& format, platform::media::RendererEvents* events) override {
        format_ = format;
        events_ = events;
        return S_OK;
    }
    HRESULT Write(const platform::media::AudioBuffer& buffer) override {
        const REFERENCE_TIME now = SystemClock().Now();
        const long long frames = static_cast<long long>(buffer.samples.size()) / format_.channels;
        std::lock_guard<std::mutex> lock(rounds_mutex);
        Round& round = rounds[buffer.generation];
        // Late to the device: the round stretches by the wait (the first starts the device).
        const REFERENCE_TIME heard_at = buffer.due + round.starved;
        if (round.sound_started && now > heard_at) round.starved += now - heard_at;
        round.sound_started = true;
        round.sound_end = std::max(round.sound_end,
                                   buffer.media_time + platform::media::UnitsFromSamples(frames, format_.sample_rate));
        return S_OK;
    }
    platform::media::ReferenceClock* Clock() override { return nullptr; }
    REFERENCE_TIME StartDelay() override { return 0; }
    void Run() override {}
    void Pause() override {}
    void Stop() override {}
    void Flush(Generation) override {}
    void EndOfStream(Generation generation) override { events_->EndOfSegmentReached(generation); }

private:
    platform::media::AudioFormat format_;
    platform::media::RendererEvents* events_ = nullptr;
};

class LoopLengthTest : public MediaTest, public ::testing::WithParamInterface<Clip> {};

TEST_P(LoopLengthTest, EveryRoundLastsTheClipsLengthWithinAFrameInterval) {
    const Clip& clip = GetParam();
    {
        std::lock_guard<std::mutex> lock(rounds_mutex);
        rounds.clear();
    }
    platform::media::RendererFactory factory;
    factory.create_video = [] { return std::unique_ptr<platform::media::VideoRenderer>(new RoundVideo); };
    factory.create_audio = [] { return std::unique_ptr<platform::media::AudioRenderer>(new RoundAudio); };
    platform::media::SetRendererFactory(factory);
    std::string path = ClipPath(clip);
    ASSERT_FALSE(path.empty());
    Graph graph;
    graph.Create(false);
    ASSERT_EQ(S_OK, graph.Render(path));
    // loopplayer's loop.
    LONGLONG earliest = -1, latest = -1;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    ASSERT_EQ(S_OK, graph.control->Run());
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 20000)) << "round " << round;
        ASSERT_EQ(S_OK, graph.seeking->SetPositions(&earliest, AM_SEEKING_AbsolutePositioning, &latest,
                                                    AM_SEEKING_AbsolutePositioning));
    }
    graph.Release();

    const REFERENCE_TIME length = clip.frames * kFrameTime;
    std::lock_guard<std::mutex> lock(rounds_mutex);
    std::vector<Round> played;
    for (const auto& [generation, round] : rounds)
        if (round.last_picture >= 0 && round.sound_end >= 0) played.push_back(round);
    ASSERT_GE(played.size(), static_cast<size_t>(kRounds));
    for (size_t i = 0; i < kRounds; ++i) {
        const Round& round = played[i];
        EXPECT_NEAR(length, round.Length(), kFrameTime)
            << "round " << i << ": last picture at " << round.last_picture << ", sound to " << round.sound_end
            << ", the device waited " << round.starved << " for sound that came late (100 ns units)";
    }
}

// Three seconds of pictures and tone in each container, with the codecs it is known for.
const std::vector<Clip>& LoopClips() {
    static const std::string kH264 = "-c:v libx264 -preset veryfast -bf 3 -g 25";
    static const std::string kMpeg2 = "-c:v mpeg2video -bf 2 -g 15 -b:v 800k";
    static const std::vector<Clip> kClips = {
        {"loop.mp4", kH264, "-c:a aac -b:a 64k", 75, 160, 120, false},
        {"loop.mkv", kH264, "-c:a aac -b:a 64k", 75, 160, 120, false},
        {"loop.ts", kMpeg2, "-c:a mp2 -b:a 64k", 75, 160, 120, false},
        {"loop_ps.mpg", kMpeg2, "-c:a mp2 -b:a 64k -f mpeg", 75, 160, 120, false},
        // A DVD's: AC-3 sound at 48 kHz.
        {"loop.vob", kMpeg2, "-c:a ac3 -b:a 192k -ar 48000 -f vob", 75, 160, 120, false},
    };
    return kClips;
}

INSTANTIATE_TEST_SUITE_P(Containers, LoopLengthTest, ::testing::ValuesIn(LoopClips()), ClipTestName);

}  // namespace
}  // namespace media_test
