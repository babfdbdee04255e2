// How closely the video follows the audio clock over a long file. Makes a small clip with a
// tone (5 minutes unless --seconds says otherwise), plays it once through the real graph
// with the real renderers, and for every picture that reaches the screen takes the audio
// clock at that moment minus the clock time the picture was due at. Prints the mean, maximum
// and 99th percentile of that offset, its drift over the run, and the maximum against the
// 40 ms goal. Run under tools/with-desktop --wm --sound.
//
// The renderers are the registered ones, each wrapped in a thin layer that forwards every
// call: the audio side notes the segment's clock offset (a buffer's due time minus its media
// time), the video side notes each picture handed on, and a watcher thread notes the clock
// whenever the window's count of shown pictures goes up.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "media.h"
#include "file/media_time.h"
#include "renderers.h"
#include "platform_api.h"
#include "window.h"
#include "renderers/window/window_video_renderer.h"

namespace {

namespace media = platform::media;
using media::Generation;

constexpr int kDefaultSeconds = 300;
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFramesPerSecond = 25;
constexpr int kToneHz = 440;
constexpr int kSampleRate = 48000;
constexpr double kGoalMs = 40.0;
constexpr REFERENCE_TIME kUnitsPerMs = 10000;
using platform::media::kUnitsPerSecond;
// Finer than any offset worth reporting, coarse enough to cost next to nothing.
constexpr auto kWatchInterval = std::chrono::microseconds(500);
// Beyond the clip's own length, how long the run may take before it counts as stuck.
constexpr int kSlackSeconds = 60;
constexpr int kProgressSeconds = 60;

media::RendererFactory real_renderers;  // the registered renderers, before ours replaced them

// The real audio renderer, noting the clock offset of each segment from its buffers: the
// graph gives every buffer and picture of a segment the same due-minus-media-time.
class ObservedAudioRenderer final : public media::AudioRenderer {
public:
    explicit ObservedAudioRenderer(std::unique_ptr<media::AudioRenderer> inner) : inner_(std::move(inner)) {}

    HRESULT Connect(const media::AudioFormat& format, media::RendererEvents* events) override {
        HRESULT hr = inner_->Connect(format, events);
        connected_ = SUCCEEDED(hr);
        return hr;
    }
    HRESULT Write(const media::AudioBuffer& buffer) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const REFERENCE_TIME offset = buffer.due - buffer.media_time;
            auto found = bases_.find(buffer.generation);
            if (found == bases_.end()) {
                bases_[buffer.generation] = offset;
            } else {
                const REFERENCE_TIME moved = offset - found->second;
                base_spread_ = std::max(base_spread_, moved < 0 ? -moved : moved);
            }
        }
        return inner_->Write(buffer);
    }
    media::ReferenceClock* Clock() override { return inner_->Clock(); }
    REFERENCE_TIME StartDelay() override { return inner_->StartDelay(); }
    void Run() override { inner_->Run(); }
    void Pause() override { inner_->Pause(); }
    void Stop() override { inner_->Stop(); }
    void Flush(Generation generation) override { inner_->Flush(generation); }
    void EndOfStream(Generation generation) override { inner_->EndOfStream(generation); }

    bool Connected() const { return connected_; }
    // The clock offset of a segment, false before its first buffer.
    bool Base(Generation generation, REFERENCE_TIME* base) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = bases_.find(generation);
        if (found == bases_.end()) return false;
        *base = found->second;
        return true;
    }
    // How far any buffer's offset strayed from its segment's first (0 unless the graph paused).
    REFERENCE_TIME BaseSpread() {
        std::lock_guard<std::mutex> lock(mutex_);
        return base_spread_;
    }

private:
    std::unique_ptr<media::AudioRenderer> inner_;
    bool connected_ = false;
    std::mutex mutex_;
    std::map<Generation, REFERENCE_TIME> bases_;
    REFERENCE_TIME base_spread_ = 0;
};

// One picture handed to the video renderer and what became of it.
struct PictureRecord {
    enum class Fate { kPending, kShown, kReplaced, kDiscarded };
    REFERENCE_TIME media_time = 0;
    LONGLONG frame_number = 0;
    Generation generation = 0;
    REFERENCE_TIME handed_on = 0;  // audio clock when the graph handed it to the renderer
    REFERENCE_TIME on_screen = 0;  // audio clock when the window had shown it
    REFERENCE_TIME system_on_screen = 0;
    REFERENCE_TIME watch_gap = 0;  // since the watcher's look before: how late it may have noticed
    Fate fate = Fate::kPending;
};

