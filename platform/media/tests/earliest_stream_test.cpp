// Files whose sound starts before their first picture, as the tools that make such files lay
// them out: media time runs from the first sample, so the length, the seeks by time and the
// sound are whole; frame 0 is still the first picture, and it is held on the screen from the
// start until the second is due.
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "file/media_time.h"
#include "graph_fixture.h"

namespace media_test {
namespace {

using platform::media::kUnitsPerSecond;

constexpr LONGLONG kFrameTime = kUnitsPerSecond / 25;
constexpr int kFrames = 75;  // three seconds of pictures, from 1 s on
constexpr LONGLONG kPictureStart = kUnitsPerSecond;
constexpr LONGLONG kLength = 4 * kUnitsPerSecond;  // sound from 0, the last picture ending at 4 s
constexpr int kSampleRate = 44100;                 // the clips' tone, mono

// What one of the clips is and how it is made.
struct SoundFirstCase {
    std::string name;
    Clip clip;              // made by ffmpeg with its pictures offset by 1 s
    bool mkvmerge = false;  // the clip's two streams joined by mkvmerge, the video's delayed by --sync
};

void PrintTo(const SoundFirstCase& c, std::ostream* os) { *os << c.name; }

const std::string kH264 = "-c:v libx264 -preset veryfast -bf 3 -g 25";

std::vector<SoundFirstCase> Cases() {
    Clip offset_mkv{"sound_first.mkv", kH264, "-c:a aac -b:a 64k", kFrames, 160, 120, false};
    offset_mkv.video_offset = 1;
    // ffmpeg writes the offset into MP4 as an edit list that opens with an empty edit.
    Clip offset_mp4{"sound_first.mp4", kH264, "-c:a aac -b:a 64k", kFrames, 160, 120, false};
    offset_mp4.video_offset = 1;
    // The parts mkvmerge joins: the pictures alone, and a tone of the same three seconds.
    Clip pictures{"sound_first_pictures.mkv", kH264, "", kFrames, 160, 120, false};
    return {{"ffmpeg_itsoffset_mkv", offset_mkv},
            {"ffmpeg_empty_edit_mp4", offset_mp4},
            {"mkvmerge_sync_mkv", pictures, true}};
}

// The tone mkvmerge puts beside the pictures: the same three seconds as the other clips'.
std::string TonePath() {
    Clip tone{"sound_first_tone.mka", "", "-c:a aac -b:a 64k", kFrames, 160, 120, false};
    return ClipPath(tone);
}

std::string MkvmergedPath(const std::string& pictures) {
    if (std::system("mkvmerge --version >/dev/null 2>&1") != 0) {
        ADD_FAILURE() << "mkvmerge is needed to make this clip: apt-get install mkvtoolnix (scripts/setup.sh --test)";
        return "";
    }
    std::string tone = TonePath();
    if (pictures.empty() || tone.empty()) return "";
    std::string path = ClipDirectory() + "/sound_first_mkvmerge.mkv";
    std::string command = "mkvmerge -q -o '" + path + "' --sync 0:1000 '" + pictures + "' '" + tone + "' >/dev/null";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "could not make the clip with: " << command;
        return "";
    }
    return path;
}

class SoundFirstTest : public MediaTest, public ::testing::WithParamInterface<SoundFirstCase> {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        std::string made = ClipPath(GetParam().clip);
        path_ = GetParam().mkvmerge ? MkvmergedPath(made) : made;
        ASSERT_FALSE(path_.empty());
    }

    // Plays [current, stop] (media time) from a stopped graph and waits for its end.
    void PlayRange(Graph& graph, LONGLONG current, LONGLONG stop) {
        ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                    AM_SEEKING_AbsolutePositioning));
        ASSERT_EQ(S_OK, graph.control->Run());
        ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 20000));
    }

    std::string path_;
};

