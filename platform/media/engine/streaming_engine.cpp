/*
 * Turns the program's transport calls into numbered segments and answers where playback stands. A
 * call that needs new data changes state and positions under the engine lock, then drops the lock
 * to flush and start the renderers, and last releases the segment to the reader. The generation
 * ties these steps together: a step that finishes late compares its number with the current one
 * and does nothing when another call has moved on. The renderers' end reports come back through
 * Reached, which queues EC_COMPLETE once for a segment.
 */
#include "engine/streaming_engine.h"

#include <algorithm>
#include <climits>

#include "engine/audio_decoder.h"
#include "engine/source_reader.h"
#include "engine/video_scheduler.h"
#include "media.h"

namespace platform::media {

StreamingEngine::StreamingEngine(EventQueue* events) : context_(events) {}

StreamingEngine::~StreamingEngine() { Shutdown(); }

void StreamingEngine::Load(std::unique_ptr<Playback> playback) {
    context_.playback = std::move(playback);
    context_.video_events = &video_link_;
    context_.clock = nullptr;
    if (context_.playback->HasAudio()) context_.clock = context_.playback->audio_renderer->Clock();
    if (!context_.clock) context_.clock = &SystemClock();
    current_ = 0;
    stop_ = context_.playback->duration;
    // A graph told to run before it had a file starts playing now; the renderers are told
    // before any data can reach them.
    FILTER_STATE state = State();
    if (state != State_Stopped) {
        TellRenderers(state == State_Running ? Order::kRun : Order::kPause);
        std::lock_guard<std::mutex> lock(context_.mutex);
        StartSegmentLocked(false);
    }
    reader_ = std::make_unique<SourceReader>(&context_);
    reader_->Start();
    if (context_.playback->HasAudio()) {
        audio_decoder_ = std::make_unique<AudioDecoder>(&context_);
        audio_decoder_->Start();
    }
    if (context_.playback->HasVideo()) {
        video_scheduler_ = std::make_unique<VideoScheduler>(&context_);
        video_scheduler_->Start();
    }
}

VideoRenderer* StreamingEngine::Video() const {
    if (!context_.playback) return nullptr;
    if (context_.playback->HasVideo()) return context_.playback->video_renderer.get();
    return context_.playback->still_renderer.get();
}

void StreamingEngine::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (context_.quit) return;
        // Set, with the generation raised, before WakeAll: a thread that wakes then finds its wait
        // over; woken earlier it could look, see nothing new and sleep again.
        context_.quit = true;
        ++context_.generation;
    }
    if (context_.playback) context_.playback->file->Abort();
    context_.WakeAll();
    // Renderers let go of a blocked Write or end-of-stream wait.
    if (context_.playback) TellRenderers(Order::kStop);
    // The threads (each joined as it goes) before the queues they fill and take from.
    reader_.reset();
    audio_decoder_.reset();
    video_scheduler_.reset();
    context_.sound.Clear();
    context_.pictures.Clear();
}

// ---- Control, on the program's thread ----

FILTER_STATE StreamingEngine::State() {
    std::lock_guard<std::mutex> lock(context_.mutex);
    return context_.state;
}

void StreamingEngine::ReleaseSegment(Generation flush) {
    if (flush) {
        std::lock_guard<std::mutex> lock(context_.mutex);
        // The caller let go of the lock to flush the renderers, and a Stop in that time would have
        // raised the generation and cleared pending. Setting it regardless would let the reader
        // into a segment that is over.
        if (context_.generation == flush) context_.pending = true;
    }
    context_.WakeAll();
}

// Called without the engine lock, and with a playback loaded: a renderer that reports its end from
// inside one of these calls comes back through Reached, which takes that lock itself. The
// generation counts only for a flush.
void StreamingEngine::TellRenderers(Order order, Generation generation) {
    Playback& p = *context_.playback;
    auto tell = [&](Renderer& renderer) {
        switch (order) {
        case Order::kRun: renderer.Run(); break;
        case Order::kPause: renderer.Pause(); break;
        case Order::kStop: renderer.Stop(); break;
        case Order::kFlush: renderer.Flush(generation); break;
        }
    };
    if (p.HasVideo()) tell(*p.video_renderer);
    // Shown as the sound starts; nothing streams to it.
    if (order == Order::kRun && p.still_renderer) tell(*p.still_renderer);
    if (p.HasAudio()) tell(*p.audio_renderer);
}

