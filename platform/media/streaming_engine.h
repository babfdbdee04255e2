// Plays a Playback: the source thread reads the file and decodes video (seeking, frame
// stepping), the audio thread decodes and resamples, the presentation thread hands frames to
// the video renderer on the clock. Segments are numbered; a seek starts a new generation
// and everything of an older one is dropped wherever it is.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "event_queue.h"
#include "playback.h"

struct AVFrame;
struct AVPacket;

namespace platform::media {

class VideoConverter;
class AudioConverter;

class StreamingEngine {
public:
    explicit StreamingEngine(EventQueue* events);
    ~StreamingEngine();
    StreamingEngine(const StreamingEngine&) = delete;
    StreamingEngine& operator=(const StreamingEngine&) = delete;

    RendererEvents* VideoEvents() { return &video_link_; }
    RendererEvents* AudioEvents() { return &audio_link_; }

    // Takes over what RenderFile built and starts the threads; the graph stays stopped.
    void Load(std::unique_ptr<Playback> playback);
    bool Loaded() const { return playback_ != nullptr; }
    VideoRenderer* Video() const { return playback_ ? playback_->video_renderer.get() : nullptr; }
    const Playback* Media() const { return playback_.get(); }

    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    FILTER_STATE State();

    // Positions in frames instead of media time. Only while stopped; waits for the frames
    // to be counted.
    HRESULT SetFramesMode(bool frames);
    // Counts the frames unless done before (the first ask for frame numbers); false when
    // they cannot be. Program thread, while stopped or before the first Run.
    bool EnsureFrameTable();
    // Where counting has begun (a graph with a grabber), the length waits for it: it may
    // reach past what the container says.
    void SettleFrameTable();
    bool FramesMode();
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags);
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop);
    HRESULT GetCurrentPosition(LONGLONG* current);
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest);
    HRESULT GetDuration(LONGLONG* duration);
    // Between media time and frames; false when there is no frame table.
    bool TimeToFrame(REFERENCE_TIME time, LONGLONG* frame) const;
    bool FrameToTime(LONGLONG frame, REFERENCE_TIME* time) const;

    // Stops and joins every thread; nothing plays afterwards.
    void Shutdown();

