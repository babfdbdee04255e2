// Decoded pictures to the platform's RGB24: bottom-up rows, B G R, rows padded to 4 bytes,
// scaled to the connected size when a stream changes its size midway.
#pragma once

#include <memory>
#include <vector>

#include "pixel_buffer.h"
#include "platform_api.h"

struct AVFrame;
struct SwsContext;

namespace platform::media {

// Bytes of one RGB24 row of `width` pixels, padded to 4.
inline int Rgb24Stride(int width) { return (width * 3 + 3) & ~3; }

class VideoConverter {
public:
    // Keeps up to `pool_size` buffers for reuse: as many as can be held at once on the path.
    VideoConverter(int width, int height, size_t pool_size = 12);
    ~VideoConverter();
    VideoConverter(const VideoConverter&) = delete;
    VideoConverter& operator=(const VideoConverter&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    size_t FrameBytes() const { return static_cast<size_t>(stride_) * height_; }

    // Converts into a buffer of FrameBytes() from the pool; null when the picture cannot be
    // converted.
    Pixels Convert(const AVFrame* frame);
    // Converts into exactly FrameBytes() at `target`.
    bool ConvertInto(const AVFrame* frame, BYTE* target);

private:
    // What the scaler was made for; a new one only when this changes.
    struct Source {
        int width = 0, height = 0, format = -1, full_range = -1, colorspace = -1;
        bool operator==(const Source& o) const {
            return width == o.width && height == o.height && format == o.format && full_range == o.full_range &&
                   colorspace == o.colorspace;
        }
    };
    bool Prepare(const AVFrame* frame);
    std::shared_ptr<PixelBuffer> FreeBuffer();

    int width_;
    int height_;
    int stride_;
    SwsContext* sws_ = nullptr;
    Source source_;
    std::vector<BYTE> scratch_;  // the scaler's own rows
    // Buffers come back once every holder (grabber, renderer, queue) has let go: a 1080p
    // frame is 6 MB, too much to allocate and fault in for every picture.
    std::vector<std::shared_ptr<PixelBuffer>> pool_;
    size_t pool_size_;
};

}  // namespace platform::media
