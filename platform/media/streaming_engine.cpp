#include "media_time.h"
#include "streaming_engine.h"

#include <algorithm>
#include <chrono>
#include <climits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "audio_converter.h"
#include "media.h"
#include "media_log.h"
#include "sample_grabber.h"
#include "video_converter.h"

namespace platform::media {

namespace {

// Decoded frames waiting for their time; a few are enough to ride out a slow frame.
constexpr size_t kPictureQueue = 8;
// Stepping frames: one being shown, one ready.
constexpr size_t kSteppingPictureQueue = 2;
constexpr size_t kAudioQueue = 256;
// Time between the first data of a segment and its start on the clock.
constexpr REFERENCE_TIME kPreroll = 100000;  // 10 ms
constexpr REFERENCE_TIME kClockPoll = 200000;  // 20 ms
// Seeks that land late back off by these many seconds; after the last, from the start.
constexpr int kBackoffSeconds[] = {0, 1, 3, 10};
constexpr int kBackoffAttempts = sizeof(kBackoffSeconds) / sizeof(kBackoffSeconds[0]);
// Then from the start: to the first frame's timestamp (exact where the file has an index),
// and last by opening the file afresh (MPEG-PS lands late by timestamp even there, and some
// files' indexes are wrong).
constexpr int kFirstFrameAttempt = kBackoffAttempts;
constexpr int kSeekAttempts = kBackoffAttempts + 2;

std::chrono::microseconds Micro(REFERENCE_TIME units) { return std::chrono::microseconds(units / 10 + 1); }

std::atomic<long long> seeks_made{0};
std::atomic<long long> late_pictures_dropped{0};

std::int64_t FrameTimestamp(const AVFrame* frame) {
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

}  // namespace

long long SeekCount() { return seeks_made; }
long long LatePicturesDropped() { return late_pictures_dropped; }

StreamingEngine::StreamingEngine(EventQueue* events) : events_(events) {}

// Does nothing more after an explicit Shutdown, which returns at once when `quit` is already set.
StreamingEngine::~StreamingEngine() { Shutdown(); }

void StreamingEngine::Load(std::unique_ptr<Playback> playback) {
    playback_ = std::move(playback);
    clock_ = nullptr;
    if (playback_->HasAudio()) clock_ = playback_->audio_renderer->Clock();
    if (!clock_) clock_ = &SystemClock();
    if (playback_->HasVideo())
        converter_ = std::make_unique<VideoConverter>(playback_->video_format.width, playback_->video_format.height);
    current_ = 0;
    stop_ = playback_->duration;
    // A graph told to run before it had a file starts playing now; the renderers are told
    // before any data can reach them.
    FILTER_STATE state = State();
    if (state != State_Stopped) {
        if (playback_->HasVideo()) state == State_Running ? playback_->video_renderer->Run() : playback_->video_renderer->Pause();
        if (playback_->HasAudio()) state == State_Running ? playback_->audio_renderer->Run() : playback_->audio_renderer->Pause();
        std::lock_guard<std::mutex> lock(mutex_);
        StartSegmentLocked(false);
    }
    source_ = std::thread(&StreamingEngine::SourceThread, this);
    if (playback_->HasAudio()) audio_ = std::thread(&StreamingEngine::AudioThread, this);
    if (playback_->HasVideo()) presentation_ = std::thread(&StreamingEngine::PresentationThread, this);
}

void StreamingEngine::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quit_) return;
        quit_ = true;
        ++generation_;
    }
    if (playback_) playback_->file->Abort();
    source_wake_.notify_all();
    picture_wake_.notify_all();
    audio_wake_.notify_all();
    // Renderers let go of a blocked Write or end-of-stream wait.
    if (playback_ && playback_->HasAudio()) playback_->audio_renderer->Stop();
    if (playback_ && playback_->HasVideo()) playback_->video_renderer->Stop();
    if (source_.joinable()) source_.join();
    if (audio_.joinable()) audio_.join();
    if (presentation_.joinable()) presentation_.join();
    for (AudioItem& item : audio_items_) av_packet_free(&item.packet);
    audio_items_.clear();
    for (AVPacket*& packet : held_audio_) av_packet_free(&packet);
    held_audio_.clear();
    pictures_.clear();
    lookahead_ = Lookahead();
    first_picture_ = Lookahead();
}

// ---- Control, on the program's thread ----

FILTER_STATE StreamingEngine::State() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void StreamingEngine::ReleaseSegment(Generation flush) {
    if (flush) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation_ == flush) pending_ = true;
    }
    source_wake_.notify_all();
    picture_wake_.notify_all();
    audio_wake_.notify_all();
}

void StreamingEngine::FlushRenderers(Generation generation) {
    if (playback_->HasVideo()) playback_->video_renderer->Flush(generation);
    if (playback_->HasAudio()) playback_->audio_renderer->Flush(generation);
}

