/*
 * Asks one graph for single frames and compares the number read from each picture with the frame
 * requested. StepThrough builds the graph once, walks from frame 0 towards the last, then makes
 * seeded random seeks on the same graph. Each attempt hands its frame and drawn number on to the
 * next, so a miss can show what came before it.
 */
#include "frame_stepping.h"

#include <random>

#include "frame_number.h"
#include "graph_handles.h"

namespace media_check {

namespace {

// A step decodes at most a GOP: anything slower is a graph that lost its way.
constexpr LONG kStepTimeoutMs = 10000;

class SteppingGraph {
public:
    // Stage 2 and 3 of framestepper; the failed stage, or empty.
    std::string Build(const std::string& path) {
        HRESULT hr = graph_.Create(true);
        if (hr != S_OK) return HresultText(graph_.failed_call, hr);
        hr = graph_.Render(path);
        if (FAILED(hr)) return HresultText("RenderFile", hr);
        hr = graph_.ConnectedPicture(&picture_);
        if (FAILED(hr)) return HresultText("GetConnectedMediaType", hr);
        if (!picture_.has_header) return "GetConnectedMediaType: no VIDEOINFOHEADER";
        hr = graph_.StepInFrames();
        if (FAILED(hr)) return HresultText(graph_.failed_call, hr);
        LONGLONG earliest = 0;
        // Asked after StepInFrames, so that the answer is a frame number rather than a time.
        hr = graph_.seeking->GetAvailable(&earliest, &latest_);
        if (FAILED(hr)) return HresultText("GetAvailable", hr);
        return "";
    }

    LONGLONG Latest() const { return latest_; }

    // The number the picture of `frame` shows; kNoPicture when the step did not end in time
    // or ended otherwise (then `end` says how: 0 for a time-out).
    int StepTo(LONGLONG frame, EventTally& tally, LONG* end) {
        // Start and stop are the same frame, so the segment ends after one picture. It is set
        // before the first Run; later calls find the graph running and only set a new segment.
        graph_.PlaySegment(frame, frame);
        if (!running_) {
            graph_.control->Run();
            running_ = true;
        }
        *end = tally.WaitForEnd(graph_.events, kStepTimeoutMs);
        if (*end != EC_COMPLETE) return kNoPicture;
        if (FAILED(graph_.Grab(&picture_))) return kNoPicture;
        const BITMAPINFOHEADER& header = picture_.header;
        return pictorn_testing::FrameIndexOf(picture_.bits.data(), header.biWidth, header.biHeight, picture_.stride);
    }

private:
    // Released as framestepper releases it, the grabber first; the last Release stops the graph.
    pictorn_testing::GraphHandles graph_;
    pictorn_testing::GrabbedPicture picture_;
    LONGLONG latest_ = -1;
    bool running_ = false;
};

// An `end` of EC_COMPLETE here means that the segment finished but Grab failed; 0 gives, for
// example, "step at frame 12: no EC_COMPLETE in 10 s".
std::string StuckText(const char* phase, LONGLONG frame, LONG end) {
    return std::string(phase) + " at frame " + std::to_string(frame) + ": " +
           (end == 0 ? "no EC_COMPLETE in " + std::to_string(kStepTimeoutMs / kMillisecondsPerSecond) + " s"
                     : EventName(end));
}

}  // namespace

SteppingResult StepThrough(const std::string& path, unsigned seed) {
    SteppingResult result;
    SteppingGraph graph;
    result.failure = graph.Build(path);
    if (!result.failure.empty()) return result;
    result.frames = graph.Latest() + 1;
    LONG end = 0;
    LONGLONG from = kNoFrame;
    int before = kNoPicture;
    for (LONGLONG frame = 0; frame <= graph.Latest(); ++frame) {
        int drawn = graph.StepTo(frame, result.events, &end);
        if (drawn == frame) {
            ++result.right;
        } else {
            result.wrong.push_back({frame, drawn, from, before});
        }
        from = frame;
        before = drawn;
        // Gives up the walk, since each further frame could cost another full time-out; the seeks
        // below are still tried.
        if (drawn == kNoPicture) {
            result.stuck = StuckText("step", frame, end);
            break;
        }
    }
    // With no frames the latest is -1, and uniform_int_distribution needs a lower bound that is
    // not above the upper one.
    if (result.frames <= 0) return result;
    std::mt19937 random(seed);
    std::uniform_int_distribution<LONGLONG> pick(0, graph.Latest());
    for (int i = 0; i < kRandomSeeks; ++i) {
        LONGLONG target = pick(random);
        int drawn = graph.StepTo(target, result.events, &end);
        ++result.seeks;
        if (drawn == target) {
            ++result.seeks_right;
        } else {
            result.wrong_seeks.push_back({target, drawn, from, before});
        }
        from = target;
        before = drawn;
        if (drawn == kNoPicture) {
            // A place where the ordered steps got stuck is kept, as it came first.
            if (result.stuck.empty()) result.stuck = StuckText("seek", target, end);
            break;
        }
    }
    return result;
}

}  // namespace media_check
