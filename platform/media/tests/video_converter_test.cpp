// The conversion to RGB24 against a plain top-down conversion of the same picture, with the
// destination ending at a page that cannot be touched: libswscale's vector code writes past
// the end of what it was asked for, and the sanitizers do not see FFmpeg's writes. The pool
// of buffers and the pictures for a window while that window's size changes at every one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "convert/video_converter.h"
#include "guarded_buffer.h"

namespace platform::media {
namespace {

struct Case {
    int width, height;
    AVPixelFormat format;
    int out_width = 0, out_height = 0;  // 0: the source's size
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    std::string name =
        std::string(av_get_pix_fmt_name(c.format)) + "_" + std::to_string(c.width) + "x" + std::to_string(c.height);
    if (c.out_width) name += "_to_" + std::to_string(c.out_width) + "x" + std::to_string(c.out_height);
    return name;
}

// A picture of `format` with a different colour at every pixel, made from an RGB pattern.
AVFrame* Picture(const Case& c) {
    AVFrame* rgb = av_frame_alloc();
    rgb->width = c.width;
    rgb->height = c.height;
    rgb->format = AV_PIX_FMT_RGB24;
    EXPECT_EQ(av_frame_get_buffer(rgb, 0), 0);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            BYTE* p = rgb->data[0] + y * rgb->linesize[0] + x * 3;
            p[0] = static_cast<BYTE>(x * 7 + y * 3);
            p[1] = static_cast<BYTE>(y * 11 + 40);
            p[2] = static_cast<BYTE>((x ^ y) * 5);
        }
    AVFrame* frame = av_frame_alloc();
    frame->width = c.width;
    frame->height = c.height;
    frame->format = c.format;
    EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
    SwsContext* sws = sws_getContext(c.width, c.height, AV_PIX_FMT_RGB24, c.width, c.height, c.format, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    sws_scale(sws, rgb->data, rgb->linesize, 0, c.height, frame->data, frame->linesize);
    sws_freeContext(sws);
    av_frame_free(&rgb);
    return frame;
}

// What the picture looks like as plain top-down rows of `target` (BGR24, or BGR0 for a
// window), converted into rows with room to spare (into rows too narrow for its last vector
// libswscale leaves the last pixels out).
std::vector<BYTE> Reference(const AVFrame* frame, int width, int height, AVPixelFormat target = AV_PIX_FMT_BGR24,
                            int flags = SWS_BILINEAR) {
    constexpr int kRoom = 256;
    const int pixel_bytes = target == AV_PIX_FMT_BGR24 ? 3 : 4;
    const int stride = width * 4 + kRoom;
    std::vector<BYTE> bytes(static_cast<size_t>(stride) * height + kScalerSlack);
    SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                     height, target, flags, nullptr, nullptr, nullptr);
    uint8_t* dst[4] = {bytes.data(), nullptr, nullptr, nullptr};
    int dst_stride[4] = {stride, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
    sws_freeContext(sws);
    std::vector<BYTE> rows;
    for (int y = 0; y < height; ++y)
        rows.insert(rows.end(), bytes.begin() + static_cast<long>(y) * stride,
                    bytes.begin() + static_cast<long>(y) * stride + width * pixel_bytes);
    return rows;
}

class ConverterTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConverterTest, WritesOnlyItsOwnBytesAndMatchesAPlainConversionUpsideDown) {
    const Case& c = GetParam();
    const int width = c.out_width ? c.out_width : c.width;
    const int height = c.out_height ? c.out_height : c.height;
    AVFrame* frame = Picture(c);
    VideoConverter converter(width, height);
    GuardedBuffer target(converter.FrameBytes());
    ASSERT_NE(target.Data(), nullptr);
    // Twice: the second conversion reuses the scaler made for the first.
    for (int round = 0; round < 2; ++round) ASSERT_TRUE(converter.ConvertInto(frame, target.Data()));