void StreamingEngine::StartSegmentLocked(bool may_continue) {
    Segment segment;
    segment.generation = ++context_.generation;
    segment.frames_mode = frames_mode_;
    const Playback& p = *context_.playback;
    if (frames_mode_) {
        segment.start_frame = current_;
        segment.stop_frame = stop_;
        p.TimeOfFrame(current_, &segment.start_time);
        p.TimeOfFrame(stop_, &segment.stop_time);
    } else {
        segment.start_time = current_;
        segment.stop_time = stop_;
        if (p.HasFrameTable()) {
            p.FrameAt(current_, &segment.start_frame);
            p.FrameAt(stop_, &segment.stop_frame);
        } else {
            // Without a frame table the frame range is left wide open, so the video test below
            // cannot fail on it and the times alone bound the segment.
            segment.start_frame = 0;
            segment.stop_frame = LLONG_MAX;
        }
    }
    std::int64_t count = p.HasFrameTable() ? p.Frames()->Count() : LLONG_MAX;
    segment.video = p.HasVideo() && segment.start_frame <= segment.stop_frame && segment.start_frame < count;
    // While positions are frames the sound stays off: stepping is not playing.
    segment.to_end = !frames_mode_ && segment.stop_time >= p.duration;
    segment.video_watch_only = frames_mode_ && p.grabber;
    // A start at the very end has no sound left, but a duration of 0 or less sets no limit. With a
    // duration of 50000000, a start at 50000000 is silent.
    segment.audio = p.HasAudio() && !frames_mode_ && segment.start_time <= segment.stop_time &&
                    (p.duration <= 0 || segment.start_time < p.duration);
    // Going on without a flush needs the exact next frame: after frame 41 was delivered, only a
    // start at 42 qualifies. The test for 0 or more keeps a negative last_delivered, such as -1,
    // from matching frame 0. A segment with sound cannot continue.
    segment.continues = may_continue && context_.source_can_continue && segment.video && !segment.audio &&
                        p.HasFrameTable() && context_.last_delivered >= 0 &&
                        segment.start_frame == context_.last_delivered + 1;

    // Follows the file, not segment.video: even a range without pictures is complete only after
    // the video side has reported its end.
    video_expected_ = p.HasVideo();
    audio_expected_ = segment.audio;
    video_reached_ = audio_reached_ = completed_ = false;
    context_.base_set = false;
    context_.last_presented_time = segment.start_time;
    context_.events->Rearm();
    // A file with video never gets in here; sound alone does when it is sought to its end. No
    // renderer is waited for then, so the event is queued directly.
    if (!video_expected_ && !audio_expected_) {
        // Nothing to play in this range: it is over as soon as it starts.
        completed_ = true;
        context_.events->Queue(EC_COMPLETE, S_OK, 0);
    }
    context_.segment = segment;
    // What the queues hold of older segments is stale now; the reader flushes them as it
    // begins this one.
    if (!segment.continues) context_.source_can_continue = false;
    // Callers that still have to flush the renderers clear this again before they release the
    // lock, so the reader cannot see it in between.
    context_.pending = true;
}

HRESULT StreamingEngine::Run() {
    Generation flush = 0;
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (!context_.playback) {
            context_.state = State_Running;
            return S_OK;
        }
        if (context_.state == State_Running) return S_OK;
        // Moves the base on by the length of the pause, so media time resumes where it stood. Base
        // 1000000, paused at 5000000 and run at 8000000: the base becomes 4000000, and the time is
        // 4000000 both before and after.
        if (context_.state == State_Paused && context_.base_set)
            context_.base += context_.clock->Now() - context_.paused_at;
        bool was_stopped = context_.state == State_Stopped;
        if (was_stopped) {
            StartSegmentLocked(false);
            flush = context_.segment.generation;
            context_.pending = false;  // until the renderers are flushed
        }
        context_.state = State_Running;
    }
    // Flushed and running before the first data of the segment is let go.
    if (flush) TellRenderers(Order::kFlush, flush);
    TellRenderers(Order::kRun);
    ReleaseSegment(flush);
    return S_OK;
}