void StreamingEngine::StartSegmentLocked(bool may_continue) {
    Segment segment;
    segment.generation = ++generation_;
    segment.frames_mode = frames_mode_;
    const Playback& p = *playback_;
    if (frames_mode_) {
        segment.start_frame = current_;
        segment.stop_frame = stop_;
        FrameToTime(current_, &segment.start_time);
        FrameToTime(stop_, &segment.stop_time);
    } else {
        segment.start_time = current_;
        segment.stop_time = stop_;
        if (p.HasFrameTable()) {
            TimeToFrame(current_, &segment.start_frame);
            TimeToFrame(stop_, &segment.stop_frame);
        } else {
            segment.start_frame = 0;
            segment.stop_frame = LLONG_MAX;
        }
    }
    std::int64_t count = p.HasFrameTable() ? p.Frames()->Count() : LLONG_MAX;
    segment.video = p.HasVideo() && segment.start_frame <= segment.stop_frame && segment.start_frame < count;
    // While positions are frames the sound stays off: stepping is not playing.
    segment.to_end = !frames_mode_ && segment.stop_time >= p.duration;
    segment.audio = p.HasAudio() && !frames_mode_ && segment.start_time <= segment.stop_time &&
                    (p.duration <= 0 || segment.start_time < p.duration);
    segment.continues = may_continue && source_can_continue_ && segment.video && !segment.audio &&
                        p.HasFrameTable() && last_delivered_ >= 0 && segment.start_frame == last_delivered_ + 1;

    video_expected_ = p.HasVideo();
    audio_expected_ = segment.audio;
    video_reached_ = audio_reached_ = completed_ = false;
    base_set_ = false;
    last_presented_time_ = segment.start_time;
    events_->Rearm();
    if (!video_expected_ && !audio_expected_) {
        // Nothing to play in this range: it is over as soon as it starts.
        completed_ = true;
        events_->Queue(EC_COMPLETE, S_OK, 0);
    }
    segment_ = segment;
    if (!segment.continues) {
        pictures_.clear();
        for (AudioItem& item : audio_items_) av_packet_free(&item.packet);
        audio_items_.clear();
        source_can_continue_ = false;
    }
    pending_ = true;
}

HRESULT StreamingEngine::Run() {
    Generation flush = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!playback_) {
            state_ = State_Running;
            return S_OK;
        }
        if (state_ == State_Running) return S_OK;
        if (state_ == State_Paused && base_set_) base_ += clock_->Now() - paused_at_;
        bool was_stopped = state_ == State_Stopped;
        if (was_stopped) {
            StartSegmentLocked(false);
            flush = segment_.generation;
            pending_ = false;  // until the renderers are flushed
        }
        state_ = State_Running;
    }
    // Flushed and running before the first data of the segment is let go.
    if (flush) FlushRenderers(flush);
    if (playback_->HasVideo()) playback_->video_renderer->Run();
    if (playback_->HasAudio()) playback_->audio_renderer->Run();
    ReleaseSegment(flush);
    return S_OK;
}

HRESULT StreamingEngine::Pause() {
    Generation flush = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!playback_) {
            state_ = State_Paused;
            return S_OK;
        }
        if (state_ == State_Paused) return S_OK;
        if (state_ == State_Stopped) {
            StartSegmentLocked(false);
            flush = segment_.generation;
            pending_ = false;
        }
        state_ = State_Paused;
        paused_at_ = clock_->Now();
    }
    if (flush) FlushRenderers(flush);
    if (playback_->HasVideo()) playback_->video_renderer->Pause();
    if (playback_->HasAudio()) playback_->audio_renderer->Pause();
    ReleaseSegment(flush);
    return S_OK;
}

HRESULT StreamingEngine::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == State_Stopped) return S_OK;
        state_ = State_Stopped;
        if (!playback_) return S_OK;
        ++generation_;
        pending_ = false;
        source_can_continue_ = false;
        pictures_.clear();
        for (AudioItem& item : audio_items_) av_packet_free(&item.packet);
        audio_items_.clear();
    }
    source_wake_.notify_all();
    picture_wake_.notify_all();
    audio_wake_.notify_all();
    if (playback_->HasVideo()) playback_->video_renderer->Stop();
    if (playback_->HasAudio()) playback_->audio_renderer->Stop();
    return S_OK;
}

bool StreamingEngine::EnsureFrameTable() {
    if (!playback_) return false;
    if (playback_->Frames()) return playback_->HasFrameTable();
    REFERENCE_TIME old_duration;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old_duration = playback_->duration;
    }
    bool counted = playback_->CountFrames();
    std::lock_guard<std::mutex> lock(mutex_);
    // The length may now reach further: a stop at the old end moves with it.
    if (!frames_mode_ && stop_ == old_duration) stop_ = playback_->duration;
    return counted;
}