    std::vector<BYTE> reference = Reference(frame, width, height);
    const int stride = converter.Stride();
    int worst = 0, worst_x = 0, worst_y = 0;
    for (int y = 0; y < height; ++y) {
        const BYTE* row = target.Data() + static_cast<size_t>(height - 1 - y) * stride;  // bottom-up
        for (int x = 0; x < width * 3; ++x) {
            int diff = std::abs(row[x] - reference[static_cast<size_t>(y) * width * 3 + x]);
            if (diff > worst) worst = diff, worst_x = x / 3, worst_y = y;
        }
        for (int x = width * 3; x < stride; ++x) ASSERT_EQ(row[x], 0) << "padding of row " << y;
    }
    // Rounding of the scaler's paths differs by a step or two; a pixel of another row or
    // column is far more.
    EXPECT_LE(worst, 3) << "at x " << worst_x << ", y " << worst_y;
    av_frame_free(&frame);
}

// In slices on several threads: the same bytes as on one, and still nothing past FrameBytes().
TEST_P(ConverterTest, SlicesOnThreadsGiveTheBytesOfOneThread) {
    const Case& c = GetParam();
    const int width = c.out_width ? c.out_width : c.width;
    const int height = c.out_height ? c.out_height : c.height;
    AVFrame* frame = Picture(c);
    VideoConverter alone(width, height, 0, 1);
    VideoConverter sliced(width, height, 0, 4);
    std::vector<BYTE> expected(alone.FrameBytes() + kScalerSlack);
    ASSERT_TRUE(alone.ConvertInto(frame, expected.data()));
    GuardedBuffer target(sliced.FrameBytes());
    ASSERT_NE(target.Data(), nullptr);
    std::fill_n(target.Data(), sliced.FrameBytes(), 0xA5);
    ASSERT_TRUE(sliced.ConvertInto(frame, target.Data()));
    EXPECT_TRUE(std::equal(target.Data(), target.Data() + sliced.FrameBytes(), expected.begin()));
    av_frame_free(&frame);
}

// Pictures for a window: every pixel written (the buffer held something else before, as a
// pooled one does), nothing written past the slack.
TEST_P(ConverterTest, ShownPicturesAreWhollyWrittenWithinTheirSlack) {
    const Case& c = GetParam();
    const int width = c.out_width ? c.out_width : c.width;
    const int height = c.out_height ? c.out_height : c.height;
    AVFrame* frame = Picture(c);
    VideoConverter converter(c.width, c.height);
    const size_t stride = static_cast<size_t>(ShownStride(width));
    const size_t bytes = stride * height;
    GuardedBuffer target(bytes + kScalerSlack);
    ASSERT_NE(target.Data(), nullptr);
    std::vector<BYTE> reference = Reference(frame, width, height, AV_PIX_FMT_BGR0, SWS_FAST_BILINEAR);
    for (BYTE fill : {0x00, 0xff}) {
        std::fill(target.Data(), target.Data() + bytes, fill);
        ASSERT_TRUE(converter.ConvertShownInto(frame, width, height, target.Data()));
        int worst = 0, worst_x = 0, worst_y = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 4; ++x) {
                if (x % 4 == 3) continue;  // the unused byte
                int diff = std::abs(target.Data()[y * stride + x] - reference[static_cast<size_t>(y) * width * 4 + x]);
                if (diff > worst) worst = diff, worst_x = x / 4, worst_y = y;
            }
        EXPECT_LE(worst, 3) << "filled with " << int(fill) << ": at x " << worst_x << ", y " << worst_y;
    }
    av_frame_free(&frame);
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV444P,
                                     AV_PIX_FMT_NV12,    AV_PIX_FMT_RGB24,    AV_PIX_FMT_YUV420P10LE};
    for (AVPixelFormat format : formats)
        for (int width : {2, 40, 321, 322, 407, 424, 426, 1000, 1911})
            for (int height : {8, 9}) cases.push_back({width, height, format});
    // Widths of whole vectors, converted straight into place (those of 1080p and 4K among
    // them; below HD height, as below).
    for (AVPixelFormat format : formats)
        for (int width : {64, 320, 1920}) cases.push_back({width, 9, format});
    cases.push_back({1920, 700, AV_PIX_FMT_YUV420P});
    cases.push_back({3840, 16, AV_PIX_FMT_YUV420P10LE});
    cases.push_back({426, 240, AV_PIX_FMT_YUV420P, 640, 360});
    cases.push_back({1919, 701, AV_PIX_FMT_NV12, 1280, 359});
    // A stream that changed its size midway is scaled to the size it was connected at.
    cases.push_back({426, 240, AV_PIX_FMT_YUV420P, 160, 120});
    cases.push_back({160, 120, AV_PIX_FMT_YUV420P, 426, 241});
    cases.push_back({1911, 9, AV_PIX_FMT_NV12, 7, 3});
    // A window's size, smaller and larger than the picture (below HD height, so that the
    // reference's BT.601 is the converter's too).
    cases.push_back({1200, 700, AV_PIX_FMT_YUV420P, 641, 359});
    cases.push_back({321, 240, AV_PIX_FMT_YUV420P, 641, 481});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Widths, ConverterTest, ::testing::ValuesIn(Cases()), Name);

// The renderer's side of the pool: another thread holds the last few buffers handed to it and
// lets go of the oldest as soon as a new one comes, while the next is being asked for (it
// looks all the time: a wake-up would come after that).
class Holder {
public:
    explicit Holder(size_t held) : held_(held), thread_([this] { Run(); }) {}
    ~Holder() {
        done_ = true;
        thread_.join();
    }
    void Hand(Pixels pixels) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_pixels_.push_back(std::move(pixels));
    }

private:
    void Run() {
        while (!done_) {
            Pixels oldest;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (held_pixels_.size() > held_) {
                    oldest = std::move(held_pixels_.front());
                    held_pixels_.pop_front();
                }
            }
            if (!oldest) std::this_thread::yield();
        }
    }

    const size_t held_;
    std::mutex mutex_;
    std::deque<Pixels> held_pixels_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Sizes of a window being dragged about, a new one at every picture: tiny, odd, large.
