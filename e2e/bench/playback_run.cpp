// One run of the playback benchmark: the player started and given the clip, its pictures
// counted from the screen over the span, its CPU and the X server's meanwhile, its memory at the
// span's end and its peak, and the player closed as a user closes it.
//
// How pictures are counted from outside: every frame of the bench clips carries its index in
// its top-left corner (bench.h). The benchmark reads it every 3 ms, only bands through the
// code's cells so that the reads cost the X server little beside a 4K picture. A picture counts
// as shown when two reads in a row see it, so a read that met the screen half way through an
// update is never taken for a frame, and a picture that stayed less than two reads is counted
// as left out. The frames the clip's time went through are the advances of the index between
// reads, counted round the clip where it starts again; those beyond the pictures shown were
// left out.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "clips.h"
#include "playback.h"
#include "process.h"

namespace e2e::bench {
namespace {

// Within one pass through the clip: the span ends before a player starts it again.
constexpr std::chrono::seconds kWarmUp{1};
constexpr std::chrono::seconds kSpan{10};
constexpr std::chrono::milliseconds kReadEvery{3};
constexpr std::chrono::seconds kFirstPictureTimeout{20};
constexpr std::chrono::seconds kEndTimeout{15};

// The span's reads, folded into pictures shown and frames gone through round a clip of
// `frames` frames.
class PictureCounter {
public:
    explicit PictureCounter(int frames) : frames_(frames) {}

    void Add(std::optional<int> frame, Clock::time_point when, PlaybackRun& run) {
        ++run.reads;
        if (!frame || *frame >= frames_) {
            ++run.unreadable;
            candidate_ = -1;
            return;
        }
        // Seen once: shown only when the next read agrees.
        if (candidate_ != *frame) {
            candidate_ = *frame;
            return;
        }
        if (shown_ < 0) {
            shown_ = *frame;
            first_time_ = when;
            return;
        }
        if (*frame == shown_) return;
        const int advance = ((*frame - shown_) % frames_ + frames_) % frames_;
        ++run.shown;
        run.went_through += advance;
        run.most_left_out = std::max(run.most_left_out, advance - 1);
        shown_ = *frame;
        run.seconds = Seconds(when - first_time_);
    }

private:
    int frames_;
    int candidate_ = -1;  // the last read, not yet seen twice
    int shown_ = -1;      // none shown yet
    Clock::time_point first_time_;
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The parent of a process (the 2nd item after its name in /proc/PID/stat); 0 when gone.
pid_t ParentOf(pid_t pid) {
    const std::string text = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
    const std::string::size_type end_of_name = text.rfind(')');
    if (end_of_name == std::string::npos) return 0;
    std::istringstream items(text.substr(end_of_name + 1));
    std::string state;
    pid_t parent = 0;
    items >> state >> parent;
    return parent;
}

// A "Name:   1234 kB" line of /proc/PID/status.
long StatusField(const std::string& text, const std::string& field) {
    const std::string::size_type at = text.find("\n" + field + ":");
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + field.size() + 2);
}

// The parts of the resident set: what the kernel counts in the peak too.
MemoryShares MemoryOf(pid_t pid) {
    const std::string text = "\n" + ReadWhole("/proc/" + std::to_string(pid) + "/status");
    return {StatusField(text, "RssAnon"), StatusField(text, "RssShmem"), StatusField(text, "RssFile")};
}

// Reads the screen over the span where `video` shows the picture, and the CPU of the player
// and of the X server meanwhile.
void CountPictures(Desktop& desktop, const Rect& video, pid_t pid, std::optional<pid_t> x_server, int frames,
                   PlaybackRun& run) {
    SleepFor(kWarmUp);
    PictureCounter counter(frames);
    const std::optional<double> cpu_before = ProcessCpuSeconds(pid);
    const std::optional<double> x_before = x_server ? ProcessCpuSeconds(*x_server) : std::nullopt;
    const auto start = Clock::now(), end = start + kSpan;
    while (Clock::now() < end) {
        const auto before = Clock::now();
        std::optional<int> frame = ReadBenchFrameInBands(desktop, video);
        const auto after = Clock::now();
        counter.Add(frame, before + (after - before) / 2, run);
        SleepFor(kReadEvery);
    }
    const std::optional<double> cpu_after = ProcessCpuSeconds(pid);
    const std::optional<double> x_after = x_server ? ProcessCpuSeconds(*x_server) : std::nullopt;
    run.cpu_span_seconds = Seconds(Clock::now() - start);
    if (cpu_before && cpu_after) run.cpu_seconds = *cpu_after - *cpu_before;
    if (x_before && x_after) run.x_cpu_seconds = *x_after - *x_before;
    run.memory = MemoryOf(pid);
    if (run.seconds <= 0) run.problem = "no two pictures seen in the span";
}

// Where the player shows its picture, found call by call.
class PictureFinder {
public:
    PictureFinder(Desktop& desktop, const PlaybackPlayer& player, const BenchClip& clip)
        : desktop_(desktop), player_(player), clip_(clip), finder_(desktop, desktop.ClientWindows()) {}

