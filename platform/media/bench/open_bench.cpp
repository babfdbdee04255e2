// How long a file takes to open, by its length and container: RenderFile and the first
// picture of a player, the switch to frame positions and the first grabbed frame of a frame
// stepper, for clips of 10 s, 10 min and 60 min in MP4, AVI and MPEG-PS. Each container's
// 60 min figures are divided by its 10 s ones from the same run. Run by hand:
//   platform_media_open_bench [--dir DIR] [--big] [--runs N]
// The clips are made once in DIR and kept (0.9 GB; --big adds 1080p ones, about 5 GB).
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "child_process.h"
#include "graph_handles.h"
#include "renderers/headless_renderers.h"
#include "media.h"
#include "platform_api.h"

namespace {

using pictorn_testing::RunCommand;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kDefaultRuns = 3;
constexpr int kFrameRate = 25;
constexpr int kBaseSeconds = 10;  // the clip that is encoded; the long ones repeat it
constexpr double kDurationTolerance = 0.5;  // seconds an ffprobe duration may be off
constexpr std::chrono::milliseconds kEventTimeout{30000};
constexpr auto kPictureTimeout = std::chrono::seconds(30);
constexpr std::size_t kReadChunk = 1 << 20;
constexpr double kKbPerMb = 1024.0;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---- Clips ----

struct Container {
    const char* name;
    const char* extension;
    std::vector<std::string> video;  // encoder options; the bitrate follows them
    std::vector<std::string> audio;  // encoder options, the sample rate included
    std::vector<std::string> muxer;  // output format options, for the copies too
};

// Each with its usual codecs. AVI carries PCM: its sound has no timestamps, and a compressed
// codec's padding at each seam would add up to seconds over an hour.
const std::vector<Container>& Containers() {
    static const std::vector<Container> kContainers = {
        {"MP4", "mp4", {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"},
         {"-c:a", "aac", "-b:a", "64k", "-ar", "44100"}, {}},
        {"AVI", "avi", {"-c:v", "mpeg4"}, {"-c:a", "pcm_s16le", "-ar", "16000"}, {}},
        {"MPEG-PS", "mpg", {"-c:v", "mpeg2video", "-bf", "2", "-g", "15"},
         {"-c:a", "mp2", "-b:a", "64k", "-ar", "48000"}, {"-f", "vob"}},
    };
    return kContainers;
}

struct Picture {
    const char* name;
    int width;
    int height;
    // Video bitrates, in the order of Containers().
    std::vector<const char*> bitrates;
};

const Picture kSmall = {"320x240", 320, 240, {"300k", "400k", "500k"}};
const Picture kBig = {"1080p", 1920, 1080, {"2M", "3M", "4M"}};

struct Length {
    const char* name;
    int seconds;
};

const std::vector<Length>& Lengths() {
    static const std::vector<Length> kLengths = {{"10 s", kBaseSeconds}, {"10 min", 600}, {"60 min", 3600}};
    return kLengths;
}

// Whether ffprobe finds the file, and every duration it gives (the file's and each stream's)
// is `seconds`.
bool HasDuration(const fs::path& path, int seconds, std::string* why) {
    std::string out;
    if (RunCommand({"ffprobe", "-v", "error", "-show_entries", "format=duration:stream=duration", "-of", "csv=p=0",
                    path.string()},
                   &out) != 0) {
        *why = "ffprobe cannot read it (apt-get install ffmpeg)";
        return false;
    }
    int found = 0;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        at = end + 1;
        char* rest = nullptr;
        double value = std::strtod(line.c_str(), &rest);
        if (rest == line.c_str()) continue;  // N/A: a stream that does not say
        ++found;
        if (std::fabs(value - seconds) > kDurationTolerance) {
            *why = "a duration of " + line + " s instead of " + std::to_string(seconds);
            return false;
        }
    }
    if (found == 0) *why = "no duration";
    return found > 0;
}

std::vector<std::string> Ffmpeg() { return {"ffmpeg", "-nostdin", "-v", "error", "-y"}; }

void Append(std::vector<std::string>* to, const std::vector<std::string>& more) {
    to->insert(to->end(), more.begin(), more.end());
}

// Encodes the 10 s clip: a test picture and a tone.
bool Encode(const Container& container, const Picture& picture, const char* bitrate, const fs::path& out) {
    std::vector<std::string> argv = Ffmpeg();
    char size[64];
    std::snprintf(size, sizeof size, "testsrc2=s=%dx%d:r=%d", picture.width, picture.height, kFrameRate);
    Append(&argv, {"-f", "lavfi", "-i", size, "-f", "lavfi", "-i", "sine=f=440", "-t", std::to_string(kBaseSeconds)});
    Append(&argv, container.video);
    Append(&argv, {"-b:v", bitrate});
    Append(&argv, container.audio);
    Append(&argv, container.muxer);
    argv.push_back(out.string());
    return RunCommand(argv) == 0;
}

// Repeats the 10 s clip by copying its packets. Each entry's duration is given, so a file
// whose own duration is a little short (MPEG-PS without its last frame's) does not make
// the copies overlap.
bool Repeat(const Container& container, const fs::path& base, int seconds, const fs::path& out) {
    fs::path list = out;
    list.replace_extension(".concat");
    {
        // The base clip is named relative to the list, so nothing of the folder's name is parsed.
        std::ofstream file(list);
        for (int i = 0; i < seconds / kBaseSeconds; ++i)
            file << "file '" << base.filename().string() << "'\nduration " << kBaseSeconds << "\n";
        if (!file) return false;
    }
    std::vector<std::string> argv = Ffmpeg();
    Append(&argv, {"-f", "concat", "-i", list.string(), "-c", "copy"});
    Append(&argv, container.muxer);
    argv.push_back(out.string());
    bool made = RunCommand(argv) == 0;
    fs::remove(list);
    return made;
}

struct Clip {
    std::string container;
    std::string picture;
    std::string length;
    int seconds = 0;
    fs::path path;
};

// The clip at `path`, from the cache when ffprobe agrees with its length, else made under a
// temporary name first, so that a run cut short leaves nothing that looks made.
bool Provide(const Clip& clip, const Container& container, const Picture& picture, const char* bitrate,
             const fs::path& base) {
    std::string why;
    if (fs::exists(clip.path) && HasDuration(clip.path, clip.seconds, &why)) return true;
    std::fprintf(stderr, "making %s\n", clip.path.c_str());
    fs::path part = clip.path;
    part.replace_extension(std::string(".part.") + container.extension);
    bool made = clip.seconds == kBaseSeconds ? Encode(container, picture, bitrate, part)
                                             : Repeat(container, base, clip.seconds, part);
    if (!made) {
        std::fprintf(stderr, "ffmpeg could not make %s (apt-get install ffmpeg)\n", clip.path.c_str());
        return false;
    }
    if (!HasDuration(part, clip.seconds, &why)) {
        std::fprintf(stderr, "%s came out wrong: %s\n", part.c_str(), why.c_str());
        return false;
    }
    fs::rename(part, clip.path);
    return true;
}

bool ProvideAll(const fs::path& dir, const std::vector<const Picture*>& pictures, std::vector<Clip>* clips) {
    for (const Picture* picture : pictures) {
        for (std::size_t c = 0; c < Containers().size(); ++c) {
            const Container& container = Containers()[c];
            fs::path base;
            for (const Length& length : Lengths()) {
                Clip clip{container.name, picture->name, length.name, length.seconds, {}};
                std::string file = std::string(container.extension) + "-" + picture->name + "-" +
                                   std::to_string(length.seconds) + "s." + container.extension;
                clip.path = dir / file;
                if (!Provide(clip, container, *picture, picture->bitrates[c], base)) return false;
                if (length.seconds == kBaseSeconds) base = clip.path;
                clips->push_back(clip);
            }
        }
    }
    return true;
}

// Reads the file through once, so every run finds it in the page cache.
void WarmCache(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> chunk(kReadChunk);
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
    }
}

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

