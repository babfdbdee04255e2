#include "video_converter.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

namespace {

constexpr size_t kPoolLimit = 12;
// Pictures this tall and taller are HD: without a word from the file they are BT.709, as
// players take them.
constexpr int kHdHeight = 720;

// The JPEG formats are their plain twins at full range; libswscale wants them so (it warns
// for the old names on every picture, and its cache cannot keep a context for them).
AVPixelFormat PlainTwin(AVPixelFormat format, bool* full_range) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: *full_range = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *full_range = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *full_range = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *full_range = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *full_range = true; return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

int ScalerColorspace(const AVFrame* frame) {
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    default: return frame->height >= kHdHeight ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

}  // namespace

VideoConverter::VideoConverter(int width, int height) : width_(width), height_(height), stride_(Rgb24Stride(width)) {}

VideoConverter::~VideoConverter() { sws_freeContext(sws_); }

std::shared_ptr<PixelBuffer> VideoConverter::FreeBuffer() {
    for (auto& buffer : pool_)
        if (buffer.use_count() == 1) return buffer;
    auto buffer = std::make_shared<PixelBuffer>(FrameBytes());
    if (pool_.size() < kPoolLimit) pool_.push_back(buffer);
    return buffer;
}

bool VideoConverter::Prepare(const AVFrame* frame) {
    bool full_range = frame->color_range == AVCOL_RANGE_JPEG;
    AVPixelFormat format = PlainTwin(static_cast<AVPixelFormat>(frame->format), &full_range);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) return false;
    bool yuv = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
    Source wanted{frame->width, frame->height, format, full_range ? 1 : 0, yuv ? ScalerColorspace(frame) : -1};
    if (sws_ && wanted == source_) return true;
    sws_freeContext(sws_);
    source_ = Source();
    sws_ = sws_getContext(frame->width, frame->height, format, width_, height_, AV_PIX_FMT_BGR24, SWS_BILINEAR,
                          nullptr, nullptr, nullptr);
    if (!sws_) return false;
    if (yuv) {
        const int* coefficients = sws_getCoefficients(wanted.colorspace);
        sws_setColorspaceDetails(sws_, coefficients, wanted.full_range, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
    }
    source_ = wanted;
    return true;
}

bool VideoConverter::ConvertInto(const AVFrame* frame, BYTE* target) {
    if (frame->width <= 0 || frame->height <= 0 || !Prepare(frame)) return false;
    // Bottom-up by reading the source from its last row backwards: the scaler then writes
    // the target forwards, so what its vectors write past a row's end is overwritten by the
    // next row, and past the last one it lands in the slack.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source_.format));
    const uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int strides[4] = {0, 0, 0, 0};
    int plane_count = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(source_.format));
    for (int i = 0; i < plane_count && i < 4; ++i) {
        if (!frame->data[i]) return false;
        bool chroma = (i == 1 || i == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        int rows = chroma ? AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h) : frame->height;
        planes[i] = frame->data[i] + static_cast<std::ptrdiff_t>(rows - 1) * frame->linesize[i];
        strides[i] = -frame->linesize[i];
    }
    if (desc->flags & AV_PIX_FMT_FLAG_PAL) planes[1] = frame->data[1];  // the palette, not rows
    uint8_t* dst[4] = {target, nullptr, nullptr, nullptr};
    int dst_stride[4] = {stride_, 0, 0, 0};
    int rows = sws_scale(sws_, planes, strides, 0, frame->height, dst, dst_stride);
    if (rows != height_) return false;
    if (stride_ != width_ * 3) {
        // Padding bytes are part of the sample the grabber hands out: keep them defined.
        for (int y = 0; y < height_; ++y)
            std::fill(target + static_cast<size_t>(y) * stride_ + width_ * 3, target + static_cast<size_t>(y + 1) * stride_, 0);
    }
    return true;
}

Pixels VideoConverter::Convert(const AVFrame* frame) {
    auto buffer = FreeBuffer();
    if (!ConvertInto(frame, buffer->data())) return nullptr;
    return buffer;
}

}  // namespace platform::media