HRESULT StreamingEngine::SetFramesMode(bool frames) {
    if (frames) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (frames_mode_) return S_OK;
        if (state_ != State_Stopped) return VFW_E_WRONG_STATE;
        lock.unlock();
        if (!EnsureFrameTable()) return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (frames == frames_mode_) return S_OK;
    if (frames && (!playback_ || !playback_->HasFrameTable())) return E_INVALIDARG;
    if (state_ != State_Stopped) return VFW_E_WRONG_STATE;
    frames_mode_ = frames;
    // The whole range again, in the new unit.
    current_ = 0;
    stop_ = frames ? playback_->Frames()->Count() - 1 : playback_->duration;
    return S_OK;
}

bool StreamingEngine::FramesMode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_mode_;
}

bool StreamingEngine::TimeToFrame(REFERENCE_TIME time, LONGLONG* frame) const {
    if (!playback_ || !playback_->HasFrameTable()) return false;
    LONGLONG n = playback_->Frames()->Covering(playback_->FromMediaTime(playback_->video_stream, time));
    // Settle in 100 ns units, as FrameToTime gives them out, so a frame's own time maps back
    // to it and a time inside its interval does not reach the next one.
    REFERENCE_TIME at = 0;
    while (n + 1 < playback_->Frames()->Count() && FrameToTime(n + 1, &at) && at <= time) ++n;
    while (n > 0 && FrameToTime(n, &at) && at > time) --n;
    *frame = n;
    return true;
}

bool StreamingEngine::FrameToTime(LONGLONG frame, REFERENCE_TIME* time) const {
    if (!playback_ || !playback_->HasFrameTable()) return false;
    *time = std::max<REFERENCE_TIME>(0, playback_->ToMediaTime(playback_->video_stream, playback_->Frames()->TimeOf(frame)));
    return true;
}

HRESULT StreamingEngine::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
    DWORD current_how = current_flags & AM_SEEKING_PositioningBitsMask;
    DWORD stop_how = stop_flags & AM_SEEKING_PositioningBitsMask;
    if ((current_how != AM_SEEKING_NoPositioning && !current) || (stop_how != AM_SEEKING_NoPositioning && !stop))
        return E_POINTER;
    Generation flush = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!playback_) return E_NOTIMPL;
        if (!playback_->seekable) return E_FAIL;
        LONGLONG latest = frames_mode_ ? playback_->Frames()->Count() - 1 : playback_->duration;
        LONGLONG new_current = current_, new_stop = stop_;
        if (current_how == AM_SEEKING_AbsolutePositioning) new_current = *current;
        if (current_how == AM_SEEKING_RelativePositioning) new_current = current_ + *current;
        if (stop_how == AM_SEEKING_AbsolutePositioning) new_stop = *stop;
        if (stop_how == AM_SEEKING_RelativePositioning) new_stop = stop_ + *stop;
        if (stop_how == AM_SEEKING_IncrementalPositioning) new_stop = new_current + *stop;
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
        if (current_flags & AM_SEEKING_ReturnTime) *current = current_;
        if (stop_flags & AM_SEEKING_ReturnTime) *stop = stop_;
        if (state_ == State_Stopped) return S_OK;
        StartSegmentLocked(true);
        if (!segment_.continues) {
            flush = segment_.generation;
            pending_ = false;
        }
    }
    if (flush) FlushRenderers(flush);
    ReleaseSegment(flush);
    return S_OK;
}

HRESULT StreamingEngine::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (current) {
        HRESULT hr = GetCurrentPosition(current);
        if (FAILED(hr)) return hr;
    }
    if (stop) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!playback_) return E_NOTIMPL;
        *stop = stop_;
    }
    return S_OK;
}

HRESULT StreamingEngine::GetCurrentPosition(LONGLONG* current) {
    if (!current) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playback_) return E_NOTIMPL;
    if (state_ == State_Stopped) {
        *current = current_;
    } else if (frames_mode_) {
        *current = last_delivered_ >= segment_.start_frame ? last_delivered_ : current_;
    } else if (playback_->HasVideo()) {
        *current = last_presented_time_;
    } else {
        REFERENCE_TIME played = base_set_ ? clock_->Now() - base_ : segment_.start_time;
        *current = std::clamp<REFERENCE_TIME>(played, segment_.start_time, segment_.stop_time);
    }
    return S_OK;
}

void StreamingEngine::SettleFrameTable() {
    if (playback_ && !playback_->Frames() && playback_->frame_builder.Started()) EnsureFrameTable();
}

HRESULT StreamingEngine::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    SettleFrameTable();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playback_) return E_NOTIMPL;
    if (earliest) *earliest = 0;
    if (latest) *latest = frames_mode_ ? playback_->Frames()->Count() - 1 : playback_->duration;
    return S_OK;
}