// The real video renderer with every picture handed on noted down. The window shows the
// pictures in the order given, except one that a newer one replaced before it could be
// shown (counted by the window as dropped): so the n-th rise of its shown count is the n-th
// picture not replaced.
class ObservedVideoRenderer final : public media::VideoRenderer {
public:
    explicit ObservedVideoRenderer(std::unique_ptr<media::VideoRenderer> inner)
        : inner_(std::move(inner)), window_(dynamic_cast<media::WindowVideoRenderer*>(inner_.get())) {}
    ~ObservedVideoRenderer() override { StopWatching(); }

    HRESULT Connect(const media::VideoFormat& format, media::RendererEvents* events) override {
        return inner_->Connect(format, events);
    }
    void Present(const media::VideoFrame& frame) override {
        media::ReferenceClock* clock = clock_;
        const REFERENCE_TIME now = clock ? clock->Now() : 0;
        std::lock_guard<std::mutex> lock(mutex_);
        // The real renderer ignores pictures of a flushed segment; so do we.
        if (!window_ || frame.generation < flushed_) {
            inner_->Present(frame);
            return;
        }
        const long replaced_before = window_->FramesDropped();
        inner_->Present(frame);
        if (window_->FramesDropped() > replaced_before && last_handed_ < pictures_.size() &&
            pictures_[last_handed_].fate == PictureRecord::Fate::kPending)
            pictures_[last_handed_].fate = PictureRecord::Fate::kReplaced;
        PictureRecord record;
        record.media_time = frame.media_time;
        record.frame_number = frame.frame_number;
        record.generation = frame.generation;
        record.handed_on = now;
        last_handed_ = pictures_.size();
        pictures_.push_back(record);
    }
    void Run() override { inner_->Run(); }
    void Pause() override { inner_->Pause(); }
    void Stop() override {
        inner_->Stop();
        DiscardUnshown();
    }
    void Flush(Generation generation) override {
        inner_->Flush(generation);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            flushed_ = std::max(flushed_, generation);
        }
        DiscardUnshown();
    }
    void EndOfStream(Generation generation) override { inner_->EndOfStream(generation); }
    bool ShownSize(int* width, int* height) override { return inner_->ShownSize(width, height); }
    media::VideoWindow* ConnectedWindow() override { return inner_->ConnectedWindow(); }

    bool Observable() const { return window_ != nullptr; }
    long ReplacedInWindow() const { return window_->FramesDropped(); }

    // Starts noting when pictures reach the screen, on the clock the graph schedules by.
    void Watch(media::ReferenceClock* clock) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            clock_ = clock;
            shown_seen_ = window_->FramesPresented();
        }
        watching_ = true;
        watcher_ = std::thread([this] {
            while (watching_) {
                NoteShown();
                std::this_thread::sleep_for(kWatchInterval);
            }
        });
    }
    void StopWatching() {
        watching_ = false;
        if (watcher_.joinable()) watcher_.join();
    }

    std::vector<PictureRecord> Pictures() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pictures_;
    }
    long Handed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<long>(pictures_.size());
    }
    // Rises of the shown count that matched no picture handed on (should stay 0).
    long Unmatched() {
        std::lock_guard<std::mutex> lock(mutex_);
        return unmatched_;
    }

    // Longest time between two looks of the watcher: a bound on how late it noticed.
    REFERENCE_TIME LongestWatchGap() {
        std::lock_guard<std::mutex> lock(mutex_);
        return longest_gap_;
    }

