// Plays a Playback: the source thread reads the file and decodes video (seeking, frame
// stepping), the audio thread decodes and resamples, the presentation thread hands frames to
// the video renderer on the clock. Segments are numbered; a seek starts a new generation
// and everything of an older one is dropped wherever it is.
#pragma once

#include <memory>

#include "engine_context.h"
#include "event_queue.h"
#include "playback.h"

namespace platform::media {

class AudioDecoder;
class SourceReader;
class VideoScheduler;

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
    bool Loaded() const { return context_.playback != nullptr; }
    VideoRenderer* Video() const { return context_.playback ? context_.playback->video_renderer.get() : nullptr; }
    const Playback* Media() const { return context_.playback.get(); }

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
        void UserAbort() override { engine_->context_.events->Queue(EC_USERABORT, 0, 0); }
        void RenderError(HRESULT hr) override { engine_->context_.events->Queue(EC_ERRORABORT, hr, 0); }

    private:
        StreamingEngine* engine_;
        Kind kind_;
    };

    void Reached(Kind kind, Generation generation);
    // With the engine lock: a new segment from the positions, under a new generation.
    void StartSegmentLocked(bool may_continue);
    void FlushRenderers(Generation generation);
    // After the renderers were flushed for segment `flush` (0: none started), lets the source
    // reader go on with it unless a newer one came meanwhile, and wakes every thread.
    void ReleaseSegment(Generation flush);

    EngineContext context_;
    Link video_link_{this, Kind::kVideo};
    Link audio_link_{this, Kind::kAudio};

    // With the engine lock.
    bool frames_mode_ = false;
    LONGLONG current_ = 0, stop_ = 0;  // in the current format
    // Which renderers the segment waits for, and which have reached its end.
    bool video_expected_ = false, audio_expected_ = false;
    bool video_reached_ = false, audio_reached_ = false, completed_ = false;

    // The threads, made at Load.
    std::unique_ptr<SourceReader> reader_;
    std::unique_ptr<AudioDecoder> audio_decoder_;
    std::unique_ptr<VideoScheduler> video_scheduler_;
};

}  // namespace platform::media
