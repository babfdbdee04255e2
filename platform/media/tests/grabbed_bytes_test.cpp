// The bytes GetCurrentBuffer hands out, step after step as framestepper takes them, against a
// conversion of the same decoded picture made here with libswscale alone: bottom-up BGR24
// rows, their padding zeroed, and nothing written past the capacity given (the grabber
// converts straight into the caller's memory, on several threads for large pictures).
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "graph_fixture.h"
#include "guarded_buffer.h"

namespace media_test {
namespace {

constexpr int kSteps = 8;
constexpr int kHdHeight = 720;  // untagged pictures this tall are BT.709, as players take them

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// The first `count` pictures of the file's first video stream, in the order the decoder
// gives them (presentation order: the frame numbers).
std::vector<FramePtr> DecodeFirst(const std::string& path, int count) {
    std::vector<FramePtr> frames;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return frames;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* decoder = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder && avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        FramePtr frame(av_frame_alloc());
        bool draining = false;
        while (static_cast<int>(frames.size()) < count) {
            const int got = avcodec_receive_frame(decoder, frame.get());
            if (got == 0) {
                frames.emplace_back(av_frame_clone(frame.get()));
                av_frame_unref(frame.get());
                continue;
            }
            if (got != AVERROR(EAGAIN) || draining) break;
            if (av_read_frame(format, packet) < 0) {
                draining = true;
                avcodec_send_packet(decoder, nullptr);
                continue;
            }
            if (packet->stream_index == stream) avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return frames;
}

// The picture as bottom-up BGR24 rows of `stride` bytes, padding zeroed: libswscale's bilinear
// conversion at the colours the picture says (untagged: by its height), into rows with room
// for its vectors.
std::vector<BYTE> Expected(const AVFrame* frame, int stride) {
    const int width = frame->width, height = frame->height;
    const int wide = (width + 63) / 64 * 64 * 4;
    std::vector<BYTE> rows(static_cast<size_t>(wide) * height + 512);
    SwsContext* sws = sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), width, height,
                                     AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const bool hd =
        frame->colorspace == AVCOL_SPC_BT709 || (frame->colorspace == AVCOL_SPC_UNSPECIFIED && height >= kHdHeight);
    sws_setColorspaceDetails(sws, sws_getCoefficients(hd ? SWS_CS_ITU709 : SWS_CS_ITU601),
                             frame->color_range == AVCOL_RANGE_JPEG, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                             1 << 16);
    uint8_t* dst[4] = {rows.data(), nullptr, nullptr, nullptr};
    int dst_stride[4] = {wide, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, height, dst, dst_stride);
    sws_freeContext(sws);
    std::vector<BYTE> bottom_up(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.data() + static_cast<size_t>(y) * wide, width * 3,
                    bottom_up.data() + static_cast<size_t>(height - 1 - y) * stride);
    return bottom_up;
}

class GrabbedBytesTest : public MediaTest, public ::testing::WithParamInterface<Clip> {};

TEST_P(GrabbedBytesTest, EveryStepHandsOutTheFramesOwnConversionWithinTheCapacity) {
    const std::string path = ClipPath(GetParam());
    ASSERT_FALSE(path.empty());
    const std::vector<FramePtr> decoded = DecodeFirst(path, kSteps);
    ASSERT_EQ(kSteps, static_cast<int>(decoded.size())) << "the reference decoder could not read " << path;

    Graph graph;
    graph.Create(true);
    ASSERT_EQ(S_OK, graph.Render(path));
    graph.StepInFrames();
    LONG needed = 0;
    for (LONGLONG step = 0; step < kSteps; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(S_OK, graph.seeking->SetPositions(&step, AM_SEEKING_AbsolutePositioning, &step,
                                                    AM_SEEKING_AbsolutePositioning));
        if (step == 0) {
            ASSERT_EQ(S_OK, graph.control->Run());
        }
        ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
        ASSERT_EQ(S_OK, graph.grabber->GetCurrentBuffer(&needed, nullptr));
        const int stride = (GetParam().width * 3 + 3) & ~3;
        ASSERT_EQ(static_cast<LONG>(stride) * GetParam().height, needed);
        // Exactly the capacity asked for, a page no one may touch right after it; filled
        // with something else first, so that every byte must be written.
        platform::media::GuardedBuffer memory(static_cast<size_t>(needed));
        ASSERT_NE(nullptr, memory.Data());
        std::fill_n(memory.Data(), needed, 0xA5);
        LONG size = needed;
        ASSERT_EQ(S_OK, graph.grabber->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(memory.Data())));
        ASSERT_EQ(needed, size);
        const std::vector<BYTE> expected = Expected(decoded[static_cast<size_t>(step)].get(), stride);
        size_t first_difference = expected.size();
        for (size_t i = 0; i < expected.size() && first_difference == expected.size(); ++i)
            if (memory.Data()[i] != expected[i]) first_difference = i;
        EXPECT_EQ(expected.size(), first_difference) << "first differing byte at row " << first_difference / stride
                                                     << " (from the bottom), byte " << first_difference % stride;
    }
}

// A video renderer with a window of its own, as far as the graph can tell: it takes pictures
// made for its size and notes what reached it.
struct WindowRecord {
    std::mutex mutex;
    int watched = 0, watched_with_pixels = 0;
    std::vector<LONGLONG> played_without_pixels;
    int played = 0;
};
WindowRecord& Window() {
    static WindowRecord record;
    return record;
}

class WindowLikeVideo : public platform::media::HeadlessVideoRenderer {
public:
    void Present(const platform::media::VideoFrame& frame) override {
        HeadlessVideoRenderer::Present(frame);
        WindowRecord& w = Window();
        std::lock_guard<std::mutex> lock(w.mutex);
        if (frame.watch_only) {
            ++w.watched;
            if (frame.pixels) ++w.watched_with_pixels;
        } else {
            ++w.played;
            if (!frame.pixels || frame.layout != platform::media::PixelLayout::kWindowReady)
                w.played_without_pixels.push_back(frame.frame_number);
        }
    }
    bool ShownSize(int* width, int* height) override {
        *width = 80;
        *height = 60;
        return true;
    }
};

// The window watches a grabber's steps with pictures made for it at the film's rate (25 a
// second here), however fast the steps come, and never fewer than five a second; a step
// without them does not reach the window at all. The frames played after the steps all bring
// theirs.
TEST_F(MediaTest, StepsAreWatchedAtTheFilmsRateAndPlayedFramesBringTheirPixels) {
    platform::media::RendererFactory factory = NoSoundFactory();
    factory.create_video = [] { return std::unique_ptr<platform::media::VideoRenderer>(new WindowLikeVideo); };
    platform::media::SetRendererFactory(factory);
    {
        WindowRecord& w = Window();
        std::lock_guard<std::mutex> lock(w.mutex);
        w.watched = w.watched_with_pixels = w.played = 0;
        w.played_without_pixels.clear();
    }
    Graph graph;
    graph.Create(true);
    ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(ContainerClips()[0]))));
    graph.StepInFrames();
    constexpr LONGLONG kStepped = 60;
    constexpr int kFilmRate = 25;
    const auto began = std::chrono::steady_clock::now();
    for (LONGLONG step = 0; step < kStepped; ++step) {
        ASSERT_EQ(S_OK, graph.seeking->SetPositions(&step, AM_SEEKING_AbsolutePositioning, &step,
                                                    AM_SEEKING_AbsolutePositioning));
        if (step == 0) {
            ASSERT_EQ(S_OK, graph.control->Run());
        }
        ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000)) << "step " << step;
        // Steps of the clip's first frames, over a second at least.
        if (step == kStepped - 1 && std::chrono::steady_clock::now() - began < std::chrono::seconds(1)) step = -1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Played on from the frame after the last step.
    ASSERT_EQ(S_OK, graph.grabber->SetOneShot(FALSE));
    ASSERT_EQ(S_OK, graph.control->Stop());
    ASSERT_EQ(S_OK, graph.seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    LONGLONG start = 0, stop = 0;
    ASSERT_EQ(S_OK, graph.seeking->ConvertTimeFormat(&start, &TIME_FORMAT_MEDIA_TIME, kStepped, &TIME_FORMAT_FRAME));
    ASSERT_EQ(S_OK, graph.seeking->ConvertTimeFormat(&stop, &TIME_FORMAT_MEDIA_TIME, kStepped + 5, &TIME_FORMAT_FRAME));
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    WindowRecord& w = Window();
    std::lock_guard<std::mutex> lock(w.mutex);
    EXPECT_EQ(w.watched, w.watched_with_pixels);
    EXPECT_GE(w.watched_with_pixels, static_cast<int>(5 * seconds) - 1)
        << "of " << w.watched << " steps in " << seconds << " s";
    EXPECT_LE(w.watched_with_pixels, static_cast<int>(kFilmRate * seconds) + 2)
        << "of " << w.watched << " steps in " << seconds << " s";
    EXPECT_GT(w.played, 0);
    EXPECT_EQ(std::vector<LONGLONG>{}, w.played_without_pixels);
}

// 1080p (rows of whole vectors, converted straight into place on several threads), and widths
// whose rows are padded or end inside a vector (converted through the scaler's own rows).
const Clip kClips[] = {
    {"grab_1920x1080.mp4", "-c:v libx264 -preset veryfast -bf 3 -g 12", "", 10, 1920, 1080, false},
    {"grab_1282x720.mp4", "-c:v libx264 -preset veryfast -bf 3 -g 12", "", 10, 1282, 720, false},
    {"grab_162x120.avi", "-c:v mjpeg -q:v 4", "", 10, 162, 120, false},
    {"grab_426x240.mp4", "-c:v libx264 -preset veryfast -bf 3 -g 12", "", 10, 426, 240, false},
};

INSTANTIATE_TEST_SUITE_P(Clips, GrabbedBytesTest, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<Clip>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace media_test
