#include "video_converter.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

namespace {
constexpr size_t kPoolLimit = 12;
}

VideoConverter::VideoConverter(int width, int height) : width_(width), height_(height), stride_(Rgb24Stride(width)) {}

VideoConverter::~VideoConverter() { sws_freeContext(sws_); }

std::shared_ptr<std::vector<BYTE>> VideoConverter::FreeBuffer() {
    for (auto& buffer : pool_)
        if (buffer.use_count() == 1) return buffer;
    auto buffer = std::make_shared<std::vector<BYTE>>(FrameBytes());
    if (pool_.size() < kPoolLimit) pool_.push_back(buffer);
    return buffer;
}

std::shared_ptr<const std::vector<BYTE>> VideoConverter::Convert(const AVFrame* frame) {
    if (frame->width <= 0 || frame->height <= 0) return nullptr;
    sws_ = sws_getCachedContext(sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                width_, height_, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return nullptr;
    auto buffer = FreeBuffer();
    // Bottom-up: start at the last row and walk backwards.
    uint8_t* dst[4] = {buffer->data() + static_cast<size_t>(stride_) * (height_ - 1), nullptr, nullptr, nullptr};
    int dst_stride[4] = {-stride_, 0, 0, 0};
    int rows = sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
    if (rows != height_) return nullptr;
    if (stride_ != width_ * 3) {
        // Padding bytes are part of the sample the grabber hands out: keep them defined.
        for (int y = 0; y < height_; ++y)
            std::fill(buffer->begin() + static_cast<size_t>(y) * stride_ + width_ * 3,
                      buffer->begin() + static_cast<size_t>(y + 1) * stride_, 0);
    }
    return buffer;
}

}  // namespace platform::media
