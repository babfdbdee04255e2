// Plays a 1080p30 H.264 clip through the real graph into a 640 x 480 video window, as
// windowplayer does, and ffplay on the same clip at the same size in the same run. Prints CPU
// seconds per second of playback for both, their ratio, the frames the renderer dropped, the
// peak resident memory of both, and the gap at each loop restart in frame intervals. Run under
// tools/with-desktop --wm (add --sound to both for a clip with a tone); --size 720p or 4k
// plays a clip of that size instead, at a bit rate in proportion to its pixels.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "child_process.h"
#include "file/media_time.h"
#include "media.h"
#include "platform_api.h"
#include "renderers.h"
#include "renderers/window/window_video_renderer.h"
#include "window.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::media::Generation;
using platform::media::VideoFrame;

constexpr int kSeconds = 20;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
using platform::media::kUnitsPerSecond;
constexpr REFERENCE_TIME kFrameTime = kUnitsPerSecond / 30;
constexpr int kLoops = 3;
constexpr REFERENCE_TIME kLoopLength = 2 * kUnitsPerSecond;

struct ClipSize {
    const char* name;
    int width;
    int height;
};
constexpr ClipSize kClipSizes[] = {{"720p", 1280, 720}, {"1080p", 1920, 1080}, {"4k", 3840, 2160}};
constexpr const ClipSize& kDefaultClipSize = kClipSizes[1];
// 6 Mb/s at 1080p, as the programs' own benchmarks make their clips.
constexpr double kBitsPerPixel = 6e6 / (1920.0 * 1080.0);

const ClipSize* FindClipSize(const std::string& name) {
    for (const ClipSize& size : kClipSizes)
        if (name == size.name) return &size;
    return nullptr;
}

// The real video renderer with the time of every Present noted down.
class TimedRenderer : public platform::media::VideoRenderer {
public:
    TimedRenderer() : inner_(platform::media::CreateWindowVideoRenderer()) {}
    HRESULT Connect(const platform::media::VideoFormat& f, platform::media::RendererEvents* e) override {
        return inner_->Connect(f, e);
    }
    void Present(const VideoFrame& frame) override {
        inner_->Present(frame);
        std::lock_guard<std::mutex> lock(mutex_);
        if (frame.generation != generation_) {
            generation_ = frame.generation;
            first_of_generation_.push_back(Clock::now());
        }
        last_ = Clock::now();
        ++frames_;
    }
    void Run() override { inner_->Run(); }
    void Pause() override { inner_->Pause(); }
    void Stop() override { inner_->Stop(); }
    void Flush(Generation g) override { inner_->Flush(g); }
    void EndOfStream(Generation g) override { inner_->EndOfStream(g); }
    bool ShownSize(int* width, int* height) override { return inner_->ShownSize(width, height); }
    platform::media::VideoWindow* ConnectedWindow() override { return inner_->ConnectedWindow(); }

    long Dropped() const { return inner_->FramesDropped(); }
    long Shown() const { return inner_->FramesPresented(); }
    long Delivered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    Clock::time_point Last() {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_;
    }
    std::vector<Clock::time_point> Starts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return first_of_generation_;
    }

private:
    std::unique_ptr<platform::media::WindowVideoRenderer> inner_;
    std::mutex mutex_;
    Generation generation_ = ~Generation(0);
    std::vector<Clock::time_point> first_of_generation_;
    Clock::time_point last_;
    long frames_ = 0;
};

TimedRenderer* timed_renderer = nullptr;

std::unique_ptr<platform::media::VideoRenderer> MakeTimedRenderer() {
    auto renderer = std::make_unique<TimedRenderer>();
    timed_renderer = renderer.get();
    return renderer;
}

double CpuSeconds(const rusage& r) {
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}

double SelfCpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return CpuSeconds(r);
}

// ru_maxrss counts KiB on Linux.
double PeakRssMib(const rusage& r) { return r.ru_maxrss / 1024.0; }

// The most memory this process has had resident; children such as ffplay are not counted.
double SelfPeakRssMib() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return PeakRssMib(r);
}

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

// Waits for the next event while serving the owner window; 0 on time-out.
LONG WaitEvent(IMediaEventEx* events, double seconds) {
    auto start = Clock::now();
    while (Since(start) < seconds) {
        platform::window::PumpPendingMessages();
        LONG code;
        LONG_PTR p1, p2;
        if (events->GetEvent(&code, &p1, &p2, 10) == S_OK) {
            events->FreeEventParams(code, p1, p2);
            return code;
        }
    }
    return 0;
}

