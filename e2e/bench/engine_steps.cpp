// The engine alone, the baseline of the frame stepper benchmark: framestepper's graph and its
// cycle (grabber buffering one frame, current and stop on the same frame, one frame on at each
// completion, back to the earliest after the latest, each frame copied out) on the headless
// renderers, so no window and no painting. After a second of warming up, counts the steps of
// `seconds` and prints
//   range <earliest> <latest>
//   steps <count> seconds <elapsed>
//   cpu <seconds of CPU time over those steps, all threads>
// Usage: e2e_engine_steps clip seconds
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graph_handles.h"
#include "media.h"
#include "own_cpu.h"
#include "platform_api.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kWarmUp{1};
// A completion that takes this long means the graph has stopped delivering.
constexpr std::chrono::milliseconds kCompletionTimeout{10000};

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
    // The graph's classes, on the headless renderers: no window and no sound.
    platform::media::RegisterClasses();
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