platform::media::RendererFactory WatchedFactory() {
    platform::media::RendererFactory factory;
    factory.create_video = [] {
        return std::unique_ptr<platform::media::VideoRenderer>(new WatchedVideoRenderer);
    };
    return factory;  // the headless audio renderer: sound played on the clock, nowhere
}

// ---- The graphs ----

// The programs' graph, which waits for a segment's end as long as a long file may take.
struct Graph : pictorn_testing::GraphHandles {
    bool Create(bool with_grabber) { return GraphHandles::Create(with_grabber) == S_OK; }
    HRESULT Render(const fs::path& path) { return GraphHandles::Render(path.native()); }
    // Waits for EC_COMPLETE; false on another ending event or none within the time-out.
    bool WaitComplete() { return WaitForEnd(kEventTimeout) == EC_COMPLETE; }
};

enum Column {
    kFfmpegOpen,
    kRenderFile,
    kFirstPicture,
    kStepperRenderFile,
    kFramesSwitch,
    kFirstGrab,
    kPlayerRss,
    kGrabberRss,
    kColumns
};
const char* const kColumnNames[kColumns] = {"FFmpeg open ms",   "RenderFile ms",    "first picture ms",
                                            "stepper Render ms", "frames switch ms", "first grab ms",
                                            "player RSS +MB",   "grabber RSS +MB"};