HRESULT StreamingEngine::GetDuration(LONGLONG* duration) {
    if (!duration) return E_POINTER;
    SettleFrameTable();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playback_) return E_NOTIMPL;
    *duration = frames_mode_ ? playback_->Frames()->Count() : playback_->duration;
    return S_OK;
}

// ---- Reports of the renderers ----

void StreamingEngine::Reached(Kind kind, Generation generation) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation != generation_ || completed_) return;
        if (kind == Kind::kVideo) video_reached_ = true;
        if (kind == Kind::kAudio) audio_reached_ = true;
        if ((video_expected_ && !video_reached_) || (audio_expected_ && !audio_reached_)) return;
        completed_ = true;
    }
    events_->Queue(EC_COMPLETE, S_OK, 0);
}

REFERENCE_TIME StreamingEngine::DueLocked(REFERENCE_TIME media_time) {
    if (!base_set_) {
        // Ahead enough for the sound device to start the segment's first sample on time.
        REFERENCE_TIME lead = kPreroll;
        if (segment_.audio && playback_->HasAudio()) lead += playback_->audio_renderer->StartDelay();
        base_ = clock_->Now() + lead - segment_.start_time;
        base_set_ = true;
    }
    return base_ + media_time;
}

// ---- The source thread: reading, seeking, video decoding ----

void StreamingEngine::SourceThread() {
    for (;;) {
        Segment segment;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            source_wake_.wait(lock, [this] { return quit_ || (pending_ && state_ != State_Stopped); });
            if (quit_) return;
            segment = segment_;
            pending_ = false;
            source_can_continue_ = false;
        }
        RunSegment(segment);
    }
}

bool StreamingEngine::Seek(const Segment& segment, int* attempt) {
    Playback& p = *playback_;
    AVFormatContext* context = p.ReadingContext();
    for (AVPacket*& packet : held_audio_) av_packet_free(&packet);
    held_audio_.clear();
    lookahead_ = Lookahead();
    ++seeks_made;
    int err = -1;
    if (p.HasVideo()) {
        // Where the segment's first picture lies, by its number where the frames are
        // counted, else by its time; a landing after it goes further back.
        int index = p.video_stream;
        const AVStream* stream = context->streams[index];
        const bool numbered = p.HasFrameTable();
        std::int64_t target = numbered ? p.Frames()->TimeOf(segment.start_frame) : p.FromMediaTime(index, segment.start_time);
        std::int64_t first = numbered ? p.Frames()->TimeOf(0) : p.video_origin;
        landing_target_ = target;
        landing_tolerance_ = std::max<std::int64_t>(1, TicksFromUnits(p.video_format.average_frame_time, stream->time_base));
        if (*attempt < kBackoffAttempts) {
            std::int64_t back = TicksFromUnits(kBackoffSeconds[*attempt] * kUnitsPerSecond, stream->time_base);
            std::int64_t at = target - back;
            if (*attempt == 0 || at > first) {
                err = av_seek_frame(context, index, at, AVSEEK_FLAG_BACKWARD);
            } else {
                *attempt = kFirstFrameAttempt;
            }
        }
        if (err < 0 && *attempt <= kFirstFrameAttempt) {
            *attempt = kFirstFrameAttempt;
            err = avformat_seek_file(context, index, INT64_MIN, first, first, 0);
        }
        if (err < 0 || *attempt > kFirstFrameAttempt) {
            *attempt = kSeekAttempts - 1;
            err = p.StartReadingAfresh() ? 0 : avformat_seek_file(context, index, INT64_MIN, first, first, 0);
        }
        landing_check_ = *attempt < kSeekAttempts - 1;
        if (*attempt > 0)
            MediaLog(LogLevel::kInfo, "the seek to %lld landed late: now %s", static_cast<long long>(target),
                     *attempt < kBackoffAttempts ? "further back" : "from the start");
    } else {
        int index = p.audio_stream;
        err = av_seek_frame(context, index, p.FromMediaTime(index, segment.start_time), AVSEEK_FLAG_BACKWARD);
        landing_check_ = false;
    }
    if (p.video_codec) avcodec_flush_buffers(p.video_codec);
    anchored_ = false;
    last_number_ = -1;
    video_drained_ = false;
    at_eof_ = false;
    return err >= 0;
}

bool StreamingEngine::SeekFurther(const Segment& segment, int* attempt) {
    ++*attempt;
    if (Seek(segment, attempt)) return true;
    FailSegment(segment, VFW_E_INVALID_FILE_FORMAT);
    return false;
}

