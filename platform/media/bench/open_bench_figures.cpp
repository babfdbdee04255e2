// Measuring how long a file takes to open, and the memory its graph takes.
#include "open_bench_figures.h"

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "graph_handles.h"
#include "renderers/headless_renderers.h"

namespace open_bench {
namespace {

constexpr std::chrono::milliseconds kEventTimeout{30000};
constexpr auto kPictureTimeout = std::chrono::seconds(30);
constexpr double kKbPerMb = 1024.0;

// ---- Memory ----

// A field of /proc/self/status in kB; 0 when missing.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    return 0;
}

// Starts a new peak at the present size (the kernel's "5" of clear_refs); the size now.
// What the last graph freed goes back first, or the next one would grow into it unseen.
long RestartPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKb("VmRSS");
}

// ---- The first picture ----

// When the first picture reached the video renderer since Arm.
class PictureWatch {
public:
    void Arm() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_ = false;
    }
    void Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (seen_) return;
        seen_ = true;
        at_ = Clock::now();
        wake_.notify_all();
    }
    bool Wait(Clock::time_point* at) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!wake_.wait_for(lock, kPictureTimeout, [this] { return seen_; })) return false;
        *at = at_;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool seen_ = false;
    Clock::time_point at_;
};

PictureWatch& Watch() {
    static PictureWatch watch;
    return watch;
}

class WatchedVideoRenderer : public platform::media::HeadlessVideoRenderer {
public:
    void Present(const platform::media::VideoFrame& frame) override {
        HeadlessVideoRenderer::Present(frame);
        Watch().Seen();
    }
};

// ---- The graphs ----

// The programs' graph, which waits for a segment's end as long as a long file may take.
struct Graph : pictorn_testing::GraphHandles {
    bool Create(bool with_grabber) { return GraphHandles::Create(with_grabber) == S_OK; }
    HRESULT Render(const fs::path& path) { return GraphHandles::Render(path.native()); }
    // Waits for EC_COMPLETE; false on another ending event or none within the time-out.
    bool WaitComplete() { return WaitForEnd(kEventTimeout) == EC_COMPLETE; }
};

// The floor under RenderFile: what FFmpeg itself needs to open the file and know its streams.
bool MeasureFfmpegOpen(const fs::path& path, Figures* figures, std::string* why) {
    AVFormatContext* context = nullptr;
    Clock::time_point start = Clock::now();
    bool opened = avformat_open_input(&context, path.c_str(), nullptr, nullptr) == 0 &&
                  avformat_find_stream_info(context, nullptr) >= 0;
    Clock::time_point done = Clock::now();
    avformat_close_input(&context);
    if (!opened) {
        *why = "FFmpeg cannot open it";
        return false;
    }
    figures->values[kFfmpegOpen] = Milliseconds(done - start);
    return true;
}

// A player: RenderFile on a fresh graph, Run, the first picture shown.
bool MeasurePlayer(const fs::path& path, Figures* figures, std::string* why) {
    Graph graph;
    if (!graph.Create(false)) {
        *why = "no filter graph";
        return false;
    }
    long before = RestartPeak();
    Watch().Arm();
    Clock::time_point start = Clock::now();
    HRESULT hr = graph.Render(path);
    Clock::time_point rendered = Clock::now();
    if (FAILED(hr)) {
        *why = "RenderFile failed";
        return false;
    }
    Clock::time_point shown;
    if (FAILED(graph.control->Run()) || !Watch().Wait(&shown)) {
        *why = "no picture reached the renderer";
        return false;
    }
    figures->values[kRenderFile] = Milliseconds(rendered - start);
    figures->values[kFirstPicture] = Milliseconds(shown - start);
    figures->values[kPlayerRss] = (StatusKb("VmHWM") - before) / kKbPerMb;
    return true;
}

// framestepper's start: its graph rendered, positions switched to frames, frame 0 grabbed.
bool MeasureGrabber(const fs::path& path, Figures* figures, std::string* why) {
    Graph graph;
    if (!graph.Create(true)) {
        *why = "no graph with a grabber";
        return false;
    }
    long before = RestartPeak();
    Clock::time_point render_start = Clock::now();
    HRESULT hr = graph.Render(path);
    Clock::time_point rendered = Clock::now();
    if (FAILED(hr) || FAILED(graph.grabber->SetBufferSamples(TRUE)) || FAILED(graph.grabber->SetOneShot(TRUE))) {
        *why = "RenderFile with a grabber failed";
        return false;
    }
    Clock::time_point start = Clock::now();
    LONGLONG earliest = 0, latest = 0;
    if (FAILED(graph.seeking->SetTimeFormat(&TIME_FORMAT_FRAME)) ||
        FAILED(graph.seeking->GetAvailable(&earliest, &latest))) {
        *why = "no frame positions";
        return false;
    }
    Clock::time_point switched = Clock::now();
    if (FAILED(graph.PlaySegment(0, 0)) || FAILED(graph.control->Run()) || !graph.WaitComplete()) {
        *why = "frame 0 was not grabbed";
        return false;
    }
    Clock::time_point grabbed = Clock::now();
    LONG size = 0;
    if (graph.grabber->GetCurrentBuffer(&size, nullptr) != S_OK || size <= 0) {
        *why = "the grabber holds no frame";
        return false;
    }
    figures->values[kStepperRenderFile] = Milliseconds(rendered - render_start);
    figures->values[kFramesSwitch] = Milliseconds(switched - start);
    figures->values[kFirstGrab] = Milliseconds(grabbed - switched);
    figures->values[kGrabberRss] = (StatusKb("VmHWM") - before) / kKbPerMb;
    figures->frames = latest + 1;
    return true;
}

}  // namespace

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const char* const kColumnNames[kColumns] = {"FFmpeg open ms",    "RenderFile ms",    "first picture ms",
                                            "stepper Render ms", "frames switch ms", "first grab ms",
                                            "player RSS +MB",    "grabber RSS +MB"};

platform::media::RendererFactory WatchedFactory() {
    platform::media::RendererFactory factory;
    factory.create_video = [] { return std::unique_ptr<platform::media::VideoRenderer>(new WatchedVideoRenderer); };
    return factory;  // the headless audio renderer: sound played on the clock, nowhere
}

bool Measure(const fs::path& path, int count, Figures* median, std::string* why) {
    std::vector<Figures> runs(static_cast<std::size_t>(count));
    for (Figures& run : runs)
        if (!MeasureFfmpegOpen(path, &run, why) || !MeasurePlayer(path, &run, why) || !MeasureGrabber(path, &run, why))
            return false;
    for (int column = 0; column < kColumns; ++column) {
        std::vector<double> values;
        for (const Figures& run : runs) values.push_back(run.values[column]);
        std::nth_element(values.begin(), values.begin() + count / 2, values.end());
        median->values[column] = values[static_cast<std::size_t>(count / 2)];
    }
    median->frames = runs.back().frames;
    return true;
}

}  // namespace open_bench
