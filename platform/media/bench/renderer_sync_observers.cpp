// The wrapped renderers of the sync benchmark: what they note as the calls go through.
#include "renderer_sync_observers.h"

#include <algorithm>

namespace sync_bench {
namespace {

// Finer than any offset worth reporting, coarse enough to cost next to nothing.
constexpr auto kWatchInterval = std::chrono::microseconds(500);

media::RendererFactory real_renderers;  // the registered renderers, before ours replaced them

// The graph owns the wrapper; observed_video only borrows it, so it may be used only while the
// graph keeps its renderer. MakeAudio follows the same rule.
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

}  // namespace

ObservedVideoRenderer* observed_video = nullptr;
ObservedAudioRenderer* observed_audio = nullptr;

// Call once, after the real renderers are registered and before a graph makes its own. A second
// call would save the wrappers as the real ones, and MakeVideo would end up calling itself.
void ObserveRenderers() {
    real_renderers = media::CurrentRendererFactory();
    media::SetRendererFactory({&MakeVideo, &MakeAudio});
}

HRESULT ObservedAudioRenderer::Connect(const media::AudioFormat& format, media::RendererEvents* events) {
    HRESULT hr = inner_->Connect(format, events);
    // Lets ReadyClock ignore the clock of a renderer that was made but never connected.
    connected_ = SUCCEEDED(hr);
    return hr;
}

HRESULT ObservedAudioRenderer::Write(const media::AudioBuffer& buffer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first buffer of a segment fixes its base: due 3500000 at media time 500000 gives
        // 3000000. Later buffers only widen the spread and never move the base, so every picture
        // of the segment is measured against the same one.
        const REFERENCE_TIME offset = buffer.due - buffer.media_time;
        auto found = bases_.find(buffer.generation);
        if (found == bases_.end()) {
            bases_[buffer.generation] = offset;
        } else {
            const REFERENCE_TIME moved = offset - found->second;
            base_spread_ = std::max(base_spread_, moved < 0 ? -moved : moved);
        }
    }
    // Forwarded after the lock is released, so a write that takes long cannot hold up Base or
    // BaseSpread.
    return inner_->Write(buffer);
}

bool ObservedAudioRenderer::Base(Generation generation, REFERENCE_TIME* base) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = bases_.find(generation);
    if (found == bases_.end()) return false;
    *base = found->second;
    return true;
}

REFERENCE_TIME ObservedAudioRenderer::BaseSpread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return base_spread_;
}

void ObservedVideoRenderer::Present(const media::VideoFrame& frame) {
    media::ReferenceClock* clock = clock_;
    // Read before taking the lock, so time spent waiting for the watcher does not count into the
    // hand-off time. Before Watch there is no clock and the time is 0.
    const REFERENCE_TIME now = clock ? clock->Now() : 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // The real renderer ignores pictures of a flushed segment; so do we.
    if (!window_ || frame.generation < flushed_) {
        inner_->Present(frame);
        return;
    }
    // The lock stays held from here until the record is added. Otherwise the watcher could see the
    // shown count rise for a picture not yet listed and count it as unmatched.
    const long replaced_before = window_->FramesDropped();
    inner_->Present(frame);
    // A rise in the dropped count means this picture pushed out the one handed on before it.
    // last_handed_ starts at the largest size_t, so the bounds test fails while there is no
    // earlier picture, and a fate already settled is kept.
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

void ObservedVideoRenderer::Stop() {
    inner_->Stop();
    DiscardUnshown();
}

void ObservedVideoRenderer::Flush(Generation generation) {
    inner_->Flush(generation);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Never goes back. After Flush(3), Present still forwards pictures of generation 2 but
        // does not record them, while generation 3 is recorded.
        flushed_ = std::max(flushed_, generation);
    }
    DiscardUnshown();
}

// Needs the window renderer, so check Observable first, and stop a running watch before starting
// another: assigning over a joinable thread ends the program.
void ObservedVideoRenderer::Watch(media::ReferenceClock* clock) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clock_ = clock;
        // Pictures already presented are left out; only rises from here on are matched.
        shown_seen_ = window_->FramesPresented();
    }
    // Set before the thread starts, or its loop could end at once.
    watching_ = true;
    watcher_ = std::thread([this] {
        while (watching_) {
            NoteShown();
            std::this_thread::sleep_for(kWatchInterval);
        }
    });
}

// Harmless to repeat, as the destructor does. The join keeps the thread from outliving the object
// it reads.
void ObservedVideoRenderer::StopWatching() {
    watching_ = false;
    if (watcher_.joinable()) watcher_.join();
}

std::vector<PictureRecord> ObservedVideoRenderer::Pictures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_;
}

long ObservedVideoRenderer::Handed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<long>(pictures_.size());
}

long ObservedVideoRenderer::Unmatched() {
    std::lock_guard<std::mutex> lock(mutex_);
    return unmatched_;
}

REFERENCE_TIME ObservedVideoRenderer::LongestWatchGap() {
    std::lock_guard<std::mutex> lock(mutex_);
    return longest_gap_;
}

// Runs on the watcher thread and, through DiscardUnshown, on the thread that stops or flushes; the
// mutex keeps the two from resolving the same picture twice.
void ObservedVideoRenderer::NoteShown() {
    std::lock_guard<std::mutex> lock(mutex_);
    const REFERENCE_TIME looked = media::SystemClock().Now();
    const REFERENCE_TIME gap = last_look_ ? looked - last_look_ : 0;
    last_look_ = looked;
    longest_gap_ = std::max(longest_gap_, gap);
    media::ReferenceClock* clock = clock_;
    const long shown = window_->FramesPresented();
    if (shown <= shown_seen_ || !clock) return;
    // Both clocks are read back to back, because FiguresOf takes their difference to find jumps of
    // the audio clock.
    const REFERENCE_TIME now = clock->Now();
    const REFERENCE_TIME system = media::SystemClock().Now();
    // The count may rise by more than one between looks. From 10 to 12, the next two pictures
    // still pending are marked shown, with the same time; replaced ones in between are skipped.
    for (long n = shown - shown_seen_; n > 0; --n) {
        while (next_unresolved_ < pictures_.size() && pictures_[next_unresolved_].fate != PictureRecord::Fate::kPending)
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

void ObservedVideoRenderer::DiscardUnshown() {
    if (!window_) return;
    // A last look, so pictures shown since the watcher's previous one are not written off. It
    // takes the mutex itself, so it must come before the lock below.
    NoteShown();
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = next_unresolved_; i < pictures_.size(); ++i)
        if (pictures_[i].fate == PictureRecord::Fate::kPending) pictures_[i].fate = PictureRecord::Fate::kDiscarded;
    // Later rises can now match only pictures handed on after this point.
    next_unresolved_ = pictures_.size();
}

}  // namespace sync_bench
