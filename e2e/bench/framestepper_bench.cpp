// framestepper's steps per second, the real program in its own windows, against two baselines
// measured in the same run on the same clip: the engine alone (e2e_engine_steps: the same graph
// and cycle on the headless renderers) and `ffmpeg -threads 0 -i clip -pix_fmt bgr24 -f null -`,
// its frames over its wall time, and once more leaving out what a run for one frame takes (its
// start and end, which the program's span does not hold). Also the peak resident memory of
// each, beside ffplay's and mpv's on the same clip, and the CPU time a step takes in the
// program's own threads against the engine's (what the windows add, the X server's share
// aside: a figure that the machine's load moves less than the rates) and against ffmpeg's CPU
// time a frame (user and system, its start and end left out as for its rate). Run by hand:
//   tools/with-desktop --wm --sound -- build/e2e/bench/e2e_framestepper_bench [--short] [--big] [--runs N] [--cores LIST] [--before PATH]
// --short: 10 s clips and a 4 s span instead of 20 s and 10 s; --big: a 3840x2160 clip too;
// --runs: each measured N times, one after the other (medians and ranges; 7 unless given);
// --cores: this benchmark and all it starts on those cores (taskset's list form). To pin the
// X server, window manager and sound server as well, put `taskset -c LIST` before the command.
// --before: another build of framestepper (an older commit's), measured in each run right
// after this one, so that a change is judged under the same load.
// The renderer's window is part of the program's work and is scaled to fit the screen (the
// with-desktop default 1280 x 1024 scales a 1080p clip's); its size is printed with the figure.
//
// How steps are counted from outside: every frame of the bench clips carries its index in its
// top-left corner (bench.h), and framestepper stretches each frame it steps to over "Pictorn 3".
// Reading that corner of the screen every 10 ms (one small XGetImage; nothing runs inside the
// program, and the program paints no more than it always does) tells the frame shown; the
// steps between two reads are the difference of the indexes, counted round the clip where it
// started again. So the count over the span is exact, and only the span's two ends carry the
// time of a read: a few milliseconds in ten seconds. Screenshots of every step could not keep
// up with it, and a log line a step would slow what is measured.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "clips.h"
#include "process.h"

