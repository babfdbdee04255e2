// Frame stepping through the graph against plain FFmpeg decoding of the same file, in one
// run: sequential steps, random seeks, and the rewind to the first frame. Run by hand:
//   platform_media_bench [clip]     (without a clip, a 1080p30 H.264 one is made)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "graph_handles.h"
#include "media.h"
#include "platform_api.h"

namespace {

using Clock = std::chrono::steady_clock;

// A step decodes at most a GOP: anything slower is a graph that lost its way.
constexpr std::chrono::milliseconds kStepTimeout{10000};
constexpr int kSeekTargets = 12;
constexpr int kRewinds = 10;

// Times two routes to the same pictures and prints their rates: PlainDecoder calls libavcodec
// directly, while Stepper drives a filter graph, setting start and stop to one frame and waiting
// for completion. main decodes the whole file plainly, then builds the graph, which fetches frame
// 0 and stays running through the sequential, random and rewind passes; Step relies on a Build
// that succeeded. The random pass opens a second PlainDecoder, because the first was read to its
// end and destroyed. Both routes are asked for 24-bit pictures, so conversion is part of what is
// compared.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Plain decoding with the graph's decoder settings, converting every picture to BGR24.
class PlainDecoder {
public:
    explicit PlainDecoder(const std::string& path) {
        if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format_, nullptr) < 0)
            return;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0) return;
        const AVCodecParameters* par = format_->streams[stream_]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        codec_ = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(codec_, par);
        codec_->pkt_timebase = format_->streams[stream_]->time_base;
        codec_->thread_count = platform::media::VideoDecoderThreads(true);
        codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (avcodec_open2(codec_, codec, nullptr) < 0) return;
        stride_ = pictorn_testing::Rgb24RowBytes(par->width);
        pixels_.resize(static_cast<size_t>(stride_) * par->height);
        ok_ = true;
    }
    ~PlainDecoder() {
        sws_freeContext(sws_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
    }
    bool Ok() const { return ok_; }

    // Decodes and converts until `count` pictures have come out (or the end); returns them.
    int Decode(int count, std::int64_t* last_pts = nullptr) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int done = 0;
        bool eof = false;
        while (done < count) {
            // Asks for output before sending input, as one packet may yield no picture or several;
            // sending only once the decoder has run dry keeps it from refusing a packet.
            int err = avcodec_receive_frame(codec_, frame);
            if (err == 0) {
                Convert(frame);
                if (last_pts) *last_pts = frame->best_effort_timestamp;
                av_frame_unref(frame);
                ++done;
                continue;
            }
            // Before the end of the file an error here just means reading on. Once `eof` is set
            // there is nothing left to send, so any error ends the loop and the count may fall
            // short.
            if (err == AVERROR_EOF || eof) break;
            if (av_read_frame(format_, packet) < 0) {
                eof = true;
                // A null packet starts draining: the decoder hands out the pictures it still held
                // for reordering and threading, then reports AVERROR_EOF.
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet->stream_index == stream_) avcodec_send_packet(codec_, packet);
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        return done;
    }

    // From the key frame before `pts` up to the picture at `pts`: the work a seek must do.
    void DecodeTo(std::int64_t pts) {
        av_seek_frame(format_, stream_, pts, AVSEEK_FLAG_BACKWARD);
        // Drops pictures buffered from the old position. It also ends draining, so packets are
        // accepted again after an earlier target ran into the end of the file.
        avcodec_flush_buffers(codec_);
        std::int64_t at = AV_NOPTS_VALUE;
        // One picture at a time, each converted too, until one lies at or past `pts` or none
        // comes. With key frames at 0 and 250, frame 130 costs 131 pictures.
        while (Decode(1, &at) == 1 && at < pts) {
        }
    }

    std::int64_t FramePts(int frame) const {
        // Constant rate clip made by this bench: frame n at n / rate.
        AVStream* s = format_->streams[stream_];
        return av_rescale_q(frame, av_inv_q(s->avg_frame_rate), s->time_base) +
               std::max<std::int64_t>(0, s->start_time);
    }

private:
    void Convert(const AVFrame* frame) {
        // Returns the same context while size and format stay the same and replaces it otherwise,
        // so the result must go back into sws_.
        sws_ = sws_getCachedContext(sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                    frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr,
                                    nullptr);
        // Writes bottom-up: the top row goes to the last row of the buffer and the negative stride
        // walks back. At 1080 rows of 5760 bytes, row 0 starts at 6215040 and row 1079 at 0.
        uint8_t* dst[4] = {pixels_.data() + static_cast<size_t>(stride_) * (frame->height - 1), nullptr, nullptr,
                           nullptr};
        int dst_stride[4] = {-stride_, 0, 0, 0};
        sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwsContext* sws_ = nullptr;
    int stream_ = -1;
    int stride_ = 0;
    std::vector<uint8_t> pixels_;
    bool ok_ = false;
};

// framestepper's graph: grabber buffering in one-shot mode, positions in frames.
struct Stepper {
    pictorn_testing::GraphHandles graph;
    pictorn_testing::GrabbedPicture picture;
    // The last frame number, inclusive; valid once Build has switched positions to frames.
    LONGLONG latest = 0;

    bool Build(const std::string& path) {
        if (graph.Create(true) != S_OK || FAILED(graph.Render(path)) || FAILED(graph.ConnectedPicture(&picture)))
            return false;
        graph.StepInFrames();
        LONGLONG earliest = 0;
        graph.seeking->GetAvailable(&earliest, &latest);
        graph.PlaySegment(0, 0);
        graph.control->Run();
        return Wait();
    }
    bool Wait() {
        if (graph.WaitForEnd(kStepTimeout) != EC_COMPLETE) return false;
        graph.Grab(&picture);
        return true;
    }
    bool Step(LONGLONG frame) {
        graph.PlaySegment(frame, frame);
        return Wait();
    }
};

// The clip named on the command line, or a 1080p30 H.264 one made for the run; empty when
// it cannot be made.
std::string ProvideClip(int argc, char** argv) {
    if (argc > 1) return argv[1];
    std::string path = "/tmp/pictorn-media-bench-1080p30.mov";
    std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=10 -pix_fmt yuv420p "
        "-c:v libx264 -preset veryfast -g 250 -bf 3 -b:v 6M " +
        path;
    std::printf("making %s (1080p30 H.264, GOP 250, 3 B-frames)...\n", path.c_str());
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "could not make the clip: the ffmpeg command is needed (apt-get install ffmpeg)\n");
        return {};
    }
    return path;
}