TEST_P(SoundFirstTest, TheRangeRunsFromTheFirstSampleAndFrameZeroIsTheFirstPicture) {
    Graph graph;
    graph.Create(true);
    ASSERT_TRUE(SUCCEEDED(graph.Render(path_)));
    LONGLONG earliest = -1, latest = -1;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    EXPECT_EQ(0, earliest);
    // The sound's first second counts: 4 s, not the pictures' 3 (an AAC frame of slack).
    EXPECT_GE(latest, kLength - kFrameTime);
    EXPECT_LE(latest, kLength + kFrameTime);
    LONGLONG first_picture = -1;
    ASSERT_EQ(S_OK, graph.seeking->ConvertTimeFormat(&first_picture, &TIME_FORMAT_MEDIA_TIME, 0, &TIME_FORMAT_FRAME));
    EXPECT_NEAR(kPictureStart, first_picture, kFrameTime);
    // A time before the first picture is on frame 0; frames go on from it 40 ms apart.
    LONGLONG frame = -1;
    ASSERT_EQ(S_OK, graph.seeking->ConvertTimeFormat(&frame, &TIME_FORMAT_FRAME, kUnitsPerSecond / 2,
                                                     &TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(0, frame);
    ASSERT_EQ(S_OK, graph.seeking->ConvertTimeFormat(&frame, &TIME_FORMAT_FRAME, first_picture + 30 * kFrameTime + 1000,
                                                     &TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(30, frame);

    // Stepped, the frames are the pictures as they are, from 0.
    graph.StepInFrames();
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    EXPECT_EQ(0, earliest);
    EXPECT_EQ(kFrames - 1, latest);
    LONGLONG current = 0, stop = 0;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    EXPECT_EQ(0, graph.GrabbedFrame());
    for (int target : {1, 2, 40, kFrames - 1, 0, 13}) {
        ASSERT_TRUE(StepTo(graph, target));
        EXPECT_EQ(target, graph.GrabbedFrame());
    }
}

// A video renderer that notes how much sound had gone out when the first picture came.
long long samples_at_first_picture = -1;

class FirstPictureVideo : public platform::media::HeadlessVideoRenderer {
public:
    void Present(const platform::media::VideoFrame& frame) override {
        HeadlessVideoRenderer::Present(frame);
        Record& r = Recorded();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (samples_at_first_picture < 0) samples_at_first_picture = r.audio_samples;
        r.drawn.push_back(frame.pixels ? FrameIndexOf(frame.pixels->Data(), 160, 120, Rgb24RowBytes(160)) : -1);
    }
};

TEST_P(SoundFirstTest, EveryRoundPlaysTheSoundFromItsFirstSampleWithTheFirstPictureHeldFromTheStart) {
    platform::media::RendererFactory factory = RecordingFactory();
    factory.create_video = [] { return std::unique_ptr<platform::media::VideoRenderer>(new FirstPictureVideo); };
    platform::media::SetRendererFactory(factory);
    samples_at_first_picture = -1;
    Graph graph;
    graph.Create(false);
    ASSERT_TRUE(SUCCEEDED(graph.Render(path_)));
    LONGLONG earliest = -1, latest = -1;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 20000));
    {
        std::lock_guard<std::mutex> lock(Recorded().mutex);
        // The picture is on the screen as the sound starts, not a second later.
        EXPECT_GE(samples_at_first_picture, 0);
        EXPECT_LT(samples_at_first_picture, kSampleRate / 2) << "the first picture waited for its own time";
    }
    // A rewind as loopplayer makes it: the sound before the first picture is not skipped by
    // the seek back.
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&earliest, AM_SEEKING_AbsolutePositioning, &latest,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 20000));
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    // Three seconds of tone a round, less what AAC's priming takes off.
    const long long tone = 3LL * kSampleRate;
    EXPECT_GE(Recorded().audio_samples, 2 * (tone - kSampleRate / 20));
    EXPECT_LE(Recorded().audio_samples, 2 * (tone + kSampleRate / 20));
    // Each round shows the pictures in order from the first to the last (a busy machine may
    // leave out one that comes too late).
    std::vector<std::vector<int>> rounds;
    for (int drawn : Recorded().drawn) {
        if (rounds.empty() || drawn <= rounds.back().back()) rounds.emplace_back();
        rounds.back().push_back(drawn);
    }
    ASSERT_EQ(2u, rounds.size()) << ::testing::PrintToString(Recorded().drawn);
    for (const std::vector<int>& round : rounds) {
        EXPECT_EQ(0, round.front());
        EXPECT_EQ(kFrames - 1, round.back());
        EXPECT_GE(round.size(), static_cast<size_t>(kFrames - 3));
    }
}

TEST_P(SoundFirstTest, SeeksByTimeLandOnTheSoundAndPicturesOfThatTime) {
    Graph graph;
    graph.Create(false);
    ASSERT_TRUE(SUCCEEDED(graph.Render(path_)));
    LONGLONG first_picture = -1;
    ASSERT_EQ(S_OK, graph.seeking->ConvertTimeFormat(&first_picture, &TIME_FORMAT_MEDIA_TIME, 0, &TIME_FORMAT_FRAME));
    ASSERT_NEAR(kPictureStart, first_picture, kFrameTime);
    // A second into the pictures, two into the file.
    const LONGLONG frame25 = first_picture + 25 * kFrameTime;
    ASSERT_NO_FATAL_FAILURE(PlayRange(graph, frame25 + kFrameTime / 4, frame25 + 4 * kFrameTime + kFrameTime / 4));
    {
        std::lock_guard<std::mutex> lock(Recorded().mutex);
        EXPECT_EQ(std::vector<int>({25, 26, 27, 28, 29}), Recorded().drawn);
        Recorded().drawn.clear();
        Recorded().audio_samples = 0;
    }
    // Half a second in, before the first picture: the sound from there, the first picture held.
    ASSERT_EQ(S_OK, graph.control->Stop());
    const LONGLONG start = kUnitsPerSecond / 2, stop = first_picture + 2 * kFrameTime + kFrameTime / 4;
    ASSERT_NO_FATAL_FAILURE(PlayRange(graph, start, stop));
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    EXPECT_EQ(std::vector<int>({0, 1, 2}), Recorded().drawn);
    EXPECT_NEAR((stop - start) * kSampleRate / kUnitsPerSecond, Recorded().audio_samples, kSampleRate / 20);
}

INSTANTIATE_TEST_SUITE_P(Tools, SoundFirstTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SoundFirstCase>& info) { return info.param.name; });

}  // namespace
}  // namespace media_test