private:
    void NoteShown() {
        std::lock_guard<std::mutex> lock(mutex_);
        const REFERENCE_TIME looked = media::SystemClock().Now();
        const REFERENCE_TIME gap = last_look_ ? looked - last_look_ : 0;
        last_look_ = looked;
        longest_gap_ = std::max(longest_gap_, gap);
        media::ReferenceClock* clock = clock_;
        const long shown = window_->FramesPresented();
        if (shown <= shown_seen_ || !clock) return;
        const REFERENCE_TIME now = clock->Now();
        const REFERENCE_TIME system = media::SystemClock().Now();
        for (long n = shown - shown_seen_; n > 0; --n) {
            while (next_unresolved_ < pictures_.size() &&
                   pictures_[next_unresolved_].fate != PictureRecord::Fate::kPending)
                ++next_unresolved_;
            if (next_unresolved_ == pictures_.size()) {
                ++unmatched_;
                continue;
            }
            PictureRecord& record = pictures_[next_unresolved_++];
            record.fate = PictureRecord::Fate::kShown;
            record.on_screen = now;
            record.system_on_screen = system;
            record.watch_gap = gap;
        }
        shown_seen_ = shown;
    }
    // After a stop or seek the window forgets what was waiting; what it shows from now on is
    // newer. A picture it was already drawing still counts as shown.
    void DiscardUnshown() {
        if (!window_) return;
        NoteShown();
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = next_unresolved_; i < pictures_.size(); ++i)
            if (pictures_[i].fate == PictureRecord::Fate::kPending) pictures_[i].fate = PictureRecord::Fate::kDiscarded;
        next_unresolved_ = pictures_.size();
    }

    std::unique_ptr<media::VideoRenderer> inner_;
    media::WindowVideoRenderer* window_;
    std::mutex mutex_;
    std::atomic<media::ReferenceClock*> clock_{nullptr};
    Generation flushed_ = 0;
    std::vector<PictureRecord> pictures_;
    size_t last_handed_ = ~size_t(0);
    size_t next_unresolved_ = 0;
    long shown_seen_ = 0;
    long unmatched_ = 0;
    REFERENCE_TIME last_look_ = 0;
    REFERENCE_TIME longest_gap_ = 0;
    std::atomic<bool> watching_{false};
    std::thread watcher_;
};

ObservedVideoRenderer* observed_video = nullptr;
ObservedAudioRenderer* observed_audio = nullptr;

std::unique_ptr<media::VideoRenderer> MakeVideo() {
    auto renderer = std::make_unique<ObservedVideoRenderer>(real_renderers.create_video());
    observed_video = renderer.get();
    return renderer;
}

std::unique_ptr<media::AudioRenderer> MakeAudio() {
    auto renderer = std::make_unique<ObservedAudioRenderer>(real_renderers.create_audio());
    observed_audio = renderer.get();
    return renderer;
}

double Ms(REFERENCE_TIME t) { return static_cast<double>(t) / kUnitsPerMs; }

struct Summary {
    double mean = 0, max = 0, p99 = 0;
};

// Of absolute values.
Summary Summarize(std::vector<double> values) {
    Summary s;
    if (values.empty()) return s;
    for (double& v : values) v = std::fabs(v);
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values) sum += v;
    s.mean = sum / values.size();
    s.max = values.back();
    size_t rank = static_cast<size_t>(std::ceil(0.99 * values.size()));
    s.p99 = values[std::max<size_t>(rank, 1) - 1];
    return s;
}

// Least-squares slope of y over x.
double Slope(const std::vector<double>& x, const std::vector<double>& y) {
    const size_t n = x.size();
    if (n < 2) return 0;
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    return sxx > 0 ? sxy / sxx : 0;
}

// Waits for the graph's next event; 0 when none came in time.
LONG WaitEvent(IMediaEventEx* events, int seconds) {
    const auto start = std::chrono::steady_clock::now();
    auto progress = start;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now - start > std::chrono::seconds(seconds)) return 0;
        if (now - progress >= std::chrono::seconds(kProgressSeconds)) {
            progress = now;
            std::printf("  %lld s: %ld pictures handed to the renderer\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now - start).count()),
                        observed_video->Handed());
            std::fflush(stdout);
        }
        platform::window::PumpPendingMessages();
        LONG code;
        LONG_PTR p1, p2;
        if (events->GetEvent(&code, &p1, &p2, 10) == S_OK) {
            events->FreeEventParams(code, p1, p2);
            return code;
        }
    }
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--seconds N]   (N > 0, default %d)\n", program, kDefaultSeconds);
    return 2;
}

