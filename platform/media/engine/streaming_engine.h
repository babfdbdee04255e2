// Plays a Playback. Four threads, each in a file of its own over the EngineContext they share:
//   control (this file): the program's calls; makes segments, flushes and starts renderers;
//   source reader (source_reader.cpp): reads, seeks, decodes video, numbers, converts and
//     grabs frames; queues pictures and sound packets;
//   audio decoder (audio_decoder.cpp): decodes and resamples sound on to the audio renderer;
//   video scheduler (video_scheduler.cpp): presents pictures on the clock.
// One frame's way: MediaFile -> SourceReader (decoder, VideoConverter, SampleGrabber) ->
// the pictures StampedQueue -> VideoScheduler -> VideoRenderer.
//
// Every segment has a generation; whatever carries an older one is stale and dropped where
// it is: a thread working on it stops at its next look, a Push gives up, a taker skips it.
//
// Run (from stopped), under the engine lock: a segment from the positions with a new
// generation G; the reader is held (`pending` false). Then, without the lock: the
// renderers are flushed for G and set running; `pending` is set (unless a newer segment came
// meanwhile) and every thread woken. The reader takes the segment, flushes both queues, seeks
// (not at the file's start), decodes and queues G's pictures and packets and an end. The
// scheduler and the audio decoder fix the segment's clock base at the first due time they
// ask for (now + the lead of start_lead.h, the sound device's start delay in it); the
// renderers report the end of G, and once every expected one did, EC_COMPLETE is queued.
// A seek (SetPositions while running) is the same under a new generation: what G left
// anywhere is stale at once; the renderers are flushed before the reader may begin.
// A step (positions in frames, the next frame after the last one delivered, the reader
// having ended cleanly): the segment continues under a new generation without a flush; the
// reader keeps its decoder, its queues and the frame it decoded ahead, and seeks nothing.
// Where the window only watches the steps and takes no picture of this one, the reader
// reports the video's end itself, as the scheduler would at once: one thread less between
// the step and its EC_COMPLETE.
// Stop: a new generation, the reader held, the renderers stopped; what is queued is stale
// and goes as the takers come to it.
#pragma once

#include <memory>

#include "engine/engine_context.h"
#include "graph/event_queue.h"
#include "graph/playback.h"

namespace platform::media {

class AudioDecoder;
class SourceReader;
class VideoScheduler;

// The positions of IMediaSeeking, in the unit in use (frames or media time).
struct Positions {
    LONGLONG current = 0, stop = 0;
};
// How SetPositions moves one of them.
enum class Reposition {
    kKeep,
    kTo,            // to the value
    kBy,            // by the value from where it was
    kAfterCurrent,  // the stop only: the value after the new current position
};
struct PositionChange {
    Reposition current_how = Reposition::kKeep;
    LONGLONG current = 0;
    Reposition stop_how = Reposition::kKeep;
    LONGLONG stop = 0;
};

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
    // The renderer whose window IVideoWindow acts on: the video's, else the one of a file
    // of sound alone.
    VideoRenderer* Video() const;
    const Playback* CurrentPlayback() const { return context_.playback.get(); }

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
    // Moves the positions (in the unit in use) and, while the graph runs, plays from the new
    // one. E_NOTIMPL without a file, E_FAIL for a file that cannot be sought, E_INVALIDARG for
    // positions outside it; `now` gets the positions in force after a success.
    HRESULT SetPositions(const PositionChange& change, Positions* now);
    // False without a file. Where playback is: the position set while stopped, else the last
    // frame delivered, the last picture shown or the clock, within the segment.
    bool CurrentPosition(LONGLONG* current);
    bool StopPosition(LONGLONG* stop);
    // The last frame or the length, and the length in frames or media time; where counting
    // has begun, after it.
    bool Latest(LONGLONG* latest);
    bool Length(LONGLONG* length);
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

    // What the graph's state asks of every renderer, told to each of them in one order (the
    // still window, which nothing streams to, only runs).
    enum class Order { kRun, kPause, kStop, kFlush };
    void TellRenderers(Order order, Generation generation = 0);
    void Reached(Kind kind, Generation generation);
    // With the engine lock: a new segment from the positions, under a new generation.
    void StartSegmentLocked(bool may_continue);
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
