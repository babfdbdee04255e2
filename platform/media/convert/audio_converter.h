// Decoded audio to interleaved signed 16-bit samples at the file's rate, mono or stereo.
#pragma once

#include <cstdint>
#include <vector>

#include "renderer.h"

struct AVFrame;
struct SwrContext;

namespace platform::media {

class AudioConverter {
public:
    explicit AudioConverter(const AudioFormat& format) : format_(format) {}
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    // Appends the frame's samples; false when they cannot be converted.
    bool Convert(const AVFrame* frame, std::vector<std::int16_t>* out);

private:
    AudioFormat format_;
    SwrContext* swr_ = nullptr;
    int in_rate_ = 0;
    int in_format_ = -1;
    int in_channels_ = 0;
};

}  // namespace platform::media