const std::pair<int, int> kStormSizes[] = {{640, 480}, {1, 1},   {1280, 720}, {2, 1},      {333, 17}, {1, 400},
                                           {897, 601}, {64, 64}, {7, 3},      {1438, 959}, {65, 1},   {321, 241}};

TEST(PixelPoolTest, ReusesAFreeBufferOnlyAtTheSizeAskedForAndLetsOthersGo) {
    PixelPool pool(4);
    // Held at one size while another is asked for, then let go and the other asked again.
    auto held = pool.Take(1000);
    auto other = pool.Take(2000);
    EXPECT_EQ(other->Size(), 2000u);
    const BYTE* other_data = other->Data();
    other.reset();
    held.reset();
    auto again = pool.Take(2000);
    EXPECT_EQ(again->Size(), 2000u);
    EXPECT_EQ(again->Data(), other_data) << "a free buffer of the size is reused";
    EXPECT_EQ(pool.Kept(), 1u) << "the free buffer of another size goes";
    // Never more kept than its capacity, all of them held.
    std::vector<std::shared_ptr<PixelBuffer>> all;
    for (int i = 0; i < 10; ++i) all.push_back(pool.Take(2000));
    EXPECT_EQ(pool.Kept(), 4u);
}

TEST(PixelPoolTest, HandsOutOnlyBuffersOfTheSizeAskedForWhileHoldersLetGoMeanwhile) {
    constexpr size_t kCapacity = 12;
    constexpr int kBuffers = 200000;
    PixelPool pool(kCapacity);
    int wrong = 0;
    std::string first_wrong;
    {
        Holder holder(3);
        for (int i = 0; i < kBuffers; ++i) {
            // Bytes of the window's pictures, scaled down: many buffers, little memory.
            const auto& size = kStormSizes[i % std::size(kStormSizes)];
            const size_t bytes = static_cast<size_t>(ShownStride(size.first)) * size.second / 64 + 1;
            auto buffer = pool.Take(bytes);
            if (buffer->Size() != bytes && wrong++ == 0)
                first_wrong = std::to_string(buffer->Size()) + " bytes for " + std::to_string(bytes) + " at buffer " +
                              std::to_string(i);
            ASSERT_LE(pool.Kept(), kCapacity);
            holder.Hand(std::move(buffer));
        }
    }
    EXPECT_EQ(wrong, 0) << wrong << " buffers of another size handed out, the first " << first_wrong;
}

// A window resized at every picture: each picture for it is of the size asked for, also while
// the renderer lets go of the ones before meanwhile.
TEST(ConverterStormTest, PicturesForAWindowAreOfTheSizeAskedForAtEveryPicture) {
    const Case source{320, 240, AV_PIX_FMT_YUV420P};
    AVFrame* frame = Picture(source);
    VideoConverter converter(source.width, source.height);
    constexpr int kRounds = 40;
    Holder holder(3);
    for (int round = 0; round < kRounds; ++round) {
        for (const auto& [width, height] : kStormSizes) {
            Pixels pixels = converter.ConvertShown(frame, width, height);
            ASSERT_NE(pixels, nullptr);
            ASSERT_EQ(pixels->Size(), static_cast<size_t>(ShownStride(width)) * height)
                << width << "x" << height << " in round " << round;
            holder.Hand(std::move(pixels));
        }
    }
    av_frame_free(&frame);
}

// The same storm into buffers of exactly each size in turn, ending at a page that cannot be
// touched: the scaler made for the size before must not write the next one, and every pixel
// is written.
TEST(ConverterStormTest, PicturesForAWindowAreWrittenWithinTheirBytesAtEverySize) {
    const Case source{320, 240, AV_PIX_FMT_YUV420P};
    AVFrame* frame = Picture(source);
    VideoConverter converter(source.width, source.height);
    std::map<std::pair<int, int>, std::vector<BYTE>> references;
    for (const auto& size : kStormSizes)
        references[size] = Reference(frame, size.first, size.second, AV_PIX_FMT_BGR0, SWS_FAST_BILINEAR);
    for (BYTE fill : {0x00, 0xff}) {
        for (const auto& [width, height] : kStormSizes) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " filled with " + std::to_string(fill));
            const size_t stride = static_cast<size_t>(ShownStride(width));
            const size_t bytes = stride * height;
            GuardedBuffer target(bytes + kScalerSlack);
            ASSERT_NE(target.Data(), nullptr);
            std::fill(target.Data(), target.Data() + bytes + kScalerSlack, fill);
            ASSERT_TRUE(converter.ConvertShownInto(frame, width, height, target.Data()));
            const std::vector<BYTE>& reference = references[{width, height}];
            int worst = 0, worst_x = 0, worst_y = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width * 4; ++x) {
                    if (x % 4 == 3) continue;  // the unused byte
                    int diff =
                        std::abs(target.Data()[y * stride + x] - reference[static_cast<size_t>(y) * width * 4 + x]);
                    if (diff > worst) worst = diff, worst_x = x / 4, worst_y = y;
                }
            ASSERT_LE(worst, 3) << "at x " << worst_x << ", y " << worst_y;
        }
    }
    av_frame_free(&frame);
}

}  // namespace
}  // namespace platform::media
