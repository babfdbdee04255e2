#include "convert/video_converter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "named_meanwhile.h"

namespace platform::media {

namespace {

// The rows libswscale writes into: whole vectors of 64 pixels of up to 4 bytes.
constexpr int kScratchPixelAlignment = 64;
constexpr int kScratchBytesPerPixel = 4;
// Pictures this tall and taller are HD: without a word from the file they are BT.709, as
// players take them.
constexpr int kHdHeight = 720;
// Pixels a slice thread is worth: below about half a megapixel a picture converts faster on
// one thread than its slices are handed out and waited for (320 x 240: 0.02 ms alone, 0.05 ms
// on four; 1080p: 0.54 ms alone, 0.22 ms on four).
constexpr int kPixelsPerThread = 512 * 1024;
// Beyond this many slices the rows get too few for the threads' hand-over to pay.
constexpr int kMostThreads = 8;

// The caller's memory is lent to libswscale for one conversion: nothing is freed with it.
void LentMemory(void*, uint8_t*) {}

// Converts the whole of `frame` into `rows` rows from `first_row`, `stride` bytes apart (below
// zero: upwards), in slices on the scaler's own threads.
bool ScaleInSlices(SwsContext* sws, const AVFrame* frame, uint8_t* first_row, int stride, int width, int rows,
                   int format) {
    AVFrame* target = av_frame_alloc();
    if (!target) return false;
    uint8_t* lowest = stride < 0 ? first_row + static_cast<std::ptrdiff_t>(rows - 1) * stride : first_row;
    const size_t bytes = static_cast<size_t>(stride < 0 ? -stride : stride) * rows;
    // With a buffer of its own, libswscale writes where the frame's planes point instead of
    // allocating new ones.
    target->buf[0] = av_buffer_create(lowest, bytes, LentMemory, nullptr, 0);
    target->data[0] = first_row;
    target->linesize[0] = stride;
    target->width = width;
    target->height = rows;
    target->format = format;
    const bool done = target->buf[0] && sws_scale_frame(sws, target, frame) >= 0;
    av_frame_free(&target);
    return done;
}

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

// A file's colour fields are copied from its bitstream as they stand, values the enums have no
// name for included: they are read as the numbers they are, never loaded as the enum.
template <typename Enum>
int CodedValue(const Enum& field) {
    static_assert(sizeof(Enum) == sizeof(int), "FFmpeg's colour enums are ints");
    int value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

int ScalerColorspace(const AVFrame* frame) {
    switch (CodedValue(frame->colorspace)) {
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

DecodedPicture KeepDecoded(const AVFrame* frame) {
    AVFrame* kept = av_frame_clone(frame);
    if (!kept) return nullptr;
    return DecodedPicture(kept, [](const AVFrame* held) {
        AVFrame* freed = const_cast<AVFrame*>(held);
        av_frame_free(&freed);
    });
}

int ConverterThreads(int width, int height) {
    const long long pixels = static_cast<long long>(std::max(width, 0)) * std::max(height, 0);
    const long long worth = std::max(1LL, pixels / kPixelsPerThread);
    return static_cast<int>(std::min<long long>({worth, std::max(1, av_cpu_count()), kMostThreads}));
}

VideoConverter::VideoConverter(int width, int height, size_t pool_size, int threads)
    : width_(width), height_(height), stride_(Rgb24Stride(width)), threads_(std::max(1, threads)), pool_(pool_size) {}

VideoConverter::~VideoConverter() = default;

VideoConverter::Scaler::~Scaler() { sws_freeContext(sws); }

std::shared_ptr<PixelBuffer> PixelPool::Take(size_t bytes) {
    // Each buffer is judged by one look at its count, its size checked on the same look: a
    // holder may let go at any moment, so one seen held in a pass may be free in the next,
    // whatever its size. Only this thread hands buffers out, so one seen free stays free.
    std::shared_ptr<PixelBuffer> taken;
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (it->use_count() != 1) {
            ++it;
        } else if ((*it)->Size() != bytes) {
            it = kept_.erase(it);
        } else {
            if (!taken) taken = *it;
            ++it;
        }
    }
    if (taken) {
        // The count is read relaxed: this orders the last holder's reads of the pixels, before
        // its release, ahead of the writes to come. ThreadSanitizer models no fences (GCC
        // refuses to build one under it); its builds go without.
#if !defined(__SANITIZE_THREAD__)
        std::atomic_thread_fence(std::memory_order_acquire);
#endif
        return taken;
    }
    auto buffer = std::make_shared<PixelBuffer>(bytes);
    if (kept_.size() < capacity_) kept_.push_back(buffer);
    return buffer;
}

bool VideoConverter::Prepare(const AVFrame* frame, int width, int height, int target_format, int flags, int threads,
                             Scaler* scaler) {
    bool full_range = CodedValue(frame->color_range) == AVCOL_RANGE_JPEG;
    AVPixelFormat format = PlainTwin(static_cast<AVPixelFormat>(frame->format), &full_range);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) return false;
    bool yuv = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
    Source wanted{frame->width, frame->height, format,       full_range ? 1 : 0, yuv ? ScalerColorspace(frame) : -1,
                  width,        height,        target_format};
    if (scaler->sws && wanted == scaler->source) return true;
    sws_freeContext(scaler->sws);
    scaler->source = Source();
    scaler->sws = sws_alloc_context();
    if (!scaler->sws) return false;
    SwsContext* sws = scaler->sws;
    bool made =
        av_opt_set_int(sws, "srcw", frame->width, 0) >= 0 && av_opt_set_int(sws, "srch", frame->height, 0) >= 0 &&
        av_opt_set_int(sws, "src_format", format, 0) >= 0 && av_opt_set_int(sws, "dstw", width, 0) >= 0 &&
        av_opt_set_int(sws, "dsth", height, 0) >= 0 && av_opt_set_int(sws, "dst_format", target_format, 0) >= 0 &&
        av_opt_set_int(sws, "sws_flags", flags, 0) >= 0 && av_opt_set_int(sws, "threads", threads, 0) >= 0;
    if (made) {
        threads::NamedMeanwhile naming("pictorn-convert", threads > 1);
        made = sws_init_context(sws, nullptr, nullptr) >= 0;
    }
    if (!made) {
        sws_freeContext(sws);
        scaler->sws = nullptr;
        return false;
    }
    if (yuv) {
        const int* coefficients = sws_getCoefficients(wanted.colorspace);
        sws_setColorspaceDetails(scaler->sws, coefficients, wanted.full_range, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 0, 1 << 16, 1 << 16);
    }
    scaler->source = wanted;
    return true;
}

bool VideoConverter::CanConvert(const AVFrame* frame) {
    return frame->width > 0 && frame->height > 0 &&
           Prepare(frame, width_, height_, AV_PIX_FMT_BGR24, SWS_BILINEAR, threads_, &rgb24_);
}

bool VideoConverter::ConvertInto(const AVFrame* frame, BYTE* target) {
    if (!CanConvert(frame)) return false;
    if (width_ % kScratchPixelAlignment == 0 && stride_ == width_ * 3) {
        // Rows of whole vectors (1080p's and 4K's) and no padding to keep defined: straight
        // into place, bottom-up, without the copy. A frame's worth of memory traffic less.
        BYTE* bottom_up = target + static_cast<std::ptrdiff_t>(height_ - 1) * stride_;
        if (threads_ > 1)
            return ScaleInSlices(rgb24_.sws, frame, bottom_up, -stride_, width_, height_, AV_PIX_FMT_BGR24);
        uint8_t* dst[4] = {bottom_up, nullptr, nullptr, nullptr};
        int dst_stride[4] = {-stride_, 0, 0, 0};
        return sws_scale(rgb24_.sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride) == height_;
    }
    // libswscale converts whole vectors of pixels: into rows too narrow for the last vector
    // it writes past the end, or leaves the last pixels of every row unwritten. It gets rows
    // with room to spare, top-down; they are then copied into place bottom-up.
    const int wide =
        (width_ + kScratchPixelAlignment - 1) / kScratchPixelAlignment * kScratchPixelAlignment * kScratchBytesPerPixel;
    scratch_.resize(static_cast<size_t>(wide) * height_ + kScalerSlack);
    if (threads_ > 1) {
        if (!ScaleInSlices(rgb24_.sws, frame, scratch_.data(), wide, width_, height_, AV_PIX_FMT_BGR24)) return false;
    } else {
        uint8_t* dst[4] = {scratch_.data(), nullptr, nullptr, nullptr};
        int dst_stride[4] = {wide, 0, 0, 0};
        if (sws_scale(rgb24_.sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride) != height_)
            return false;
    }
    const size_t row_bytes = static_cast<size_t>(width_) * 3;
    for (int y = 0; y < height_; ++y) {
        BYTE* row = target + static_cast<size_t>(height_ - 1 - y) * stride_;
        std::memcpy(row, scratch_.data() + static_cast<size_t>(y) * wide, row_bytes);
        // Padding bytes are part of the sample the grabber hands out: keep them defined.
        std::fill(row + row_bytes, row + stride_, 0);
    }
    return true;
}

Pixels VideoConverter::Convert(const AVFrame* frame) {
    auto buffer = pool_.Take(FrameBytes());
    if (!ConvertInto(frame, buffer->Data())) return nullptr;
    return buffer;
}

Pixels VideoConverter::ConvertShown(const AVFrame* frame, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto buffer = pool_.Take(static_cast<size_t>(ShownStride(width)) * height);
    if (!ConvertShownInto(frame, width, height, buffer->Data())) return nullptr;
    return buffer;
}

bool VideoConverter::ConvertShownInto(const AVFrame* frame, int width, int height, BYTE* target) {
    if (frame->width <= 0 || frame->height <= 0 || width <= 0 || height <= 0 ||
        !Prepare(frame, width, height, AV_PIX_FMT_BGR0, SWS_FAST_BILINEAR, 1, &shown_))
        return false;
    // Rows with room for whole vectors, top-down: the last one writes into its row's room
    // or, past the last row, into the slack.
    uint8_t* dst[4] = {target, nullptr, nullptr, nullptr};
    int dst_stride[4] = {ShownStride(width), 0, 0, 0};
    return sws_scale(shown_.sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride) == height;
}

}  // namespace platform::media