void StreamingEngine::FailSegment(const Segment& segment, HRESULT hr) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Stale(segment.generation) || error_told_) return;
        error_told_ = true;
        // The decoder cannot go on from here: the next step seeks.
        source_can_continue_ = false;
    }
    MediaLog(LogLevel::kError, "%s cannot be read any more: playback stops", playback_->file->Path().c_str());
    events_->Queue(EC_ERRORABORT, hr, 0);
}

int StreamingEngine::ReadPacket(const Segment& segment, bool* video_packet) {
    *video_packet = false;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return -1;
    int err = av_read_frame(playback_->ReadingContext(), packet);
    if (err < 0) {
        av_packet_free(&packet);
        if (err == AVERROR_EXIT || quit_) return -1;
        // The file itself failed, or was cut while it plays; what was read has been played.
        if (err == AVERROR(EIO) || playback_->file->Shrunk()) {
            FailSegment(segment, VFW_E_INVALID_FILE_FORMAT);
            return -1;
        }
        // The end, or a cut or broken tail: play what decoded.
        return 0;
    }
    if (packet->stream_index == playback_->audio_stream) {
        RouteAudio(segment, packet);
    } else if (packet->stream_index == playback_->video_stream) {
        *video_packet = true;
        // Frames before the target are decoded only when something after them needs them.
        std::int64_t target = playback_->HasFrameTable() ? playback_->Frames()->TimeOf(segment.start_frame) : 0;
        // Counting pictures on needs every one of them decoded.
        bool before = playback_->HasFrameTable() && playback_->frame_timing == FrameTiming::kPresentation &&
                      packet->pts != AV_NOPTS_VALUE &&
                      packet->pts < target;
        playback_->video_codec->skip_frame = before ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        avcodec_send_packet(playback_->video_codec, packet);
    }
    av_packet_free(&packet);
    return 1;
}

void StreamingEngine::RouteAudio(const Segment& segment, AVPacket* packet) {
    if (!segment.audio || audio_done_) return;
    AVPacket* copy = av_packet_clone(packet);
    if (!copy) return;
    if (landing_check_) {
        held_audio_.push_back(copy);
        return;
    }
    std::int64_t ts = copy->pts != AV_NOPTS_VALUE ? copy->pts : copy->dts;
    bool beyond = ts != AV_NOPTS_VALUE && playback_->ToMediaTime(playback_->audio_stream, ts) > segment.stop_time;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        audio_wake_.wait(lock, [&] { return audio_items_.size() < kAudioQueue || Stale(segment.generation); });
        if (Stale(segment.generation)) {
            av_packet_free(&copy);
            return;
        }
        audio_items_.push_back({copy, segment.generation, segment.start_time, segment.stop_time});
    }
    audio_wake_.notify_all();
    if (beyond) EndAudio(segment);
}

void StreamingEngine::EndAudio(const Segment& segment) {
    if (!segment.audio || audio_done_) return;
    audio_done_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Stale(segment.generation)) return;
        audio_items_.push_back({nullptr, segment.generation, segment.start_time, segment.stop_time});
    }
    audio_wake_.notify_all();
}

int StreamingEngine::DecodeNext(const Segment& segment, AVFrame* frame) {
    AVCodecContext* codec = playback_->video_codec;
    for (;;) {
        if (video_drained_) return 0;
        int err = avcodec_receive_frame(codec, frame);
        if (err == 0) return 1;
        if (err == AVERROR_EOF) {
            video_drained_ = true;
            return 0;
        }
        // Broken pictures are left out; the stream goes on.
        if (Stale(segment.generation)) return -1;
        if (at_eof_) {
            video_drained_ = true;
            return 0;
        }
        bool video_packet;
        int read = ReadPacket(segment, &video_packet);
        if (read < 0) return -1;
        if (read == 0) {
            at_eof_ = true;
            EndAudio(segment);
            avcodec_send_packet(codec, nullptr);
        }
    }
}

LONGLONG StreamingEngine::NumberOf(const AVFrame* decoded) {
    if (!playback_->HasFrameTable()) return ++last_number_;
    // A picture's own timestamp; where pictures may lack one, only that (the guesses from
    // decoding times are off after a seek), else the next number after the last picture's.
    std::int64_t ts = playback_->frame_timing == FrameTiming::kGuessed ? decoded->pts : FrameTimestamp(decoded);
    if (ts != AV_NOPTS_VALUE) {
        anchored_ = true;
        last_number_ = playback_->Frames()->Nearest(ts);
    } else if (anchored_) {
        ++last_number_;
    } else {
        return -1;
    }
    return last_number_;
}

bool StreamingEngine::ConvertFrame(const Segment& segment, AVFrame* decoded, LONGLONG index, VideoFrame* out) {
    auto pixels = converter_->Convert(decoded);
    if (!pixels) return false;
    int stream_index = playback_->video_stream;
    std::int64_t ts = FrameTimestamp(decoded);
    out->pixels = std::move(pixels);
    out->frame_number = index;
    out->generation = segment.generation;
    if (playback_->HasFrameTable()) {
        FrameToTime(index, &out->media_time);
    } else {
        out->media_time = ts == AV_NOPTS_VALUE ? segment.start_time
                                               : std::max<REFERENCE_TIME>(0, playback_->ToMediaTime(stream_index, ts));
    }
    return true;
}