struct Figures {
    int frames = 0;
    double plain_fps = 0;
    double build_time = 0;  // RenderFile to the first frame, seconds
    double step_fps = 0;
    std::size_t seeks = 0;
    double seek_time = 0, from_key_time = 0;  // over all the seeks
    double rewind_time = 0;                   // over all the rewinds
};

// Plain decoding of the whole file.
bool MeasurePlain(const std::string& path, Figures* figures) {
    PlainDecoder plain(path);
    if (!plain.Ok()) {
        std::fprintf(stderr, "cannot decode %s\n", path.c_str());
        return false;
    }
    auto start = Clock::now();
    figures->frames = plain.Decode(1 << 30);
    figures->plain_fps = figures->frames / Seconds(Clock::now() - start);
    return true;
}

// Sequential steps, as framestepper makes them.
bool MeasureSteps(Stepper& stepper, Figures* figures) {
    auto start = Clock::now();
    int steps = 0;
    for (LONGLONG frame = 1; frame <= stepper.latest; ++frame, ++steps)
        if (!stepper.Step(frame)) return false;
    figures->step_fps = steps / Seconds(Clock::now() - start);
    return true;
}

// Random seeks against decoding from the key frame before each target.
bool MeasureSeeks(Stepper& stepper, const std::string& path, Figures* figures) {
    std::mt19937 random(1);
    std::vector<int> targets;
    for (int i = 0; i < kSeekTargets; ++i)
        targets.push_back(static_cast<int>(random() % static_cast<unsigned>(stepper.latest)));
    PlainDecoder plain(path);
    for (int target : targets) {
        stepper.Step(target == 0 ? 1 : 0);  // away from the target, and not just before it
        auto t0 = Clock::now();
        if (!stepper.Step(target)) return false;
        figures->seek_time += Seconds(Clock::now() - t0);
        auto t1 = Clock::now();
        plain.DecodeTo(plain.FramePts(target));
        figures->from_key_time += Seconds(Clock::now() - t1);
    }
    figures->seeks = targets.size();
    return true;
}

// Rewind from the last frame to the first.
bool MeasureRewinds(Stepper& stepper, Figures* figures) {
    for (int i = 0; i < kRewinds; ++i) {
        stepper.Step(stepper.latest);
        auto t0 = Clock::now();
        if (!stepper.Step(0)) return false;
        figures->rewind_time += Seconds(Clock::now() - t0);
    }
    return true;
}

void Report(const Figures& f) {
    std::printf("frames: %d\n", f.frames);
    std::printf("RenderFile to first frame: %.1f ms (frame numbers from the file)\n", 1000 * f.build_time);
    std::printf("plain decode + convert: %.1f frames/s\n", f.plain_fps);
    std::printf("graph frame steps:      %.1f steps/s\n", f.step_fps);
    std::printf("ratio steps / plain:    %.3f (goal >= 0.85)\n", f.step_fps / f.plain_fps);
    std::printf("random seek:            %.1f ms, from its key frame %.1f ms, ratio %.3f\n",
                1000 * f.seek_time / f.seeks, 1000 * f.from_key_time / f.seeks, f.seek_time / f.from_key_time);
    std::printf("rewind to first frame:  %.1f ms\n", 1000 * f.rewind_time / kRewinds);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = ProvideClip(argc, argv);
    if (path.empty()) return 1;
    CoInitialize(nullptr);
    platform::media::RegisterClasses();

    Figures figures;
    if (!MeasurePlain(path, &figures)) return 1;
    Stepper stepper;
    auto build_start = Clock::now();
    bool built = stepper.Build(path);
    figures.build_time = Seconds(Clock::now() - build_start);
    if (!built) {
        std::fprintf(stderr, "the graph cannot step %s\n", path.c_str());
        return 1;
    }
    if (!MeasureSteps(stepper, &figures) || !MeasureSeeks(stepper, path, &figures) ||
        !MeasureRewinds(stepper, &figures))
        return 1;
    Report(figures);
    CoUninitialize();
    return 0;
}
