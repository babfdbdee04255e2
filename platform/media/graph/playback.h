// What RenderFile builds and the streaming engine plays: the opened file, the chosen streams
// with their decoders, the frame table, the grabber on the video path and the renderers.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "file/frame_table.h"
#include "file/frame_table_builder.h"
#include "file/media_file.h"
#include "renderer.h"

struct AVCodecContext;

namespace platform::media {

class SampleGrabber;
struct RendererFactory;

struct Playback {
    Playback() = default;
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    std::unique_ptr<MediaFile> file;
    // The source thread's own opening of the file once it had to start afresh (see
    // StartReadingAfresh); until then it reads `file`. Source thread only.
    std::unique_ptr<MediaFile> fresh_reader;
    int video_stream = -1;
    int audio_stream = -1;
    AVCodecContext* video_codec = nullptr;
    AVCodecContext* audio_codec = nullptr;
    VideoFormat video_format;
    AudioFormat audio_format;
    std::unique_ptr<VideoRenderer> video_renderer;
    std::unique_ptr<AudioRenderer> audio_renderer;
    // Where no picture plays, the window the sound plays under (its cover art, or black):
    // fed by no stream, it only answers IVideoWindow and reports its close.
    std::unique_ptr<VideoRenderer> still_renderer;
    SampleGrabber* grabber = nullptr;  // holds a reference
    // How the video's frames are told apart; from the first packets at RenderFile, put
    // right by the whole stream when the frame table is made.
    std::atomic<FrameTiming> frame_timing{FrameTiming::kPresentation};
    // Makes the frame table when frame numbers are first asked for (or at once for a graph
    // with a grabber, which is there to step); it stops when `file` is aborted.
    FrameTableBuilder frame_builder;
    // Where media time 0 lies, in each stream's time base: at the start of whichever stream
    // starts first, as players play a file from its first sample (sound a second before the
    // picture is heard before the picture comes). Unless the file puts the two hours apart (a
    // muxer's mistake): then each counts from its own start, so both still play together.
    std::int64_t video_origin = 0;
    std::int64_t audio_origin = 0;
    bool origins_apart = false;
    // The video's own start, in its time base: where its first picture lies.
    std::int64_t video_start = 0;
    REFERENCE_TIME duration = 0;
    bool seekable = false;

    // What the source thread reads from.
    AVFormatContext* ReadingContext() const { return (fresh_reader ? fresh_reader : file)->Context(); }
    // Opens the file again and reads from its very start, as after RenderFile: the last
    // resort of a seek back to the start, where a file's own index may send it anywhere
    // (ASF from some muxers) and byte 0 is a header in others. Source thread only.
    bool StartReadingAfresh();

    // Between a stream's timestamps and media time (100 ns from the origin).
    REFERENCE_TIME ToMediaTime(int stream, std::int64_t ts) const;
    std::int64_t FromMediaTime(int stream, REFERENCE_TIME time) const;
    // Between media time and frame numbers; false without a frame table. A time maps to the
    // frame on the screen at it.
    bool FrameAt(REFERENCE_TIME time, LONGLONG* frame) const;
    bool TimeOfFrame(LONGLONG frame, REFERENCE_TIME* time) const;
    // How long frame `frame`, shown at `media_time`, stays on the screen; 0 when unknown.
    REFERENCE_TIME FrameDuration(LONGLONG frame, REFERENCE_TIME media_time) const;

    bool HasVideo() const { return video_renderer != nullptr; }
    bool HasAudio() const { return audio_renderer != nullptr; }
    // Presentation times of the video frames, in presentation order, once made; never
    // changed after. Any thread.
    const FrameTable* Frames() const { return frames_.load(std::memory_order_acquire); }
    void InstallFrames(std::unique_ptr<FrameTable> table) {
        frames_owner_ = std::move(table);
        frames_.store(frames_owner_.get(), std::memory_order_release);
    }
    // Counts the frames unless done before, waiting for the builder, and installs the table
    // (an empty one when they cannot be counted, so it is tried once); the length then
    // reaches the end of the last frame. Program thread.
    bool CountFrames();
    // Frames can be numbered and sought.
    bool HasFrameTable() const { return HasVideo() && Frames() && !Frames()->Empty(); }

private:
    std::unique_ptr<FrameTable> frames_owner_;
    std::atomic<const FrameTable*> frames_{nullptr};
};

// Opens `utf8_path` and builds the chain for every stream that can be rendered: video
// through the first of `grabbers` that accepts it, then to the video renderer; audio to the
// audio renderer. S_OK, a partial-render success code, or a negative HRESULT.
HRESULT BuildPlayback(const std::string& utf8_path, const std::vector<SampleGrabber*>& grabbers,
                      const RendererFactory& factory, RendererEvents* video_events, RendererEvents* audio_events,
                      std::unique_ptr<Playback>* out);

}  // namespace platform::media
