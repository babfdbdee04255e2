// Decoded pictures to the platform's RGB24: bottom-up rows, B G R, rows padded to 4 bytes,
// scaled to the connected size when a stream changes its size midway. Or straight to what a
// window shows: scaled to its size, 4 bytes a pixel, top-down.
#pragma once

#include <memory>
#include <vector>

#include "pixel_buffer.h"
#include "platform_api.h"

struct AVFrame;
struct SwsContext;

namespace platform::media {

// A decoded picture kept as the decoder made it (a reference to its buffers, which nobody
// writes again), for a conversion made later and elsewhere.
typedef std::shared_ptr<const AVFrame> DecodedPicture;
// A new reference to `frame`'s buffers; null when it cannot be made.
DecodedPicture KeepDecoded(const AVFrame* frame);

// The scaler's threads for pictures of `width` x `height`: one for small pictures, whose
// slices would cost more to hand out than to convert, up to one a core for large ones.
int ConverterThreads(int width, int height);

// Bytes of one RGB24 row of `width` pixels, padded to 4.
inline int Rgb24Stride(int width) { return (width * 3 + 3) & ~3; }
// Bytes of one row of a picture for a window: 4 bytes a pixel, with room for libswscale's
// last vector (into a row too narrow for it, it leaves the last pixels unwritten).
inline int ShownStride(int width) { return (width + 63) / 64 * 64 * 4; }

// Buffers handed out by one thread and let go by whoever holds them last, anywhere: a buffer
// the pool alone holds is free. Free buffers of another size than the one asked for are of a
// window since resized and go at once; up to `capacity` buffers are kept.
class PixelPool {
public:
    explicit PixelPool(size_t capacity) : capacity_(capacity) {}
    // A buffer of exactly `bytes`: a free one of that size, else a new one. Always on the
    // same thread.
    std::shared_ptr<PixelBuffer> Take(size_t bytes);
    // Buffers kept for reuse, free or held.
    size_t Kept() const { return kept_.size(); }

private:
    std::vector<std::shared_ptr<PixelBuffer>> kept_;
    size_t capacity_;
};

class VideoConverter {
public:
    // Keeps up to `pool_size` buffers for reuse: as many as can be held at once on the path.
    // The RGB24 conversions run in slices on `threads` threads of the converter's own.
    VideoConverter(int width, int height, size_t pool_size = 12, int threads = 1);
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
    // Converts into exactly FrameBytes() at `target`, writing nothing past them.
    bool ConvertInto(const AVFrame* frame, BYTE* target);
    // Whether ConvertInto can convert the picture (its scaler is made meanwhile).
    bool CanConvert(const AVFrame* frame);
    // Converts to `width` x `height` pixels of B, G, R and an unused byte, rows top-down
    // and ShownStride(width) bytes apart; null when the picture cannot be converted.
    Pixels ConvertShown(const AVFrame* frame, int width, int height);
    // The same into `target`, which holds the picture's rows and kScalerSlack bytes after.
    bool ConvertShownInto(const AVFrame* frame, int width, int height, BYTE* target);

private:
    // What a scaler was made for; a new one only when this changes.
    struct Source {
        int width = 0, height = 0, format = -1, full_range = -1, colorspace = -1;
        int target_width = 0, target_height = 0, target_format = -1;
        bool operator==(const Source& o) const {
            return width == o.width && height == o.height && format == o.format && full_range == o.full_range &&
                   colorspace == o.colorspace && target_width == o.target_width && target_height == o.target_height &&
                   target_format == o.target_format;
        }
    };
    struct Scaler {
        ~Scaler();
        SwsContext* sws = nullptr;
        Source source;
    };
    // Makes `scaler` fit the frame and the target; false when the frame cannot be converted.
    static bool Prepare(const AVFrame* frame, int width, int height, int format, int flags, int threads,
                        Scaler* scaler);

    int width_;
    int height_;
    int stride_;
    int threads_;
    Scaler rgb24_;
    Scaler shown_;
    std::vector<BYTE> scratch_;  // the scaler's own rows
    // Buffers come back once every holder (grabber, renderer, queue) has let go: a 1080p
    // frame is 6 MB, too much to allocate and fault in for every picture.
    PixelPool pool_;
};

}  // namespace platform::media