private:
    enum class Kind { kVideo, kAudio };
    class Link : public RendererEvents {
    public:
        Link(StreamingEngine* engine, Kind kind) : engine_(engine), kind_(kind) {}
        void EndOfSegmentReached(Generation generation) override { engine_->Reached(kind_, generation); }
        void UserAbort() override { engine_->events_->Queue(EC_USERABORT, 0, 0); }
        void RenderError(HRESULT hr) override { engine_->events_->Queue(EC_ERRORABORT, hr, 0); }

    private:
        StreamingEngine* engine_;
        Kind kind_;
    };

    struct Segment {
        Generation generation = 0;
        bool frames_mode = false;
        bool continues = false;  // decode on from where the last segment stopped: no seek
        bool video = false;      // video frames are delivered
        bool audio = false;      // audio is played
        bool to_end = false;     // in media time, up to the end of the file
        LONGLONG start_frame = 0, stop_frame = -1;
        REFERENCE_TIME start_time = 0, stop_time = 0;
    };
    struct Picture {
        VideoFrame frame;
        bool end = false;
        // Held ready from the last segment that started here: shown at once, off the clock,
        // so that a rewind brings the first frame back without waiting for the seek.
        bool preroll = false;
        // For the end: the media time until which the last picture stays; -1 when none.
        REFERENCE_TIME last_until = -1;
    };
    struct AudioItem {
        AVPacket* packet = nullptr;  // null: end of the segment
        Generation generation = 0;
        REFERENCE_TIME start_time = 0, stop_time = 0;
    };
    // A decoded and converted frame that lies beyond the segment that asked for it; the next
    // segment starts with it when it continues.
    struct Lookahead {
        bool valid = false;
        LONGLONG index = 0;
        VideoFrame frame;
    };

    void Reached(Kind kind, Generation generation);
    // Under mutex_: a new segment from the positions, flushing unless it continues.
    void StartSegmentLocked(bool may_continue);
    void FlushRenderers(Generation generation);
    // After the renderers were flushed for segment `flush` (0: none started), lets the source
    // go on with it unless a newer one came meanwhile, and wakes every thread.
    void ReleaseSegment(Generation flush);
    bool Stale(Generation generation) const { return quit_ || generation_ != generation; }
    REFERENCE_TIME DueLocked(REFERENCE_TIME media_time);

    void SourceThread();
    void RunSegment(const Segment& segment);
    // Positions the file for the segment, the further back the higher `attempt` (which a
    // seek that must go further at once moves on). False when the file could not be
    // positioned at all.
    bool Seek(const Segment& segment, int* attempt);
    // The next attempt after a landing too late; false (the segment failed) when the file
    // cannot be positioned.
    bool SeekFurther(const Segment& segment, int* attempt);
    // The file failed under the segment: it ends with EC_ERRORABORT instead of a completion,
    // told once until a picture is delivered again.
    void FailSegment(const Segment& segment, HRESULT hr);
    // The next decoded video frame: 1 got one, 0 the stream is drained, -1 superseded or
    // broken.
    int DecodeNext(const Segment& segment, AVFrame* frame);
    // Reads one packet and routes it: 1 read, 0 end of file, -1 superseded or broken.
    int ReadPacket(const Segment& segment, bool* video_packet);
    void RouteAudio(const Segment& segment, AVPacket* packet);
    void EndAudio(const Segment& segment);
    // The frame number of a decoded picture; -1 when it cannot be told yet.
    LONGLONG NumberOf(const AVFrame* decoded);
    bool ConvertFrame(const Segment& segment, AVFrame* decoded, LONGLONG index, VideoFrame* out);
    bool PushPicture(Picture picture);
    // How long picture `index` at `media_time` stays on the screen; 0 when unknown.
    REFERENCE_TIME FrameDuration(LONGLONG index, REFERENCE_TIME media_time) const;
    void Prefetch(const Segment& segment);

    void AudioThread();
    void PresentationThread();

    EventQueue* events_;
    Link video_link_{this, Kind::kVideo};
    Link audio_link_{this, Kind::kAudio};
    std::unique_ptr<Playback> playback_;
    ReferenceClock* clock_ = nullptr;

    std::mutex mutex_;
    std::condition_variable source_wake_;
    std::condition_variable picture_wake_;
    std::condition_variable audio_wake_;
    std::atomic<bool> quit_{false};
    std::atomic<Generation> generation_{0};
    FILTER_STATE state_ = State_Stopped;
    bool frames_mode_ = false;
    LONGLONG current_ = 0, stop_ = 0;  // in the current format
    Segment segment_;
    bool pending_ = false;
    // The source thread ended its last segment cleanly and can decode on.
    bool source_can_continue_ = false;
    LONGLONG last_delivered_ = -1;
    REFERENCE_TIME last_presented_time_ = 0;
    Generation last_presented_generation_ = 0;  // of the picture shown last
    bool error_told_ = false;
    bool video_expected_ = false, audio_expected_ = false;
    bool video_reached_ = false, audio_reached_ = false, completed_ = false;
    bool base_set_ = false;
    REFERENCE_TIME base_ = 0;
    REFERENCE_TIME paused_at_ = 0;
    std::deque<Picture> pictures_;
    std::deque<AudioItem> audio_items_;

    // Source thread only.
    std::unique_ptr<VideoConverter> converter_;
    Lookahead lookahead_;
    // The first picture of the last segment that began with a seek (or at the file's start)
    // while positions were times, and where that segment began.
    Lookahead first_picture_;
    REFERENCE_TIME first_picture_start_ = 0;
    bool video_drained_ = false;  // the decoder gave out everything; a seek must follow
    bool at_eof_ = false;
    bool landing_check_ = false;
    // What the landing of the last seek is checked against: the target's timestamp, and
    // how far after it a first picture may start (one frame).
    std::int64_t landing_target_ = 0;
    std::int64_t landing_tolerance_ = 1;
    // Pictures without a timestamp of their own (MPEG-PS leaves them off reference frames)
    // are numbered on from the last one that had one.
    bool anchored_ = false;
    LONGLONG last_number_ = -1;
    std::deque<AVPacket*> held_audio_;  // audio read before the landing of a seek was checked
    bool audio_done_ = false;
    bool first_run_done_ = false;

    std::thread source_;
    std::thread audio_;
    std::thread presentation_;
};

}  // namespace platform::media