// --sound: the clip carries a tone, so the graph runs on the audio clock and loop restarts
// include the sound's own restart; ffplay then plays the sound too.
bool ParseArguments(int argc, char** argv, bool* sound, const ClipSize** size) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sound") {
            *sound = true;
        } else if (arg == "--size" && i + 1 < argc && FindClipSize(argv[i + 1])) {
            *size = FindClipSize(argv[++i]);
        } else {
            return false;
        }
    }
    return true;
}

bool MakeClip(const std::string& clip, const ClipSize& size, bool sound) {
    const std::string dimensions = std::to_string(size.width) + "x" + std::to_string(size.height);
    const long bit_rate = static_cast<long>(kBitsPerPixel * size.width * size.height);
    std::printf("making %d s of %s30 H.264 ...\n", kSeconds, size.name);
    std::fflush(stdout);
    std::vector<std::string> make = {"ffmpeg", "-loglevel", "error", "-y",
                                     "-f",     "lavfi",     "-i",    "testsrc2=size=" + dimensions + ":rate=30"};
    if (sound) make.insert(make.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-c:a", "aac"});
    make.insert(make.end(), {"-t", std::to_string(kSeconds), "-c:v", "libx264", "-preset", "veryfast", "-b:v",
                             std::to_string(bit_rate), "-g", "250", "-bf", "3", "-pix_fmt", "yuv420p", clip});
    if (pictorn_testing::RunCommand(make) != 0) {
        std::fprintf(stderr, "cannot make the clip: install the Debian package 'ffmpeg'\n");
        return false;
    }
    return true;
}

// The main window the video window is put in, as windowplayer's.
HWND MakeOwner() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "RendererBenchOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "RendererBenchOwner", "bench", WS_OVERLAPPEDWINDOW, 0, 0, kWidth, kHeight, nullptr,
                                 nullptr, nullptr, nullptr);
    ShowWindow(owner, SW_SHOWNORMAL);
    return owner;
}

// The graph with the interfaces windowplayer asks for, released in its order.
struct Graph {
    IGraphBuilder* builder = nullptr;
    IMediaControl* control = nullptr;
    IMediaEventEx* events = nullptr;
    IMediaSeeking* seeking = nullptr;
    IVideoWindow* window = nullptr;
    LONGLONG earliest = 0, latest = 0;  // what the file offers, in media time

    bool Create() {
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(&builder)))) {
            std::fprintf(stderr, "no filter graph\n");
            return false;
        }
        builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
        builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
        builder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
        return true;
    }
    // RenderFile, what the file offers, and the video window made a child filling the owner's client area.
    bool Render(const std::string& clip, HWND owner) {
        std::u16string path(clip.begin(), clip.end());
        HRESULT hr = builder->RenderFile(reinterpret_cast<LPCWSTR>(path.c_str()), nullptr);
        if (FAILED(hr) || !timed_renderer) {
            std::fprintf(stderr, "RenderFile failed: 0x%08x\n", static_cast<unsigned>(hr));
            return false;
        }
        seeking->GetAvailable(&earliest, &latest);
        window->put_Owner(reinterpret_cast<OAHWND>(owner));
        window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
        RECT client{};
        GetClientRect(owner, &client);
        window->SetWindowPosition(0, 0, client.right, client.bottom);
        return true;
    }
    ~Graph() {
        if (window) {
            window->put_Visible(OAFALSE);
            window->put_Owner(0);
            window->Release();
        }
        if (seeking) seeking->Release();
        if (control) control->Release();
        if (events) events->Release();
        if (builder) builder->Release();
    }
};

struct OurFigures {
    double wall = 0, cpu = 0;
    long delivered = 0, shown = 0, dropped = 0;
    LONG code = 0;             // the first event
    std::vector<double> gaps;  // at each loop restart, in frame intervals
    double peak_rss = 0;
};

// Loop restarts: from the end back to the start, then over a short range again and again.
std::vector<double> LoopRestartGaps(Graph& graph, LONG* code) {
    std::vector<double> gaps;
    for (int loop = 0; loop < kLoops && *code == EC_COMPLETE; ++loop) {
        auto last = timed_renderer->Last();
        size_t starts_before = timed_renderer->Starts().size();
        LONGLONG current = graph.earliest, stop = std::min<LONGLONG>(graph.latest, graph.earliest + kLoopLength);
        if (graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                        AM_SEEKING_AbsolutePositioning) < 0)
            break;
        *code = WaitEvent(graph.events, 10);
        auto starts = timed_renderer->Starts();
        if (starts.size() > starts_before)
            gaps.push_back(std::chrono::duration<double>(starts[starts_before] - last).count() * kUnitsPerSecond /
                           kFrameTime);
    }
    return gaps;
}