bool StreamingEngine::PushPicture(Picture picture) {
    Generation generation = picture.frame.generation;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        size_t limit = segment_.frames_mode ? kSteppingPictureQueue : kPictureQueue;
        picture_wake_.wait(lock, [&] { return pictures_.size() < limit || Stale(generation); });
        if (Stale(generation)) return false;
        pictures_.push_back(std::move(picture));
    }
    picture_wake_.notify_all();
    return true;
}

REFERENCE_TIME StreamingEngine::FrameDuration(LONGLONG index, REFERENCE_TIME media_time) const {
    REFERENCE_TIME next = 0;
    if (playback_->HasFrameTable() && index + 1 < playback_->Frames()->Count() && FrameToTime(index + 1, &next) &&
        next > media_time)
        return next - media_time;
    return std::max<REFERENCE_TIME>(0, playback_->video_format.average_frame_time);
}

void StreamingEngine::RunSegment(const Segment& segment) {
    Playback& p = *playback_;
    audio_done_ = !segment.audio;
    LONGLONG last_index = -1;        // of the last picture handed on
    REFERENCE_TIME last_time = 0;
    LONGLONG shown_through = -1;     // decoded pictures up to this one are already out
    // A rewind to where the last segment began: its first picture goes out before the seek.
    // (Not with a grabber, which must see every picture as decoded.)
    if (!segment.continues && !segment.frames_mode && segment.video && !p.grabber && first_picture_.valid &&
        first_picture_start_ == segment.start_time && first_picture_.index >= segment.start_frame &&
        first_picture_.index < segment.stop_frame) {
        Picture picture;
        picture.frame = first_picture_.frame;
        picture.frame.generation = segment.generation;
        picture.preroll = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (Stale(segment.generation)) return;
            last_delivered_ = first_picture_.index;
        }
        if (!PushPicture(std::move(picture))) return;
        shown_through = last_index = first_picture_.index;
        last_time = first_picture_.frame.media_time;
    }
    int attempt = 0;  // of the seek, see Seek
    if (!segment.continues) {
        bool at_start = !first_run_done_ && segment.start_frame == 0 && segment.start_time == 0;
        if (!at_start) {
            if (!p.seekable) {
                // Nothing more can be read: the segment ends at once.
                video_drained_ = true;
                at_eof_ = true;
            } else if (!Seek(segment, &attempt)) {
                FailSegment(segment, VFW_E_INVALID_FILE_FORMAT);
                return;
            }
        }
    }
    first_run_done_ = true;

    AVFrame* decoded = av_frame_alloc();
    if (!decoded) return;
    bool video_done = !segment.video;
    bool superseded = false;
    while (!video_done) {
        LONGLONG index;
        VideoFrame frame;
        if (lookahead_.valid) {
            index = lookahead_.index;
            frame = lookahead_.frame;
            frame.generation = segment.generation;
            lookahead_.valid = false;
        } else {
            int got = DecodeNext(segment, decoded);
            if (got < 0) {
                superseded = true;
                break;
            }
            if (got == 0) {
                // Not one picture could be numbered before the end: the seek came too late.
                if (landing_check_ && attempt + 1 < kSeekAttempts) {
                    if (!SeekFurther(segment, &attempt)) {
                        superseded = true;
                        break;
                    }
                    continue;
                }
                break;
            }
            index = NumberOf(decoded);
            if (index < 0) {
                av_frame_unref(decoded);
                continue;
            }
            if (landing_check_) {
                // A demuxer that landed after the target (MPEG-PS lands a GOP late) is sent
                // back further; the frames it gave are of no use. Uncounted frames tell by
                // their time; one without a time cannot tell and is of no use either.
                const std::int64_t stamp = FrameTimestamp(decoded);
                if (!p.HasFrameTable() && stamp == AV_NOPTS_VALUE) {
                    av_frame_unref(decoded);
                    continue;
                }
                const bool late = p.HasFrameTable() ? index > segment.start_frame
                                                    : stamp > landing_target_ + landing_tolerance_;
                if (late && attempt + 1 < kSeekAttempts) {
                    av_frame_unref(decoded);
                    if (!SeekFurther(segment, &attempt)) {
                        superseded = true;
                        break;
                    }
                    continue;
                }
                landing_check_ = false;
                std::deque<AVPacket*> held;
                held.swap(held_audio_);
                for (AVPacket*& packet : held) {
                    RouteAudio(segment, packet);
                    av_packet_free(&packet);
                }
            }
            if (index < segment.start_frame || index <= shown_through) {
                av_frame_unref(decoded);
                continue;
            }
            if (!p.HasFrameTable() && FrameTimestamp(decoded) != AV_NOPTS_VALUE) {
                // Uncounted frames keep to the segment by their times: those over before it
                // starts are left out, and it ends at the first one after its stop (unless it
                // plays to the end, which the container's length may put too early).
                const REFERENCE_TIME at = p.ToMediaTime(p.video_stream, FrameTimestamp(decoded));
                if (at + std::max<REFERENCE_TIME>(1, FrameDuration(index, at)) <= segment.start_time) {
                    av_frame_unref(decoded);
                    continue;
                }
                if (!segment.to_end && at > segment.stop_time) {
                    av_frame_unref(decoded);
                    break;
                }
            }
            bool converted = ConvertFrame(segment, decoded, index, &frame);
            av_frame_unref(decoded);
            if (!converted) continue;
        }
        if (index <= shown_through) continue;  // a picture held over from before the preroll
        if (index > segment.stop_frame) {
            lookahead_ = {true, index, frame};
            break;
        }
        SampleGrabber::Grab grab = p.grabber ? p.grabber->Receive(frame) : SampleGrabber::Grab::kPass;
        if (grab == SampleGrabber::Grab::kRefuse) {
            lookahead_ = {true, index, frame};
            break;
        }
        bool last = grab == SampleGrabber::Grab::kPassAndEnd || index >= segment.stop_frame;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (Stale(segment.generation)) {
                superseded = true;
                break;
            }
            last_delivered_ = index;
            error_told_ = false;
            // Known before the end of stream goes out, so the step that follows the
            // completion finds the decoder ready to go on.
            if (last && !segment.audio) source_can_continue_ = !video_drained_ && p.HasFrameTable();
        }
        const bool first = last_index < 0;
        if (!PushPicture({frame, false})) {
            superseded = true;
            break;
        }
        if (first && !segment.continues && !segment.frames_mode) {
            // A copy of its own: held for long, a buffer of the converter's pool would leave
            // the pool one short and every picture would need a new one.
            first_picture_ = {true, index, frame};
            first_picture_.frame.pixels = CopyPixels(frame.pixels->data(), frame.pixels->size());
            first_picture_start_ = segment.start_time;
        }
        last_index = index;
        last_time = frame.media_time;
        if (last) video_done = true;
    }
    av_frame_free(&decoded);
    if (superseded) return;
    if (!video_done && !segment.audio) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Stale(segment.generation)) source_can_continue_ = !video_drained_ && p.HasFrameTable() && lookahead_.valid;
    }
    if (p.HasVideo()) {
        Picture end;
        end.frame.generation = segment.generation;
        end.end = true;
        // The segment ends when its last picture has had its time on the screen.
        if (last_index >= 0 && !segment.frames_mode) end.last_until = last_time + FrameDuration(last_index, last_time);
        if (!PushPicture(std::move(end))) return;
    }
    // The sound may run on past the last picture.
    while (!audio_done_) {
        if (at_eof_) {
            EndAudio(segment);
            break;
        }
        bool video_packet;
        int read = ReadPacket(segment, &video_packet);
        if (read < 0) return;
        if (read == 0) {
            at_eof_ = true;
            EndAudio(segment);
        }
    }
    if (!segment.audio) Prefetch(segment);
}

