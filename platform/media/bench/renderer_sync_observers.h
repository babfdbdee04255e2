// The sync benchmark's view of the graph: the registered renderers, each wrapped in a thin
// layer that forwards every call. The audio side notes the segment's clock offset (a buffer's
// due time minus its media time), the video side notes each picture handed on, and a watcher
// thread notes the clock whenever the window's count of shown pictures goes up.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media.h"
#include "renderers.h"
#include "renderers/window/window_video_renderer.h"

namespace sync_bench {

namespace media = platform::media;
using media::Generation;

// The real audio renderer, noting the clock offset of each segment from its buffers: the
// graph gives every buffer and picture of a segment the same due-minus-media-time.
class ObservedAudioRenderer final : public media::AudioRenderer {
public:
    explicit ObservedAudioRenderer(std::unique_ptr<media::AudioRenderer> inner) : inner_(std::move(inner)) {}

    HRESULT Connect(const media::AudioFormat& format, media::RendererEvents* events) override;
    HRESULT Write(const media::AudioBuffer& buffer) override;
    media::ReferenceClock* Clock() override { return inner_->Clock(); }
    REFERENCE_TIME StartDelay() override { return inner_->StartDelay(); }
    void Run() override { inner_->Run(); }
    void Pause() override { inner_->Pause(); }
    void Stop() override { inner_->Stop(); }
    void Flush(Generation generation) override { inner_->Flush(generation); }
    void EndOfStream(Generation generation) override { inner_->EndOfStream(generation); }

    bool Connected() const { return connected_; }
    // The clock offset of a segment, false before its first buffer.
    bool Base(Generation generation, REFERENCE_TIME* base);
    // How far any buffer's offset strayed from its segment's first (0 unless the graph paused).
    REFERENCE_TIME BaseSpread();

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
    void Present(const media::VideoFrame& frame) override;
    void Run() override { inner_->Run(); }
    void Pause() override { inner_->Pause(); }
    void Stop() override;
    void Flush(Generation generation) override;
    void EndOfStream(Generation generation) override { inner_->EndOfStream(generation); }
    bool ShownSize(int* width, int* height) override { return inner_->ShownSize(width, height); }
    media::VideoWindow* ConnectedWindow() override { return inner_->ConnectedWindow(); }

    bool Observable() const { return window_ != nullptr; }
    long ReplacedInWindow() const { return window_->FramesDropped(); }

    // Starts noting when pictures reach the screen, on the clock the graph schedules by.
    void Watch(media::ReferenceClock* clock);
    void StopWatching();

    std::vector<PictureRecord> Pictures();
    long Handed();
    // Rises of the shown count that matched no picture handed on (should stay 0).
    long Unmatched();
    // Longest time between two looks of the watcher: a bound on how late it noticed.
    REFERENCE_TIME LongestWatchGap();

private:
    void NoteShown();
    // After a stop or seek the window forgets what was waiting; what it shows from now on is
    // newer. A picture it was already drawing still counts as shown.
    void DiscardUnshown();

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

// The wrapped renderers of the graph being measured; null until it makes them.
extern ObservedVideoRenderer* observed_video;
extern ObservedAudioRenderer* observed_audio;

// Makes the graph's renderers the registered ones, each wrapped as above.
void ObserveRenderers();

}  // namespace sync_bench
