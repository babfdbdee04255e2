// Decoded pictures to the platform's RGB24: bottom-up rows, B G R, rows padded to 4 bytes,
// scaled to the connected size when a stream changes its size midway.
#pragma once

#include <memory>
#include <vector>

#include "platform_api.h"

struct AVFrame;
struct SwsContext;

namespace platform::media {

// Bytes of one RGB24 row of `width` pixels, padded to 4.
inline int Rgb24Stride(int width) { return (width * 3 + 3) & ~3; }

class VideoConverter {
public:
    VideoConverter(int width, int height);
    ~VideoConverter();
    VideoConverter(const VideoConverter&) = delete;
    VideoConverter& operator=(const VideoConverter&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    size_t FrameBytes() const { return static_cast<size_t>(stride_) * height_; }

    // Converts into a buffer of FrameBytes(); null when the picture cannot be converted.
    std::shared_ptr<const std::vector<BYTE>> Convert(const AVFrame* frame);

private:
    std::shared_ptr<std::vector<BYTE>> FreeBuffer();

    int width_;
    int height_;
    int stride_;
    SwsContext* sws_ = nullptr;
    // Buffers come back once every holder (grabber, renderer, queue) has let go: a 1080p
    // frame is 6 MB, too much to allocate and fault in for every picture.
    std::vector<std::shared_ptr<std::vector<BYTE>>> pool_;
};

}  // namespace platform::media
