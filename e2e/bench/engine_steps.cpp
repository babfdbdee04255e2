// The engine alone, the baseline of the frame stepper benchmark: framestepper's graph and its
// cycle (grabber buffering one frame, current and stop on the same frame, one frame on at each
// completion, back to the earliest after the latest, each frame copied out) with no window
// and no painting: the sound's renderer is the headless one, the video's a stand-in for the
// renderer's window watching the steps (it takes its pictures made for a window of the clip's
// shape within 960 x 540, as the program's is on a 2560 x 1600 screen, and shows nothing).
// After a second of warming up, counts the steps of `seconds` and prints
//   range <earliest> <latest>
//   steps <count> seconds <elapsed>
//   cpu <seconds of CPU time over those steps, all threads>
// Usage: e2e_engine_steps clip seconds
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "graph_handles.h"
#include "media.h"
#include "own_cpu.h"
#include "platform_api.h"
#include "renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kWarmUp{1};
// A completion that takes this long means the graph has stopped delivering.
constexpr std::chrono::milliseconds kCompletionTimeout{10000};
// The largest window the stand-in says it has.
constexpr int kWatchWidth = 960;
constexpr int kWatchHeight = 540;

using platform::media::Generation;
using platform::media::RendererEvents;
using platform::media::VideoFormat;
using platform::media::VideoFrame;

// The renderer's window as far as the graph can tell: it takes pictures made for its size and
// reports each segment's end at once.
class WatchingRenderer final : public platform::media::VideoRenderer {
public:
    HRESULT Connect(const VideoFormat& format, RendererEvents* events) override {
        events_ = events;
        const double scale = std::min({1.0, static_cast<double>(kWatchWidth) / std::max(1, format.width),
                                       static_cast<double>(kWatchHeight) / std::max(1, format.height)});
        width_ = std::max(1, static_cast<int>(format.width * scale));
        height_ = std::max(1, static_cast<int>(format.height * scale));
        return S_OK;
    }
    void Present(const VideoFrame&) override {}
    bool ShownSize(int* width, int* height) override {
        *width = width_;
        *height = height_;
        return true;
    }
    platform::media::VideoWindow* ConnectedWindow() override { return nullptr; }
    void Run() override {}
    void Pause() override {}
    void Stop() override {}
    void Flush(Generation) override {}
    void EndOfStream(Generation generation) override { events_->EndOfSegmentReached(generation); }

private:
    RendererEvents* events_ = nullptr;
    int width_ = 0, height_ = 0;
};

std::unique_ptr<platform::media::VideoRenderer> CreateWatchingRenderer() {
    return std::make_unique<WatchingRenderer>();
}

class EngineStepper {
public:
    bool Build(const std::string& path) {
        if (graph_.Create(true) != S_OK || FAILED(graph_.Render(path)) || FAILED(graph_.ConnectedPicture(&picture_)) ||
            !picture_.has_header) {
            return false;
        }
        graph_.StepInFrames();
        graph_.seeking->GetAvailable(&earliest_, &latest_);
        current_ = earliest_;
        graph_.PlaySegment(current_, current_);
        return SUCCEEDED(graph_.control->Run());
    }

    // Waits for the frame asked for, copies it and asks for the next one.
    bool Step() {
        if (graph_.WaitForEnd(kCompletionTimeout) != EC_COMPLETE) return false;
        graph_.Grab(&picture_);
        current_ = current_ >= latest_ ? earliest_ : current_ + 1;
        graph_.PlaySegment(current_, current_);
        return true;
    }

    LONGLONG Earliest() const { return earliest_; }
    LONGLONG Latest() const { return latest_; }

private:
    pictorn_testing::GraphHandles graph_;
    pictorn_testing::GrabbedPicture picture_;
    LONGLONG earliest_ = 0;
    LONGLONG latest_ = 0;
    LONGLONG current_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s clip seconds\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::chrono::duration<double> span(std::atof(argv[2]));
    // The graph's classes; no window and no sound.
    platform::media::RegisterClasses();
    platform::media::RendererFactory factory;
    factory.create_video = CreateWatchingRenderer;
    platform::media::SetRendererFactory(factory);
    CoInitialize(nullptr);
    int result = 0;
    {
        EngineStepper stepper;
        if (!stepper.Build(path)) {
            std::fprintf(stderr, "the graph cannot step %s\n", path.c_str());
            result = 1;
        } else {
            const auto warm_until = Clock::now() + kWarmUp;
            while (result == 0 && Clock::now() < warm_until) {
                if (!stepper.Step()) result = 1;
            }
            long steps = 0;
            const double cpu_before = e2e::bench::OwnCpuSeconds();
            const auto start = Clock::now();
            while (result == 0 && Clock::now() - start < span) {
                if (stepper.Step()) {
                    ++steps;
                } else {
                    result = 1;
                }
            }
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (result != 0) std::fprintf(stderr, "the graph stopped delivering frames of %s\n", path.c_str());
            std::printf("range %lld %lld\nsteps %ld seconds %.6f\ncpu %.6f\n",
                        static_cast<long long>(stepper.Earliest()), static_cast<long long>(stepper.Latest()), steps,
                        elapsed, e2e::bench::OwnCpuSeconds() - cpu_before);
        }
    }
    CoUninitialize();
    return result;
}