HRESULT StreamingEngine::Pause() {
    Generation flush = 0;
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (!context_.playback) {
            context_.state = State_Paused;
            return S_OK;
        }
        if (context_.state == State_Paused) return S_OK;
        // Pausing from stopped starts a segment too, so the reader can queue data ahead; the
        // pictures wait in their queue, as the scheduler presents none until the state is running.
        if (context_.state == State_Stopped) {
            StartSegmentLocked(false);
            flush = context_.segment.generation;
            context_.pending = false;
        }
        context_.state = State_Paused;
        context_.paused_at = context_.clock->Now();
    }
    if (flush) TellRenderers(Order::kFlush, flush);
    TellRenderers(Order::kPause);
    ReleaseSegment(flush);
    return S_OK;
}

HRESULT StreamingEngine::Stop() {
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (context_.state == State_Stopped) return S_OK;
        context_.state = State_Stopped;
        if (!context_.playback) return S_OK;
        // Makes whatever is queued or in work stale. The value of current_ stays as it was, so the
        // next Run starts from the position last set, not from where playback had got to.
        ++context_.generation;
        context_.pending = false;
        context_.source_can_continue = false;
    }
    context_.WakeAll();
    TellRenderers(Order::kStop);
    return S_OK;
}

bool StreamingEngine::EnsureFrameTable() {
    if (!context_.playback) return false;
    if (context_.playback->Frames()) return context_.playback->HasFrameTable();
    REFERENCE_TIME old_duration;
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        old_duration = context_.playback->duration;
    }
    // Counted without the lock, so the engine's threads are not held up meanwhile; the old
    // duration was read beforehand because counting may change it.
    bool counted = context_.playback->CountFrames();
    std::lock_guard<std::mutex> lock(context_.mutex);
    // The length may now reach further: a stop at the old end moves with it.
    if (!frames_mode_ && stop_ == old_duration) stop_ = context_.playback->duration;
    return counted;
}

HRESULT StreamingEngine::SetFramesMode(bool frames) {
    if (frames) {
        std::unique_lock<std::mutex> lock(context_.mutex);
        if (frames_mode_) return S_OK;
        if (context_.state != State_Stopped) return VFW_E_WRONG_STATE;
        lock.unlock();
        if (!EnsureFrameTable()) return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> lock(context_.mutex);
    // Mode and state are looked at again, since the lock was open while the frames were counted.
    if (frames == frames_mode_) return S_OK;
    if (frames && (!context_.playback || !context_.playback->HasFrameTable())) return E_INVALIDARG;
    if (context_.state != State_Stopped) return VFW_E_WRONG_STATE;
    frames_mode_ = frames;
    // The whole range again, in the new unit.
    current_ = 0;
    stop_ = frames ? context_.playback->Frames()->Count() - 1 : context_.playback->duration;
    return S_OK;
}

bool StreamingEngine::FramesMode() {
    std::lock_guard<std::mutex> lock(context_.mutex);
    return frames_mode_;
}

bool StreamingEngine::TimeToFrame(REFERENCE_TIME time, LONGLONG* frame) const {
    return context_.playback && context_.playback->FrameAt(time, frame);
}

bool StreamingEngine::FrameToTime(LONGLONG frame, REFERENCE_TIME* time) const {
    return context_.playback && context_.playback->TimeOfFrame(frame, time);
}

namespace {

LONGLONG Moved(Reposition how, LONGLONG value, LONGLONG was, LONGLONG current) {
    switch (how) {
    case Reposition::kKeep: return was;
    case Reposition::kTo: return value;
    case Reposition::kBy: return was + value;
    case Reposition::kAfterCurrent: return current + value;
    }
    return was;
}

}  // namespace

HRESULT StreamingEngine::SetPositions(const PositionChange& change, Positions* now) {
    Generation flush = 0;
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        if (!context_.playback) return E_NOTIMPL;
        if (!context_.playback->seekable) return E_FAIL;
        LONGLONG latest = frames_mode_ ? context_.playback->Frames()->Count() - 1 : context_.playback->duration;
        LONGLONG new_current = Moved(change.current_how, change.current, current_, current_);
        // Uses the new current position, so the order of these two matters: from 40, a move by 10
        // gives 50, and a stop 5 after it gives 55.
        LONGLONG new_stop = Moved(change.stop_how, change.stop, stop_, new_current);
        if (frames_mode_) {
            // Frames outside the file have no picture to show.
            if (new_current < 0 || new_current > latest || new_stop < 0) return E_INVALIDARG;
            new_stop = std::min(new_stop, latest);
        } else {
            new_current = std::clamp<LONGLONG>(new_current, 0, latest);
            new_stop = std::clamp<LONGLONG>(new_stop, 0, latest);
        }
        if (new_stop < new_current) return E_INVALIDARG;
        current_ = new_current;
        stop_ = new_stop;
        *now = {current_, stop_};
        if (context_.state == State_Stopped) return S_OK;
        StartSegmentLocked(true);
        // A continuing segment leaves flush at 0 and pending set: the renderers are not flushed,
        // and ReleaseSegment only wakes the threads.
        if (!context_.segment.continues) {
            flush = context_.segment.generation;
            context_.pending = false;
        }
    }
    if (flush) TellRenderers(Order::kFlush, flush);
    ReleaseSegment(flush);
    return S_OK;
}