void StreamingEngine::Prefetch(const Segment& segment) {
    // While the program looks at the frame just delivered, the next one is decoded, so a
    // step costs a hand-over instead of a decode.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!source_can_continue_ || Stale(segment.generation)) return;
    }
    if (lookahead_.valid || video_drained_) return;
    AVFrame* decoded = av_frame_alloc();
    if (!decoded) return;
    while (!lookahead_.valid) {
        int got = DecodeNext(segment, decoded);
        if (got <= 0) break;
        LONGLONG index = NumberOf(decoded);
        if (index < 0) {
            av_frame_unref(decoded);
            continue;
        }
        VideoFrame frame;
        if (ConvertFrame(segment, decoded, index, &frame)) lookahead_ = {true, index, frame};
        av_frame_unref(decoded);
    }
    av_frame_free(&decoded);
    std::lock_guard<std::mutex> lock(mutex_);
    // A drained decoder with nothing in hand cannot go on.
    if (!lookahead_.valid && video_drained_ && generation_ == segment.generation) source_can_continue_ = false;
}

// ---- The audio thread ----

void StreamingEngine::AudioThread() {
    Playback& p = *playback_;
    AudioConverter converter(p.audio_format);
    AVFrame* frame = av_frame_alloc();
    if (!frame) return;
    Generation decoder_generation = 0;
    REFERENCE_TIME next_time = 0;
    // After a seek a picture of sound without a timestamp has no place until one with a
    // timestamp came.
    bool time_known = false;
    const int rate = p.audio_format.sample_rate;
    const int channels = p.audio_format.channels;

    auto play = [&](const AudioItem& item) {
        std::vector<std::int16_t> samples;
        if (!converter.Convert(frame, &samples)) return;
        std::int64_t ts = FrameTimestamp(frame);
        if (ts == AV_NOPTS_VALUE && !time_known) return;
        time_known = true;
        REFERENCE_TIME at = ts != AV_NOPTS_VALUE ? p.ToMediaTime(p.audio_stream, ts) : next_time;
        long long count = static_cast<long long>(samples.size()) / channels;
        next_time = at + count * kUnitsPerSecond / rate;
        // Only the samples inside [start, stop] of the segment are heard.
        long long first = at < item.start_time ? (item.start_time - at) * rate / kUnitsPerSecond : 0;
        long long end = next_time > item.stop_time ? (item.stop_time - at) * rate / kUnitsPerSecond : count;
        first = std::clamp(first, 0LL, count);
        end = std::clamp(end, 0LL, count);
        if (first >= end) return;
        AudioBuffer buffer;
        buffer.samples.assign(samples.begin() + first * channels, samples.begin() + end * channels);
        buffer.media_time = at + first * kUnitsPerSecond / rate;
        buffer.generation = item.generation;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (Stale(item.generation)) return;
            buffer.due = DueLocked(buffer.media_time);
        }
        p.audio_renderer->Write(buffer);
    };

    for (;;) {
        AudioItem item;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            audio_wake_.wait(lock, [this] { return quit_ || !audio_items_.empty(); });
            if (quit_) break;
            item = audio_items_.front();
            audio_items_.pop_front();
        }
        audio_wake_.notify_all();
        if (Stale(item.generation)) {
            av_packet_free(&item.packet);
            continue;
        }
        if (item.generation != decoder_generation) {
            avcodec_flush_buffers(p.audio_codec);
            decoder_generation = item.generation;
            time_known = false;
        }
        if (!item.packet) {
            // Drain what the decoder still holds, then the segment's sound is complete.
            avcodec_send_packet(p.audio_codec, nullptr);
            while (avcodec_receive_frame(p.audio_codec, frame) == 0) {
                play(item);
                av_frame_unref(frame);
            }
            avcodec_flush_buffers(p.audio_codec);
            decoder_generation = 0;
            if (!Stale(item.generation)) p.audio_renderer->EndOfStream(item.generation);
            continue;
        }
        avcodec_send_packet(p.audio_codec, item.packet);
        av_packet_free(&item.packet);
        while (avcodec_receive_frame(p.audio_codec, frame) == 0) {
            if (!Stale(item.generation)) play(item);
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
}

