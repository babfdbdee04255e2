/*
 * Turns queued packets of compressed sound into timed sample buffers for the audio renderer, on
 * one thread that runs until the wait on the queue fails. Each item is taken with its generation
 * under the engine lock, but decoded and resampled without it, so staleness is checked again
 * before anything is handed on. The decoder's state and the running time belong to one generation
 * and are reset when another arrives.
 */
#include "engine/audio_decoder.h"

#include <pthread.h>

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "file/media_time.h"

namespace platform::media {

// The playback is dereferenced here, so it must be set in the context before this is constructed.
AudioDecoder::AudioDecoder(EngineContext* context)
    : context_(*context), playback_(*context->playback), converter_(context->playback->audio_format) {}

AudioDecoder::~AudioDecoder() {
    if (thread_.joinable()) thread_.join();
}

void AudioDecoder::Start() { thread_ = std::thread(&AudioDecoder::ThreadMain, this); }

void AudioDecoder::Play(const AudioItem& item, Generation generation, AVFrame* frame) {
    Playback& p = playback_;
    const int rate = p.audio_format.sample_rate;
    const int channels = p.audio_format.channels;
    std::vector<std::int16_t> samples;
    if (!converter_.Convert(frame, &samples)) return;
    std::int64_t ts = FrameTimestamp(frame);
    if (ts == AV_NOPTS_VALUE && !time_known_) return;
    time_known_ = true;
    REFERENCE_TIME at = ts != AV_NOPTS_VALUE ? p.ToMediaTime(p.audio_stream, ts) : next_time_;
    long long count = static_cast<long long>(samples.size()) / channels;
    // Counted from the whole frame before any cut, so a following frame without a timestamp still
    // falls in place.
    next_time_ = at + UnitsFromSamples(count, rate);
    // Only the samples inside [start, stop] of the segment are heard.
    long long first = at < item.start_time ? SamplesFromUnits(item.start_time - at, rate) : 0;
    // At 48000 Hz, a 1024-sample frame starting 10 ms before the stop keeps its first 480.
    long long end = next_time_ > item.stop_time ? SamplesFromUnits(item.stop_time - at, rate) : count;
    // A frame wholly outside the segment clamps to an empty range and is dropped below.
    first = std::clamp(first, 0LL, count);
    end = std::clamp(end, 0LL, count);
    if (first >= end) return;
    AudioBuffer buffer;
    buffer.samples.assign(samples.begin() + first * channels, samples.begin() + end * channels);
    buffer.media_time = at + UnitsFromSamples(first, rate);
    buffer.generation = generation;
    {
        // One lock for both steps: a superseded buffer must not fix the clock base of the newer
        // segment.
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (context_.Stale(generation)) return;
        buffer.due = context_.DueLocked(buffer.media_time);
    }
    p.audio_renderer->Write(buffer);
}

void AudioDecoder::ThreadMain() {
    pthread_setname_np(pthread_self(), "pictorn-audio");
    Playback& p = playback_;
    AVFrame* frame = av_frame_alloc();
    if (!frame) return;
    for (;;) {
        AudioItem item;
        Generation generation;
        {
            std::unique_lock<std::mutex> lock(context_.mutex);
            if (!context_.sound.WaitFront(lock)) break;
            generation = context_.sound.FrontGeneration();
            item = context_.sound.Take();
        }
        if (context_.Stale(generation)) continue;
        if (generation != decoder_generation_) {
            avcodec_flush_buffers(p.audio_codec);
            decoder_generation_ = generation;
            time_known_ = false;
        }
        if (!item.packet) {
            // Drain what the decoder still holds, then the segment's sound is complete.
            avcodec_send_packet(p.audio_codec, nullptr);
            while (avcodec_receive_frame(p.audio_codec, frame) == 0) {
                Play(item, generation, frame);
                av_frame_unref(frame);
            }
            // A drained decoder accepts no more packets until it is flushed.
            avcodec_flush_buffers(p.audio_codec);
            decoder_generation_ = 0;
            if (!context_.Stale(generation)) p.audio_renderer->EndOfStream(generation);
            continue;
        }
        avcodec_send_packet(p.audio_codec, item.packet.get());
        item.packet.reset();
        // Emptying the decoder here leaves it room for the next packet.
        while (avcodec_receive_frame(p.audio_codec, frame) == 0) {
            if (!context_.Stale(generation)) Play(item, generation, frame);
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
}

}  // namespace platform::media
