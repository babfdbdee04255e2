// The audio decoder on packets of a plain PCM file: only the segment's [start, stop] is
// heard, each buffer due at its time on the segment's clock; after a seek, sound without a
// time waits for sound with one and then follows on from it; nothing of a superseded segment
// is played, and the end of a segment's sound reaches the renderer.
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/audio_decoder.h"
#include "engine_fixture.h"
#include "file/media_time.h"
#include "graph/playback.h"
#include "media.h"

namespace platform::media {
namespace {

constexpr int kRate = 8000;
constexpr int kSamples = 8000;  // a second, each sample's value its own index

// A mono 16-bit WAV file: the plainest sound FFmpeg reads, its time base one sample.
std::string WriteWav() {
    const std::string path = ::testing::TempDir() + "audio_decoder_test.wav";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "";
    auto put32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, file); };
    auto put16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, file); };
    const std::uint32_t data_bytes = kSamples * 2;
    std::fwrite("RIFF", 1, 4, file);
    put32(36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(16);
    put16(1);  // PCM
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    std::fwrite("data", 1, 4, file);
    put32(data_bytes);
    for (int i = 0; i < kSamples; ++i) put16(static_cast<std::uint16_t>(i));
    std::fclose(file);
    return path;
}

Recorded* recording = nullptr;
std::unique_ptr<AudioRenderer> MakeRecorder() { return std::make_unique<RecordingAudioRenderer>(recording); }

REFERENCE_TIME Ms(int ms) { return static_cast<REFERENCE_TIME>(ms) * 10000; }

class AudioDecoderTest : public EngineFixture {
protected:
    void SetUp() override {
        const std::string path = WriteWav();
        ASSERT_FALSE(path.empty());
        recording = &recorded_;
        RendererFactory factory;
        factory.create_audio = &MakeRecorder;
        std::unique_ptr<Playback> playback;
        ASSERT_EQ(S_OK, BuildPlayback(path, {}, factory, &events_, &events_, &playback));
        ASSERT_TRUE(playback->HasAudio());
        ASSERT_EQ(kRate, playback->audio_format.sample_rate);
        context_.playback = std::move(playback);
        Segment(1, Ms(100), Ms(250));
        decoder_ = std::make_unique<AudioDecoder>(&context_);
        decoder_->Start();
    }
    void TearDown() override {
        Quit();
        decoder_.reset();
        recording = nullptr;
    }
    // With the engine lock: the segment playing now.
    void SegmentLocked(Generation generation, REFERENCE_TIME start, REFERENCE_TIME stop) {
        context_.generation = generation;
        context_.segment.generation = generation;
        context_.segment.audio = true;
        context_.segment.start_time = start;
        context_.segment.stop_time = stop;
        context_.base_set = false;
    }
    void Segment(Generation generation, REFERENCE_TIME start, REFERENCE_TIME stop) {
        std::lock_guard<std::mutex> lock(context_.mutex);
        SegmentLocked(generation, start, stop);
    }
    // With the engine lock: samples [first, first + count) of the file as one packet, stamped
    // with its first sample's time or with none.
    void PushLocked(std::unique_lock<std::mutex>& lock, Generation generation, int first, int count, bool stamped) {
        PacketPtr packet(av_packet_alloc());
        ASSERT_EQ(0, av_new_packet(packet.get(), count * 2));
        for (int i = 0; i < count; ++i) {
            const std::int16_t value = static_cast<std::int16_t>(first + i);
            std::memcpy(packet->data + 2 * i, &value, 2);
        }
        packet->stream_index = context_.playback->audio_stream;
        packet->pts = packet->dts = stamped ? first : AV_NOPTS_VALUE;
        AudioItem item{std::move(packet), context_.segment.start_time, context_.segment.stop_time};
        ASSERT_TRUE(context_.sound.Push(lock, generation, std::move(item)));
    }
    void Push(Generation generation, int first, int count, bool stamped = true) {
        std::unique_lock<std::mutex> lock(context_.mutex);
        PushLocked(lock, generation, first, count, stamped);
    }
    void PushEnd(Generation generation) {
        std::unique_lock<std::mutex> lock(context_.mutex);
        AudioItem end{nullptr, context_.segment.start_time, context_.segment.stop_time};
        ASSERT_TRUE(context_.sound.Push(lock, generation, std::move(end)));
    }
    // The buffers written, once the end of `generation` was told.
    std::vector<AudioBuffer> Played(Generation generation) {
        EXPECT_TRUE(recorded_.WaitUntil([&] { return !recorded_.ends.empty(); }));
        std::lock_guard<std::mutex> lock(recorded_.mutex);
        EXPECT_EQ((std::vector<Generation>{generation}), recorded_.ends);
        return recorded_.buffers;
    }

    std::unique_ptr<AudioDecoder> decoder_;
};

TEST_F(AudioDecoderTest, OnlyTheSegmentIsHeardEachBufferDueAtItsTime) {
    const REFERENCE_TIME now = clock_.Now();
    Push(1, 0, 800);     // 0-100 ms: before the segment
    Push(1, 800, 800);   // 100-200 ms
    Push(1, 1600, 800);  // 200-300 ms: cut at 250
    PushEnd(1);
    const std::vector<AudioBuffer> played = Played(1);
    ASSERT_EQ(2u, played.size());
    EXPECT_EQ(Ms(100), played[0].media_time);
    ASSERT_EQ(800u, played[0].samples.size());
    EXPECT_EQ(800, played[0].samples.front());
    EXPECT_EQ(Ms(200), played[1].media_time);
    ASSERT_EQ(400u, played[1].samples.size());
    EXPECT_EQ(1600, played[1].samples.front());
    EXPECT_EQ(1999, played[1].samples.back());
    // The segment's start is due a lead after the first ask, the rest after it by their times.
    const REFERENCE_TIME start_due = now + StartLead(true, 0, 0);
    EXPECT_EQ(start_due, played[0].due);
    EXPECT_EQ(start_due + Ms(100), played[1].due);
    for (const AudioBuffer& buffer : played) EXPECT_EQ(1u, buffer.generation);
}

TEST_F(AudioDecoderTest, AfterASeekSoundWithoutATimeWaitsForSoundWithOneAndNothingOfTheOldSegmentIsHeard) {
    {
        std::unique_lock<std::mutex> lock(context_.mutex);
        // Queued before the seek and superseded by it before the decoder came to it.
        PushLocked(lock, 1, 800, 800, true);
        SegmentLocked(2, Ms(100), Ms(1000));
        PushLocked(lock, 2, 0, 400, false);     // no time: nowhere to play it
        PushLocked(lock, 2, 1600, 400, true);   // 200-250 ms
        PushLocked(lock, 2, 2000, 400, false);  // follows on: 250-300 ms
    }
    context_.WakeAll();
    PushEnd(2);
    const std::vector<AudioBuffer> played = Played(2);
    ASSERT_EQ(2u, played.size());
    EXPECT_EQ(Ms(200), played[0].media_time);
    EXPECT_EQ(1600, played[0].samples.front());
    EXPECT_EQ(Ms(250), played[1].media_time);
    EXPECT_EQ(2000, played[1].samples.front());
    EXPECT_EQ(played[0].due + Ms(50), played[1].due);
    for (const AudioBuffer& buffer : played) EXPECT_EQ(2u, buffer.generation);
}

}  // namespace
}  // namespace platform::media
