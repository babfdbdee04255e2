// What the streaming engine's threads share (see streaming_engine.h for who they are and the
// order of a Run, a seek and a step): the segment asked for, the graph's state, the clock's
// base, and the two queues between them. Each field says who may touch it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

#include "engine/stamped_queue.h"
#include "engine/start_lead.h"
#include "graph/event_queue.h"
#include "graph/playback.h"

namespace platform::media {

// A run of the file from one SetPositions (or Run) to its stop position, as the control
// thread made it from the positions.
struct Segment {
    Generation generation = 0;
    bool frames_mode = false;
    bool continues = false;  // decode on from where the last segment stopped: no seek
    bool video = false;      // video frames are delivered
    bool audio = false;      // audio is played
    bool to_end = false;     // in media time, up to the end of the file
    // The video renderer only watches (frames stepped into a grabber): it shows the newest
    // picture it can, and the segment is complete without waiting for it to be shown.
    bool video_watch_only = false;
    LONGLONG start_frame = 0, stop_frame = -1;
    REFERENCE_TIME start_time = 0, stop_time = 0;
};

// A picture on its way from the source reader to the video scheduler, or the end of the
// segment.
struct PictureItem {
    VideoFrame frame;
    bool end = false;
    // Shown as soon as it comes, off the clock: the rewind picture (see SourceReader), so that
    // a rewind brings the first frame back without waiting for the seek; and the first
    // picture of a segment that starts before it (sound before the film's first picture),
    // held from the segment's start until the next one is due, as players show it.
    bool at_once = false;
    // For the end: the media time until which the last picture stays; -1 when none.
    REFERENCE_TIME last_until = -1;
};

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
typedef std::unique_ptr<AVPacket, PacketFree> PacketPtr;

// A packet of sound on its way from the source reader to the audio decoder; a null packet
// ends the segment's sound.
struct AudioItem {
    PacketPtr packet;
    REFERENCE_TIME start_time = 0, stop_time = 0;  // of the segment: only that much is heard
};

// A decoded frame's time in its stream: FFmpeg's best guess, else what the packet said.
inline std::int64_t FrameTimestamp(const AVFrame* frame) {
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

struct EngineContext {
    explicit EngineContext(EventQueue* event_queue) : events(event_queue) {}

    // Set before the threads start, read by all of them.
    EventQueue* events;
    RendererEvents* video_events = nullptr;  // the video renderer's reports, as the graph hears them
    std::unique_ptr<Playback> playback;
    ReferenceClock* clock = nullptr;

    // Any thread, without the lock. A segment whose generation is no longer the newest has
    // been superseded: whatever works on it stops.
    std::atomic<bool> quit{false};
    std::atomic<Generation> generation{0};
    bool Stale(Generation of) const { return quit || generation != of; }

    // The engine lock, and what it guards.
    std::mutex mutex;
    FILTER_STATE state = State_Stopped;
    Segment segment;  // the newest; made by the control thread
    // The source reader may begin `segment`: set by the control thread once the renderers
    // are flushed for it, cleared by the reader as it begins.
    bool pending = false;
    // The reader ended its last segment cleanly and can decode on (a step need not seek).
    bool source_can_continue = false;
    LONGLONG last_delivered = -1;  // the last frame handed on, by the reader
    // Of the picture shown last, by the video scheduler.
    REFERENCE_TIME last_presented_time = 0;
    Generation last_presented_generation = 0;
    // Media time `start_time` of the segment is due at clock time `base + start_time`, fixed
    // by the first sound or picture of it that asks; moved on by a resume after a pause.
    bool base_set = false;
    REFERENCE_TIME base = 0;
    REFERENCE_TIME paused_at = 0;
    // Filled by the source reader only.
    StampedQueue<PictureItem> pictures{&generation, &quit};
    StampedQueue<AudioItem> sound{&generation, &quit};
    // Wakes the source reader: a segment is let go, or the engine quits.
    std::condition_variable source_wake;

    // The clock time at which `media_time` of the segment is due. With the engine lock.
    REFERENCE_TIME DueLocked(REFERENCE_TIME media_time) {
        if (!base_set) {
            base = clock->Now() + StartLead(*playback, segment.audio, segment.video) - segment.start_time;
            base_set = true;
        }
        return base + media_time;
    }
    // Every waiting thread looks again: the generation, the state or `pending` changed.
    void WakeAll() {
        source_wake.notify_all();
        pictures.Wake();
        sound.Wake();
    }
};

}  // namespace platform::media