// ---- The presentation thread ----

void StreamingEngine::PresentationThread() {
    VideoRenderer* renderer = playback_->video_renderer.get();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        picture_wake_.wait(lock, [this] { return quit_ || !pictures_.empty(); });
        if (quit_) return;
        Picture& next = pictures_.front();
        Generation generation = next.frame.generation;
        if (generation != generation_) {
            pictures_.pop_front();
            picture_wake_.notify_all();
            continue;
        }
        if (state_ != State_Running) {
            picture_wake_.wait(lock, [&] { return quit_ || state_ == State_Running || generation_ != generation; });
            continue;
        }
        if (!segment_.frames_mode && !next.preroll && (!next.end || next.last_until >= 0)) {
            REFERENCE_TIME due = DueLocked(next.end ? next.last_until : next.frame.media_time);
            REFERENCE_TIME now = clock_->Now();
            if (now < due) {
                // Short waits: an audio clock is read, not signalled.
                picture_wake_.wait_for(lock, Micro(std::min(due - now, kClockPoll)));
                continue;
            }
            // Behind even the picture after it: showing this one would only add to the lag.
            // The first of a segment is always shown: a rewind must bring the first frame back.
            if (!next.end && pictures_.size() > 1 && last_presented_generation_ == generation) {
                const Picture& after = pictures_[1];
                if (!after.end && after.frame.generation == generation &&
                    DueLocked(after.frame.media_time) <= now) {
                    pictures_.pop_front();
                    ++late_pictures_dropped;
                    picture_wake_.notify_all();
                    continue;
                }
            }
        }
        Picture picture = std::move(next);
        pictures_.pop_front();
        lock.unlock();
        picture_wake_.notify_all();
        if (picture.end) {
            renderer->EndOfStream(generation);
        } else {
            renderer->Present(picture.frame);
        }
        lock.lock();
        if (!picture.end && generation == generation_) {
            last_presented_time_ = picture.frame.media_time;
            last_presented_generation_ = generation;
        }
    }
}

}  // namespace platform::media