bool StreamingEngine::StopPosition(LONGLONG* stop) {
    std::lock_guard<std::mutex> lock(context_.mutex);
    if (!context_.playback) return false;
    *stop = stop_;
    return true;
}

bool StreamingEngine::CurrentPosition(LONGLONG* current) {
    std::lock_guard<std::mutex> lock(context_.mutex);
    if (!context_.playback) return false;
    if (context_.state == State_Stopped) {
        *current = current_;
    } else if (frames_mode_) {
        *current = context_.last_delivered >= context_.segment.start_frame ? context_.last_delivered : current_;
    } else if (context_.playback->HasVideo()) {
        *current = context_.last_presented_time;
    } else {
        // Until the base is set, the segment's start stands in. As the start is put a little ahead
        // of now, the difference first lies below it; the clamp hides that, and any run past the
        // stop. Base 2000000 and clock 7000000 give 5000000.
        REFERENCE_TIME played = context_.base_set ? context_.clock->Now() - context_.base : context_.segment.start_time;
        *current = std::clamp<REFERENCE_TIME>(played, context_.segment.start_time, context_.segment.stop_time);
    }
    return true;
}

void StreamingEngine::SettleFrameTable() {
    if (context_.playback && !context_.playback->Frames() && context_.playback->frame_builder.Started())
        EnsureFrameTable();
}

bool StreamingEngine::Latest(LONGLONG* latest) {
    // Comes before the lock: counting takes the same mutex, which one thread cannot lock twice.
    SettleFrameTable();
    std::lock_guard<std::mutex> lock(context_.mutex);
    if (!context_.playback) return false;
    *latest = frames_mode_ ? context_.playback->Frames()->Count() - 1 : context_.playback->duration;
    return true;
}

// In frames this is a count, one more than Latest: 100 against 99. In media time the two agree.
bool StreamingEngine::Length(LONGLONG* length) {
    SettleFrameTable();
    std::lock_guard<std::mutex> lock(context_.mutex);
    if (!context_.playback) return false;
    *length = frames_mode_ ? context_.playback->Frames()->Count() : context_.playback->duration;
    return true;
}

// ---- Reports of the renderers ----

void StreamingEngine::Reached(Kind kind, Generation generation) {
    {
        std::lock_guard<std::mutex> lock(context_.mutex);
        // Drops reports of older segments and those after completion, so a segment cannot complete
        // twice. With sound and video both expected, the first report returns at the last test
        // below and the second goes on.
        if (generation != context_.generation || completed_) return;
        if (kind == Kind::kVideo) video_reached_ = true;
        if (kind == Kind::kAudio) audio_reached_ = true;
        if ((video_expected_ && !video_reached_) || (audio_expected_ && !audio_reached_)) return;
        completed_ = true;
    }
    context_.events->Queue(EC_COMPLETE, S_OK, 0);
}
}  // namespace platform::media