// Ours, the way windowplayer uses the graph: played to its end, then looped.
bool PlayOurs(const std::string& clip, HWND owner, OurFigures* ours) {
    Graph graph;
    if (!graph.Create() || !graph.Render(clip, owner)) return false;
    double cpu0 = SelfCpu();
    auto start = Clock::now();
    graph.control->Run();
    ours->code = WaitEvent(graph.events, kSeconds + 30);
    ours->wall = Since(start);
    ours->cpu = SelfCpu() - cpu0;
    ours->delivered = timed_renderer->Delivered();
    ours->shown = timed_renderer->Shown();
    ours->dropped = timed_renderer->Dropped();
    ours->gaps = LoopRestartGaps(graph, &ours->code);
    return true;
}

struct FfplayFigures {
    int rc = 0;
    double wall = 0, cpu = 0;
    rusage usage{};
};

// ffplay on the same clip at the same size.
FfplayFigures RunFfplay(const std::string& clip, bool sound) {
    FfplayFigures figures;
    auto start = Clock::now();
    std::vector<std::string> ffplay = {
        "ffplay",    "-loglevel", "error", "-nostats", "-x", std::to_string(kWidth), "-y", std::to_string(kHeight),
        "-autoexit", clip};
    if (!sound) ffplay.insert(ffplay.end() - 1, "-an");
    figures.rc = pictorn_testing::RunCommand(ffplay, nullptr, pictorn_testing::ErrorOutput::kInherited, &figures.usage);
    figures.wall = Since(start);
    figures.cpu = CpuSeconds(figures.usage);
    return figures;
}

void Report(const OurFigures& ours, const FfplayFigures& ffplay) {
    std::printf(
        "ours:   %.2f s wall, %.2f CPU s, %.3f CPU s per s of playback, %ld frames delivered, %ld shown, "
        "%ld dropped (first event %ld), peak RSS %.1f MiB\n",
        ours.wall, ours.cpu, ours.cpu / ours.wall, ours.delivered, ours.shown, ours.dropped,
        static_cast<long>(ours.code), ours.peak_rss);
    if (ffplay.rc == 0)
        std::printf("ffplay: %.2f s wall, %.2f CPU s, %.3f CPU s per s of playback, peak RSS %.1f MiB\n", ffplay.wall,
                    ffplay.cpu, ffplay.cpu / ffplay.wall, PeakRssMib(ffplay.usage));
    else std::printf("ffplay failed (exit %d): install the Debian package 'ffmpeg'\n", ffplay.rc);
    if (ffplay.rc == 0 && ffplay.cpu > 0)
        std::printf("ratio ours / ffplay: %.2f (goal <= 1.0)\n", (ours.cpu / ours.wall) / (ffplay.cpu / ffplay.wall));
    std::printf("loop restart gaps in frame intervals (1.0 = seamless):");
    for (double g : ours.gaps) std::printf(" %.2f", g);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    bool sound = false;
    const ClipSize* size = &kDefaultClipSize;
    if (!ParseArguments(argc, argv, &sound, &size)) {
        std::fprintf(stderr, "usage: %s [--sound] [--size 720p|1080p|4k]\n", argv[0]);
        return 2;
    }
    if (!platform::window::DisplayAvailable()) {
        std::fprintf(stderr, "no X display: run under tools/with-desktop --wm\n");
        return 1;
    }
    char dir_template[] = "/tmp/renderer-bench.XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    const std::string dir = dir_template;
    const std::string clip = dir + "/clip" + size->name + "30.mp4";
    if (!MakeClip(clip, *size, sound)) return 1;

    CoInitialize(nullptr);
    platform::media::RegisterClasses();
    platform::media::RegisterRenderers();
    // Our timed video renderer; the sound goes to the registered (real) audio renderer.
    platform::media::RendererFactory factory = platform::media::CurrentRendererFactory();
    factory.create_video = &MakeTimedRenderer;
    platform::media::SetRendererFactory(factory);
    HWND owner = MakeOwner();
    OurFigures ours;
    if (!PlayOurs(clip, owner, &ours)) return 1;
    DestroyWindow(owner);
    CoUninitialize();
    ours.peak_rss = SelfPeakRssMib();

    Report(ours, RunFfplay(clip, sound));
    pictorn_testing::RunCommand({"rm", "-rf", dir});
    return 0;
}