namespace e2e::bench {
namespace {

const std::string kMainTitle = "Pictorn 3";
constexpr int kClipSeconds = 20;
// Long enough that at 4,000 steps a second two reads 35 ms apart still see under half the clip.
constexpr int kShortClipSeconds = 10;
constexpr std::chrono::seconds kSpan{10};
constexpr std::chrono::seconds kShortSpan{4};
// Past the first frames, as the engine's baseline skips its first second too.
constexpr std::chrono::seconds kWarmUp{1};
constexpr std::chrono::milliseconds kReadEvery{10};
// Two reads 10 ms apart that differ by half the clip or more are a misread, not steps; this
// many in a row mean the program steps too fast for the clip to count it.
constexpr int kMisreadsInARow = 3;
constexpr std::chrono::seconds kWindowTimeout{15};
constexpr std::chrono::seconds kFocusTimeout{5};
constexpr std::chrono::seconds kEndTimeout{15};
// Medians of this many runs unless told: fewer say little against a spread of a few percent.
constexpr int kDefaultRuns = 7;
// How long the peers play for their memory figure.
constexpr std::chrono::seconds kPeerPlays{3};

struct EngineRate {
    long long earliest = 0, latest = -1;
    double steps_per_second = 0;
    double cpu_ms_per_step = 0;
    long peak_rss_kib = 0;
    std::string problem;
};

struct ProgramRate {
    double steps_per_second = 0;
    double cpu_ms_per_step = 0;  // the program's own threads, not the X server's
    long steps = 0;
    double seconds = 0;
    int reads = 0, unreadable = 0, misreads = 0, largest_advance = 0;
    Rect renderer;
    long peak_rss_kib = 0;
    std::string problem;
};

struct DecodeRate {
    double frames_per_second = 0;
    // Without ffmpeg's own start and end, which a one-frame run of the same command takes.
    double steady_frames_per_second = 0;
    double steady_cpu_ms_per_frame = 0;  // user and system, the same start and end left out
    double start_seconds = 0;
    long peak_rss_kib = 0;
    std::string problem;
};

struct FfmpegRun {
    double seconds = 0;      // wall time
    double cpu_seconds = 0;  // user and system
    long peak_rss_kib = 0;
};

// ffmpeg decoding the clip to BGR24 pictures, all of them or the first few.
std::optional<FfmpegRun> TimeFfmpeg(const std::string& path, std::optional<int> frames, std::string* output) {
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error", "-threads", "0", "-i", path};
    if (frames) command.insert(command.end(), {"-frames:v", std::to_string(*frames)});
    command.insert(command.end(), {"-pix_fmt", "bgr24", "-f", "null", "-"});
    rusage usage{};
    const auto start = Clock::now();
    const int status = pictorn_testing::RunCommand(command, output, pictorn_testing::ErrorOutput::kWithOutput, &usage);
    if (status != 0) return std::nullopt;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return FfmpegRun{Seconds(Clock::now() - start), seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

DecodeRate MeasureFfmpeg(const std::string& path, int frames) {
    DecodeRate rate;
    std::string output;
    std::optional<FfmpegRun> whole = TimeFfmpeg(path, std::nullopt, &output);
    std::optional<FfmpegRun> one = TimeFfmpeg(path, 1, &output);
    if (!whole || !one) {
        rate.problem = "ffmpeg failed: " + output;
        return rate;
    }
    rate.peak_rss_kib = whole->peak_rss_kib;
    rate.frames_per_second = frames / whole->seconds;
    rate.start_seconds = one->seconds;
    if (whole->seconds > one->seconds) rate.steady_frames_per_second = (frames - 1) / (whole->seconds - one->seconds);
    if (frames > 1 && whole->cpu_seconds > one->cpu_seconds)
        rate.steady_cpu_ms_per_frame = kMillisecondsPerSecond * (whole->cpu_seconds - one->cpu_seconds) / (frames - 1);
    return rate;
}

EngineRate MeasureEngine(const std::string& path, std::chrono::seconds span) {
    EngineRate rate;
    std::string output;
    const int status =
        RunMeasured({PICTORN_ENGINE_STEPS, path, std::to_string(span.count())}, &output, &rate.peak_rss_kib);
    long steps = 0;
    double seconds = 0;
    const char* range = std::strstr(output.c_str(), "range ");
    const char* counted = std::strstr(output.c_str(), "steps ");
    if (status != 0 || range == nullptr || counted == nullptr ||
        std::sscanf(range, "range %lld %lld", &rate.earliest, &rate.latest) != 2 ||
        std::sscanf(counted, "steps %ld seconds %lf", &steps, &seconds) != 2 || seconds <= 0) {
        rate.problem = "the engine's run failed: " + output;
        return rate;
    }
    rate.steps_per_second = steps / seconds;
    double cpu = 0;
    const char* used = std::strstr(output.c_str(), "cpu ");
    if (used != nullptr && std::sscanf(used, "cpu %lf", &cpu) == 1 && steps > 0)
        rate.cpu_ms_per_step = kMillisecondsPerSecond * cpu / static_cast<double>(steps);
    return rate;
}

// The span's reads, folded into a count of steps round a clip of `frames` frames.
class StepCounter {
public:
    explicit StepCounter(int frames) : frames_(frames) {}

    // False after too many misreads in a row.
    bool Add(std::optional<int> frame, Clock::time_point when, ProgramRate& rate) {
        ++rate.reads;
        if (!frame || *frame >= frames_) {
            ++rate.unreadable;
            return true;
        }
        if (last_ < 0) {
            last_ = *frame;
            first_time_ = last_time_ = when;
            return true;
        }
        const int advance = ((*frame - last_) % frames_ + frames_) % frames_;
        if (2 * advance >= frames_) {
            ++rate.misreads;
            return ++misreads_in_a_row_ < kMisreadsInARow;
        }
        misreads_in_a_row_ = 0;
        rate.largest_advance = std::max(rate.largest_advance, advance);
        rate.steps += advance;
        last_ = *frame;
        last_time_ = when;
        rate.seconds = Seconds(last_time_ - first_time_);
        return true;
    }

private:
    int frames_;
    int last_ = -1;  // none read yet
    int misreads_in_a_row_ = 0;
    Clock::time_point first_time_, last_time_;
};

ProgramRate MeasureFramestepper(Desktop& desktop, const std::string& binary, const std::string& path, int frames,
                                std::chrono::seconds span) {
    ProgramRate rate;
    TempFolder folder;
    BenchProcess program;
    if (!program.Start({binary}, folder.Path(), folder.Path() + "/program.log")) {
        rate.problem = "cannot start " + binary;
        return rate;
    }
    rate.problem = TypePathIntoDialog(desktop, path);
    std::optional<WindowId> main = desktop.FindByTitle(kMainTitle);
    if (rate.problem.empty() && !main) rate.problem = "no window \"" + kMainTitle + "\"";
    if (rate.problem.empty()) {
        NewWindowFinder renderer(desktop, desktop.ClientWindows());
        PressReturn();
        std::optional<Rect> renderer_area = PollFor(kWindowTimeout, [&] { return renderer.ClientArea(); });
        if (renderer_area) rate.renderer = *renderer_area;
        // The main window in front, where a large renderer's window may overlap it.
        desktop.Activate(*main);
        desktop.WaitActive(*main, kFocusTimeout);
        std::optional<Rect> client = desktop.ClientRect(*main);
        if (!client || !PollFor(kWindowTimeout, [&] { return ReadBenchFrame(desktop, *client); })) {
            rate.problem = "\"" + kMainTitle + "\" shows no frame of the clip";
        } else {
            SleepFor(kWarmUp);
            StepCounter counter(frames);
            const std::optional<double> cpu_before = ProcessCpuSeconds(program.Pid());
            const auto start = Clock::now();
            const auto end = start + span;
            while (Clock::now() < end) {
                const auto before = Clock::now();
                std::optional<int> frame = ReadBenchFrame(desktop, *client);
                const auto after = Clock::now();
                if (!counter.Add(frame, before + (after - before) / 2, rate)) {
                    rate.problem = "reads 10 ms apart differ by half the clip: too fast to count on this clip";
                    break;
                }
                SleepFor(kReadEvery);
            }
            const std::optional<double> cpu_after = ProcessCpuSeconds(program.Pid());
            const double wall = Seconds(Clock::now() - start);
            if (rate.seconds > 0) rate.steps_per_second = rate.steps / rate.seconds;
            if (cpu_before && cpu_after && rate.steps_per_second > 0 && wall > 0)
                rate.cpu_ms_per_step =
                    kMillisecondsPerSecond * (*cpu_after - *cpu_before) / wall / rate.steps_per_second;
            if (rate.problem.empty() && rate.seconds <= 0) rate.problem = "no two readable frames in the span";
        }
    }
    if (main) desktop.Close(*main);
    program.End(kEndTimeout);
    rate.peak_rss_kib = program.PeakRssKib();
    if (!rate.problem.empty()) rate.problem += "; the program's output: " + program.LogTail();
    ClearDesktop(desktop);
    return rate;
}

// The median of each run's ratio: each run measures both sides under the same load.
void PrintRatio(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs) {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        if (ours[i] > 0 && theirs[i] > 0) ratios.push_back(ours[i] / theirs[i]);
    }
    if (ratios.empty()) return;
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("  %-34s %.3f", what, Median(ratios));
    if (ratios.size() > 1) std::printf("  (%.3f to %.3f)", *low, *high);
    std::printf("\n");
}

// Every run's figures of one clip, in the order of the runs.
struct ClipFigures {
    std::vector<double> program_rates, before_rates, engine_rates, ffmpeg_rates, ffmpeg_steady_rates;
    std::vector<double> program_cpu, before_cpu, engine_cpu, ffmpeg_cpu;
    long program_rss = 0, before_rss = 0, engine_rss = 0, ffmpeg_rss = 0;
};

int Complain(const char* who, const std::string& problem) {
    if (problem.empty()) return 0;
    std::printf("  %s: %s\n", who, problem.c_str());
    return 1;
}

void PrintProgramRun(const char* who, const ProgramRate& program) {
    std::printf(
        "    %s %.1f steps/s (%ld steps in %.2f s; %d reads, %d unreadable, %d misread, at most %d steps "
        "between reads; renderer window %dx%d; CPU %.3f ms a step; peak RSS %s)\n",
        who, program.steps_per_second, program.steps, program.seconds, program.reads, program.unreadable,
        program.misreads, program.largest_advance, program.renderer.width, program.renderer.height,
        program.cpu_ms_per_step, Mib(program.peak_rss_kib).c_str());
}

// One run: ffmpeg, the engine, framestepper and the build before it, in turn.
int MeasureRun(Desktop& desktop, const BenchClip& clip, const std::string& path, std::chrono::seconds span,
               const std::string& before, int run, ClipFigures* figures) {
    DecodeRate ffmpeg = MeasureFfmpeg(path, clip.Frames());
    EngineRate engine = MeasureEngine(path, span);
    int failures = Complain("ffmpeg", ffmpeg.problem) + Complain("engine", engine.problem);
    const long long cycled = engine.latest - engine.earliest + 1;
    if (engine.problem.empty() && cycled != clip.Frames() && run == 0)
        std::printf("  note: the engine steps through frames %lld to %lld, not the %d the clip was made with\n",
                    engine.earliest, engine.latest, clip.Frames());
    const int frames = static_cast<int>(cycled > 0 ? cycled : clip.Frames());
    ProgramRate program = MeasureFramestepper(desktop, PICTORN_FRAMESTEPPER, path, frames, span);
    failures += Complain("framestepper", program.problem);
    ProgramRate earlier;
    if (!before.empty()) {
        earlier = MeasureFramestepper(desktop, before, path, frames, span);
        failures += Complain("framestepper before", earlier.problem);
    }
    std::printf("  run %d:\n", run + 1);
    PrintProgramRun("framestepper", program);
    if (!before.empty()) PrintProgramRun("before", earlier);
    std::printf(
        "    engine %.1f steps/s (CPU %.3f ms a step), ffmpeg %.1f frames/s (%.1f leaving out its start and "
        "end, CPU %.3f ms a frame so; %.0f ms in a run for one frame)\n",
        engine.steps_per_second, engine.cpu_ms_per_step, ffmpeg.frames_per_second, ffmpeg.steady_frames_per_second,
        ffmpeg.steady_cpu_ms_per_frame, kMillisecondsPerSecond * ffmpeg.start_seconds);
    std::fflush(stdout);
    ClipFigures& f = *figures;
    f.program_rates.push_back(program.steps_per_second);
    f.before_rates.push_back(earlier.steps_per_second);
    f.engine_rates.push_back(engine.steps_per_second);
    f.ffmpeg_rates.push_back(ffmpeg.frames_per_second);
    f.ffmpeg_steady_rates.push_back(ffmpeg.steady_frames_per_second);
    f.program_cpu.push_back(program.cpu_ms_per_step);
    f.before_cpu.push_back(earlier.cpu_ms_per_step);
    f.engine_cpu.push_back(engine.cpu_ms_per_step);
    f.ffmpeg_cpu.push_back(ffmpeg.steady_cpu_ms_per_frame);
    f.program_rss = std::max(f.program_rss, program.peak_rss_kib);
    f.before_rss = std::max(f.before_rss, earlier.peak_rss_kib);
    f.engine_rss = std::max(f.engine_rss, engine.peak_rss_kib);
    f.ffmpeg_rss = std::max(f.ffmpeg_rss, ffmpeg.peak_rss_kib);
    return failures;
}

// The median and the range of a figure over the runs.
std::string MedianAndRange(const std::vector<double>& values, const char* format) {
    if (values.empty()) return "";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[128];
    std::string median_format = std::string(format) + " (" + format + " to " + format + ")";
    std::snprintf(text, sizeof text, median_format.c_str(), Median(values), *low, *high);
    return text;
}

void PrintMedians(const ClipFigures& f, int runs, bool before) {
    std::printf("  medians of %d runs (range); peak RSS the largest of them\n", runs);
    std::printf("  framestepper:       %s steps/s  CPU %s ms a step  peak RSS %s\n",
                MedianAndRange(f.program_rates, "%.1f").c_str(), MedianAndRange(f.program_cpu, "%.3f").c_str(),
                Mib(f.program_rss).c_str());
    if (before)
        std::printf("  before:             %s steps/s  CPU %s ms a step  peak RSS %s\n",
                    MedianAndRange(f.before_rates, "%.1f").c_str(), MedianAndRange(f.before_cpu, "%.3f").c_str(),
                    Mib(f.before_rss).c_str());
    std::printf("  engine (headless):  %s steps/s  CPU %s ms a step  peak RSS %s\n",
                MedianAndRange(f.engine_rates, "%.1f").c_str(), MedianAndRange(f.engine_cpu, "%.3f").c_str(),
                Mib(f.engine_rss).c_str());
    std::printf("  ffmpeg -f null:     %s frames/s peak RSS %s\n", MedianAndRange(f.ffmpeg_rates, "%.1f").c_str(),
                Mib(f.ffmpeg_rss).c_str());
    std::printf("    leaving out its start and end: %s frames/s, CPU %s ms a frame\n",
                MedianAndRange(f.ffmpeg_steady_rates, "%.1f").c_str(), MedianAndRange(f.ffmpeg_cpu, "%.3f").c_str());
}

void PrintRatios(const ClipFigures& f, bool before) {
    PrintRatio("ratio framestepper / engine:", f.program_rates, f.engine_rates);
    PrintRatio("ratio framestepper / ffmpeg:", f.program_rates, f.ffmpeg_rates);
    PrintRatio("ratio framestepper / ffmpeg steady:", f.program_rates, f.ffmpeg_steady_rates);
    if (before) {
        PrintRatio("ratio before / ffmpeg steady:", f.before_rates, f.ffmpeg_steady_rates);
        PrintRatio("ratio framestepper / before:", f.program_rates, f.before_rates);
    }
    PrintRatio("ratio engine / ffmpeg:", f.engine_rates, f.ffmpeg_rates);
    PrintRatio("ratio engine / ffmpeg steady:", f.engine_rates, f.ffmpeg_steady_rates);
    // What the windows add to a step, the X server's share aside.
    PrintRatio("CPU a step, framestepper / engine:", f.program_cpu, f.engine_cpu);
    PrintRatio("CPU a step, framestepper / ffmpeg:", f.program_cpu, f.ffmpeg_cpu);
    if (before) PrintRatio("CPU a step, before / ffmpeg:", f.before_cpu, f.ffmpeg_cpu);
}

int BenchClipSteps(Desktop& desktop, const BenchClip& clip, const std::string& path, std::chrono::seconds span,
                   int runs, const std::string& before) {
    std::printf("%s, %s\n", clip.Describe().c_str(), path.c_str());
    std::fflush(stdout);
    int failures = 0;
    ClipFigures figures;
    for (int run = 0; run < runs; ++run) failures += MeasureRun(desktop, clip, path, span, before, run, &figures);
    PrintMedians(figures, runs, !before.empty());
    std::vector<PeerPlayer> peers = PeerPlayers(path, clip);
    std::vector<PlayerRun> peer_runs;
    for (const PeerPlayer& peer : peers) {
        peer_runs.push_back(RunPeerPlayer(desktop, peer, clip, kPeerPlays));
        const PlayerRun& run = peer_runs.back();
        if (!run.problem.empty()) std::printf("  %s: %s\n", peer.name.c_str(), run.problem.c_str());
        std::printf("  %-19s playing %lld s, peak RSS %s\n", (peer.name + ":").c_str(),
                    static_cast<long long>(kPeerPlays.count()), Mib(run.peak_rss_kib).c_str());
    }
    PrintRatios(figures, !before.empty());
    for (size_t i = 0; i < peers.size(); ++i) {
        const double theirs = static_cast<double>(peer_runs[i].peak_rss_kib);
        std::string what = "peak RSS framestepper / " + peers[i].name + ":";
        PrintRatio(what.c_str(), {static_cast<double>(figures.program_rss)}, {theirs});
        what = "peak RSS before / " + peers[i].name + ":";
        if (!before.empty()) PrintRatio(what.c_str(), {static_cast<double>(figures.before_rss)}, {theirs});
    }
    std::fflush(stdout);
    return failures;
}

// Takes `--before PATH` out of the arguments, for the options every benchmark shares.
std::string TakeBeforeOption(int* argc, char** argv) {
    std::string before;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--before") == 0 && i + 1 < *argc) {
            before = argv[++i];
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return before;
}

}  // namespace
}  // namespace e2e::bench

int main(int argc, char** argv) {
    using namespace e2e::bench;
    BenchOptions options;
    options.runs = kDefaultRuns;
    const std::string before = TakeBeforeOption(&argc, argv);
    if (!ParseBenchOptions(argc, argv, kShortOption | kBigOption | kRunsOption, &options)) return 2;
    e2e::Desktop desktop;
    if (int problem = CheckBenchDesktop(desktop)) return problem;
    const int seconds = options.short_clips ? kShortClipSeconds : kClipSeconds;
    const std::chrono::seconds span = options.short_clips ? kShortSpan : kSpan;
    std::vector<BenchClip> clips = {{1920, 1080, seconds, false}, {320, 240, seconds, false}};
    if (options.big) clips.push_back({3840, 2160, seconds, false});
    std::vector<std::string> paths;
    if (int problem = PrepareClips(clips, options.cores, &paths)) return problem;
    ClearDesktop(desktop);
    std::printf("framestepper steps/s over %lld s%s\n", static_cast<long long>(span.count()),
                options.cores.empty() ? "" : (", on cores " + options.cores).c_str());
    int failures = 0;
    for (size_t i = 0; i < clips.size(); ++i)
        failures += BenchClipSteps(desktop, clips[i], paths[i], span, options.runs, before);
    return failures == 0 ? 0 : 1;
}