int Measure(const std::string& clip, int seconds) {
    IGraphBuilder* graph = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph)))) {
        std::fprintf(stderr, "CoCreateInstance(CLSID_FilterGraph) failed\n");
        return 1;
    }
    IMediaControl* control = nullptr;
    IMediaEventEx* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    std::u16string path(clip.begin(), clip.end());  // a temp path: ASCII
    HRESULT hr = graph->RenderFile(reinterpret_cast<LPCWSTR>(path.c_str()), nullptr);
    int rc = 0;
    media::ReferenceClock* clock = observed_audio && observed_audio->Connected() ? observed_audio->Clock() : nullptr;
    if (FAILED(hr) || !observed_video) {
        std::fprintf(stderr, "RenderFile failed: 0x%08x\n", static_cast<unsigned>(hr));
        rc = 1;
    } else if (!observed_video->Observable()) {
        std::fprintf(stderr, "the registered video renderer is not the window renderer: cannot see what it shows\n");
        rc = 1;
    } else if (!clock) {
        std::fprintf(stderr,
                     "no audio clock (RenderFile 0x%08x): no sound server answered; run under "
                     "tools/with-desktop --wm --sound (needs the Debian package 'pulseaudio')\n",
                     static_cast<unsigned>(hr));
        rc = 1;
    }
    LONG code = 0;
    const long long late_before = media::LatePicturesDropped();
    const REFERENCE_TIME system_start = media::SystemClock().Now();
    if (rc == 0) {
        observed_video->Watch(clock);
        std::printf("playing %d s ...\n", seconds);
        std::fflush(stdout);
        control->Run();
        code = WaitEvent(events, seconds + kSlackSeconds);
        control->Stop();
        observed_video->StopWatching();
    }
    const double wall = Ms(media::SystemClock().Now() - system_start) / 1000;
    const long long late = media::LatePicturesDropped() - late_before;

    if (rc == 0) {
        const auto pictures = observed_video->Pictures();
        std::vector<double> offsets, handoff_offsets, presenter_delays, at_minutes;
        long shown = 0, replaced = 0, discarded = 0, unplaced = 0;
        const PictureRecord* worst = nullptr;
        double worst_offset = -1;
        REFERENCE_TIME worst_due = 0;
        // The audio clock against the system's from one picture to the next: a step shows the
        // audio clock jumping, which moves every due time at once.
        REFERENCE_TIME last_skew = 0, largest_step = 0, worst_step = 0;
        REFERENCE_TIME first_clock = 0, last_clock = 0, first_system = 0, last_system = 0;
        for (const auto& p : pictures) {
            if (p.fate == PictureRecord::Fate::kReplaced) ++replaced;
            if (p.fate == PictureRecord::Fate::kDiscarded) ++discarded;
            if (p.fate != PictureRecord::Fate::kShown) continue;
            ++shown;
            REFERENCE_TIME base = 0;
            if (!observed_audio->Base(p.generation, &base)) {
                ++unplaced;
                continue;
            }
            const REFERENCE_TIME due = base + p.media_time;
            const REFERENCE_TIME skew = p.on_screen - p.system_on_screen;
            const REFERENCE_TIME step = offsets.empty() ? 0 : skew - last_skew;
            last_skew = skew;
            if (std::llabs(step) > std::llabs(largest_step)) largest_step = step;
            if (offsets.empty()) {
                first_clock = p.on_screen;
                first_system = p.system_on_screen;
            }
            last_clock = p.on_screen;
            last_system = p.system_on_screen;
            offsets.push_back(Ms(p.on_screen - due));
            if (std::fabs(offsets.back()) > worst_offset) {
                worst_offset = std::fabs(offsets.back());
                worst = &p;
                worst_due = due;
                worst_step = step;
            }
            handoff_offsets.push_back(Ms(p.handed_on - due));
            presenter_delays.push_back(Ms(p.on_screen - p.handed_on));
            at_minutes.push_back(static_cast<double>(p.on_screen - first_clock) / (60.0 * kUnitsPerSecond));
        }
        double signed_mean = 0;
        for (double o : offsets) signed_mean += o;
        if (!offsets.empty()) signed_mean /= offsets.size();
        const Summary screen = Summarize(offsets);
        const Summary handoff = Summarize(handoff_offsets);
        const Summary delay = Summarize(presenter_delays);
        const double drift = Slope(at_minutes, offsets);

        std::printf("clip: %d s, %dx%d at %d fps with a %d Hz tone; wall time %.1f s; first event %ld%s\n", seconds,
                    kWidth, kHeight, kFramesPerSecond, kToneHz, wall, static_cast<long>(code),
                    code == EC_COMPLETE ? " (EC_COMPLETE)" : " (not EC_COMPLETE)");
        std::printf("pictures: %ld in the file, %ld handed to the renderer, %ld presented (on screen), "
                    "%ld replaced in the window before shown, %ld discarded at stop\n",
                    static_cast<long>(seconds) * kFramesPerSecond, static_cast<long>(pictures.size()), shown, replaced,
                    discarded);
        std::printf("late pictures left out by the graph: %lld\n", late);
        if (unplaced || observed_video->Unmatched())
            std::printf("not measured: %ld presented before their segment's first audio buffer, %ld shown-count rises "
                        "without a picture\n",
                        unplaced, observed_video->Unmatched());
        if (observed_audio->BaseSpread())
            std::printf("note: the audio buffers' clock offset moved by %.1f ms within the segment\n",
                        Ms(observed_audio->BaseSpread()));
        if (offsets.empty()) {
            std::fprintf(stderr, "no picture measured\n");
            rc = 1;
        } else {
            std::printf("offset on screen (audio clock when shown - due), ms: mean |.| %.2f, max |.| %.2f, "
                        "p99 |.| %.2f, signed mean %+.2f\n",
                        screen.mean, screen.max, screen.p99, signed_mean);
            std::printf("  of which at hand-off to the renderer, ms: mean |.| %.2f, max |.| %.2f, p99 |.| %.2f\n",
                        handoff.mean, handoff.max, handoff.p99);
            std::printf("  and from hand-off to screen, ms: mean %.2f, max %.2f, p99 %.2f\n", delay.mean, delay.max,
                        delay.p99);
            std::printf("worst picture: frame %lld at %.2f s of the clip, %+.2f ms on screen, %+.2f ms at hand-off; "
                        "the watcher looked %.2f ms before noticing it (longest gap between looks %.2f ms)\n",
                        static_cast<long long>(worst->frame_number), static_cast<double>(worst->media_time) / kUnitsPerSecond,
                        Ms(worst->on_screen - worst_due), Ms(worst->handed_on - worst_due), Ms(worst->watch_gap),
                        Ms(observed_video->LongestWatchGap()));
            std::printf("audio clock against the system clock between pictures: largest step %+.2f ms, %+.2f ms "
                        "at the worst picture\n",
                        Ms(largest_step), Ms(worst_step));
            std::printf("drift: %+.3f ms per minute over %.2f minutes\n", drift, at_minutes.back());
            if (last_system > first_system)
                std::printf("audio clock rate against the system clock: %.5f\n",
                            static_cast<double>(last_clock - first_clock) / (last_system - first_system));
            std::printf("ratio max |offset| / %.0f ms goal: %.3f (ratio <= 1.0 meets it)\n", kGoalMs,
                        screen.max / kGoalMs);
        }
        if (code != EC_COMPLETE) {
            std::fprintf(stderr, "playback did not complete (event %ld)\n", static_cast<long>(code));
            rc = 1;
        }
    }
    events->Release();
    control->Release();
    graph->Release();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = kDefaultSeconds;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (!end || *end || value <= 0 || value > 24 * 3600) return Usage(argv[0]);
            seconds = static_cast<int>(value);
        } else {
            return Usage(argv[0]);
        }
    }
    if (!platform::window::DisplayAvailable()) {
        std::fprintf(stderr, "no X display: run under tools/with-desktop --wm --sound\n");
        return 1;
    }
    media::RegisterClasses();
    media::RegisterRenderers();
    real_renderers = media::CurrentRendererFactory();
    media::SetRendererFactory({&MakeVideo, &MakeAudio});

    char dir_template[] = "/tmp/sync-bench.XXXXXX";
    if (!mkdtemp(dir_template)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dir_template;
    const std::string clip = dir + "/clip.avi";
    std::printf("making %d s of %dx%d MPEG-4 at %d fps with a %d Hz MP3 tone ...\n", seconds, kWidth, kHeight,
                kFramesPerSecond, kToneHz);
    std::fflush(stdout);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    if (pictorn_testing::RunCommand({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=" + size + ":rate=" + std::to_string(kFramesPerSecond), "-f", "lavfi", "-i",
                    "sine=frequency=" + std::to_string(kToneHz) + ":sample_rate=" + std::to_string(kSampleRate), "-t",
                    std::to_string(seconds), "-c:v", "mpeg4", "-q:v", "5", "-c:a", "libmp3lame", "-b:a", "128k",
                    clip}) != 0) {
        std::fprintf(stderr, "cannot make the clip: install the Debian package 'ffmpeg'\n");
        std::filesystem::remove_all(dir);
        return 1;
    }

    CoInitialize(nullptr);
    int rc = Measure(clip, seconds);
    CoUninitialize();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return rc;
}
