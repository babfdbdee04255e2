// The audio thread: decodes the packets the source reader queued, resamples them for the
// audio renderer, keeps to the segment's [start, stop], and stamps each buffer with the
// clock time it is due.
#pragma once

#include <cstdint>
#include <thread>

#include "convert/audio_converter.h"
#include "engine/engine_context.h"

struct AVFrame;

namespace platform::media {

class AudioDecoder {
public:
    explicit AudioDecoder(EngineContext* context);
    // Joins the thread: after the engine quit and woke every thread.
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    void Start();

private:
    void ThreadMain();
    // The decoded `frame`, cut to the segment `item` belongs to, to the renderer.
    void Play(const AudioItem& item, Generation generation, AVFrame* frame);

    EngineContext& context_;
    Playback& playback_;
    std::thread thread_;

    // Audio thread only.
    AudioConverter converter_;
    // The generation the decoder's state belongs to; 0 after it was drained.
    Generation decoder_generation_ = 0;
    REFERENCE_TIME next_time_ = 0;  // where the sound after the last decoded frame lies
    // After a seek sound without a timestamp has no place until some with one came.
    bool time_known_ = false;
};

}  // namespace platform::media