struct Figures {
    double values[kColumns] = {};
    LONGLONG frames = 0;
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

// The median of `count` runs, column by column.
bool Measure(const fs::path& path, int count, Figures* median, std::string* why) {
    std::vector<Figures> runs(static_cast<std::size_t>(count));
    for (Figures& run : runs)
        if (!MeasureFfmpegOpen(path, &run, why) || !MeasurePlayer(path, &run, why) ||
            !MeasureGrabber(path, &run, why))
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

// ---- Report ----

struct Row {
    Clip clip;
    bool ok = false;
    std::string why;
    Figures figures;
};

constexpr int kLabelWidth = 18;
constexpr int kLengthWidth = 7;
constexpr int kFramesWidth = 7;
constexpr int kColumnWidth = 17;

void PrintHeader() {
    std::printf("%-*s %-*s %*s", kLabelWidth, "container", kLengthWidth, "length", kFramesWidth, "frames");
    for (const char* name : kColumnNames) std::printf(" %*s", kColumnWidth, name);
    std::printf("\n");
}

// Three significant digits down to a microsecond, as the switch to frames is that short
// where the frame table is already there.
void PrintValue(double value) {
    int decimals = value < 1 ? 3 : value < 10 ? 2 : 1;
    std::printf(" %*.*f", kColumnWidth, decimals, value);
}

std::string Label(const Clip& clip) { return clip.container + " " + clip.picture; }

void PrintRow(const Row& row) {
    std::printf("%-*s %-*s", kLabelWidth, Label(row.clip).c_str(), kLengthWidth, row.clip.length.c_str());
    if (!row.ok) {
        std::printf(" failed: %s\n", row.why.c_str());
        return;
    }
    std::printf(" %*lld", kFramesWidth, static_cast<long long>(row.figures.frames));
    for (double value : row.figures.values) PrintValue(value);
    LONGLONG expected = static_cast<LONGLONG>(row.clip.seconds) * kFrameRate;
    if (row.figures.frames != expected) std::printf("  (%lld frames made)", static_cast<long long>(expected));
    std::printf("\n");
}

// Each container's longest clip against its 10 s one, column by column.
void PrintRatios(const std::vector<Row>& rows) {
    const Length& longest = Lengths().back();
    std::printf("\n%s / %s\n", longest.name, Lengths().front().name);
    for (const Row& base : rows) {
        if (base.clip.seconds != kBaseSeconds) continue;
        for (const Row& row : rows) {
            if (row.clip.seconds != longest.seconds || Label(row.clip) != Label(base.clip)) continue;
            std::printf("%-*s %-*s", kLabelWidth, Label(row.clip).c_str(), kLengthWidth, "");
            if (!row.ok || !base.ok) {
                std::printf(" -\n");
                continue;
            }
            std::printf(" %*.0f", kFramesWidth, static_cast<double>(row.figures.frames) / base.figures.frames);
            for (int column = 0; column < kColumns; ++column) {
                double denominator = base.figures.values[column];
                if (denominator > 0) {
                    PrintValue(row.figures.values[column] / denominator);
                } else {
                    std::printf(" %*s", kColumnWidth, "-");
                }
            }
            std::printf("\n");
        }
    }
}

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--dir DIR] [--big] [--runs N]\n"
                 "  --dir DIR  where the clips are made and kept (default %s)\n"
                 "  --big      also 1080p clips (about 5 GB more)\n"
                 "  --runs N   the median of N runs (default %d)\n",
                 program, PICTORN_OPEN_BENCH_DIR, kDefaultRuns);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir = PICTORN_OPEN_BENCH_DIR;
    std::vector<const Picture*> pictures = {&kSmall};
    int runs = kDefaultRuns;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg.rfind("--dir=", 0) == 0) {
            dir = arg.substr(std::strlen("--dir="));
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1) return Usage(argv[0]);
        } else if (arg == "--big") {
            pictures.push_back(&kBig);
        } else {
            return Usage(argv[0]);
        }
    }
    // Absolute, so that no path handed to ffmpeg can read as an option or a protocol.
    std::error_code error;
    fs::create_directories(dir, error);
    dir = fs::absolute(dir, error).lexically_normal();
    if (!fs::is_directory(dir)) {
        std::fprintf(stderr, "cannot make the folder %s\n", dir.c_str());
        return 1;
    }

    Clock::time_point start = Clock::now();
    std::vector<Clip> clips;
    if (!ProvideAll(dir, pictures, &clips)) return 1;
    Clock::time_point made = Clock::now();

    CoInitialize(nullptr);
    platform::media::RegisterClasses();
    platform::media::SetRendererFactory(WatchedFactory());
    std::vector<Row> rows;
    {
        // Once untimed: the libraries' first use (decoder tables, threads) is no file's cost.
        WarmCache(clips.front().path);
        Figures ignored;
        std::string why;
        Measure(clips.front().path, 1, &ignored, &why);
    }
    for (const Clip& clip : clips) {
        std::fprintf(stderr, "measuring %s\n", clip.path.c_str());
        Row row;
        row.clip = clip;
        WarmCache(clip.path);
        row.ok = Measure(clip.path, runs, &row.figures, &row.why);
        rows.push_back(row);
    }
    platform::media::SetRendererFactory({});
    CoUninitialize();
    Clock::time_point measured = Clock::now();

    std::printf("median of %d runs, warm cache; FFmpeg open: avformat_open_input + avformat_find_stream_info;\n"
                "RenderFile and first picture on a player's graph; on framestepper's (an RGB24 grabber) its\n"
                "RenderFile, the frames switch (SetTimeFormat + GetAvailable) and first grab (SetPositions\n"
                "0..0, Run, EC_COMPLETE); RSS: peak growth of the process over one graph\n\n",
                runs);
    PrintHeader();
    for (const Row& row : rows) PrintRow(row);
    PrintRatios(rows);
    std::printf("\nclips made or checked in %.0f s, measured in %.0f s\n", Milliseconds(made - start) / 1000,
                Milliseconds(measured - made) / 1000);
    for (const Row& row : rows)
        if (!row.ok) return 1;
    return 0;
}