    // Ours: the program's main window is already open (its dialog is up).
    bool FindMain() {
        if (player_.picture != PlaybackPlayer::Picture::kMainWindow) return true;
        main_ = desktop_.FindByTitle(player_.main_title);
        return main_.has_value();
    }
    std::optional<Rect> Video() {
        if (main_) return desktop_.ClientRect(*main_);
        std::optional<Rect> client = finder_.ClientArea();
        if (!client || player_.picture != PlaybackPlayer::Picture::kPeerFitted) return client;
        return FitPicture(*client, clip_.width, clip_.height);
    }
    // Closing it ends the player.
    void Close() {
        if (main_) {
            desktop_.Close(*main_);
        } else if (finder_.Window()) {
            desktop_.Close(*finder_.Window());
        }
    }

private:
    Desktop& desktop_;
    const PlaybackPlayer& player_;
    const BenchClip& clip_;
    NewWindowFinder finder_;
    std::optional<WindowId> main_;
};

}  // namespace

std::optional<pid_t> DesktopXServer() {
    DIR* processes = opendir("/proc");
    if (!processes) return std::nullopt;
    std::optional<pid_t> found;
    while (dirent* entry = readdir(processes)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0 || ParentOf(pid) != getppid()) continue;
        const std::string name = ReadWhole("/proc/" + std::to_string(pid) + "/comm");
        if (name.rfind("Xvfb", 0) == 0 || name.rfind("Xorg", 0) == 0) found = pid;
    }
    closedir(processes);
    return found;
}

PlaybackRun RunPlayback(Desktop& desktop, const PlaybackPlayer& player, const std::string& path, const BenchClip& clip,
                        std::optional<pid_t> x_server) {
    PlaybackRun run;
    TempFolder folder;
    BenchProcess process;
    std::vector<std::string> argv = player.argv;
    if (!player.Ours()) argv.push_back(path);
    // A peer's window is new from its start; ours, from the dialog's end.
    std::optional<PictureFinder> finder;
    if (!player.Ours()) finder.emplace(desktop, player, clip);
    if (!process.Start(argv, folder.Path(), folder.Path() + "/player.log")) {
        run.problem = "cannot start " + argv.front();
        return run;
    }
    if (player.Ours()) {
        run.problem = TypePathIntoDialog(desktop, path);
        finder.emplace(desktop, player, clip);
        if (run.problem.empty() && !finder->FindMain()) run.problem = "no window \"" + player.main_title + "\"";
        if (run.problem.empty()) PressReturn();
    }
    if (run.problem.empty()) {
        std::optional<Clock::time_point> shown = WaitForFirstPicture(
            desktop, [&] { return finder->Video(); }, kFirstPictureTimeout);
        std::optional<Rect> video = finder->Video();
        if (shown && video) {
            run.video = *video;
            CountPictures(desktop, *video, process.Pid(), x_server, clip.Frames(), run);
        } else {
            run.problem = "no frame of the clip on the screen";
        }
    }
    finder->Close();
    process.End(kEndTimeout);
    run.peak_rss_kib = process.PeakRssKib();
    if (!run.problem.empty()) run.problem += "; its output: " + process.LogTail();
    ClearDesktop(desktop);
    return run;
}

}  // namespace e2e::bench
