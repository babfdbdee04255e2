// How the filter graph talks to its renderers. The graph decodes, converts, schedules and
// seeks; a renderer only shows frames or plays samples and tells the graph when it has
// reached the end of a segment or the user has closed its window.
//
// Times are REFERENCE_TIME, 100 ns units. "Media time" counts from the start of the file;
// "clock time" is read from the graph's ReferenceClock.
//
// Every segment (a run from one SetPositions to its stop position) carries a generation
// number. A flush starts a new generation; anything a renderer still holds of an older one
// is stale and must be dropped, and reports naming an older generation are ignored. A
// segment that continues where the last one stopped (a frame step) gets a new generation
// without a Flush: its data simply arrives with the newer number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pixel_buffer.h"
#include "platform_api.h"

namespace platform::media {

typedef std::uint64_t Generation;

// A clock that never goes back. The graph schedules frames and samples against one clock:
// the audio renderer's when it offers one (so video follows the sound actually heard),
// otherwise the system's monotonic clock.
class ReferenceClock {
public:
    virtual ~ReferenceClock() = default;
    // Callable from any thread.
    virtual REFERENCE_TIME Now() = 0;
};

// The monotonic system clock (CLOCK_MONOTONIC), for graphs without an audio clock.
ReferenceClock& SystemClock();

// What a renderer reports back. Implemented by the graph, callable from any thread; the
// graph turns the reports into events of its queue (EC_COMPLETE, EC_USERABORT,
// EC_ERRORABORT). A renderer must not call these while the graph is calling into it and
// waiting (Flush, Stop), except from its own threads.
class RendererEvents {
public:
    // The renderer has shown or played everything of that segment.
    virtual void EndOfSegmentReached(Generation generation) = 0;
    // The user closed the renderer's own top-level window.
    virtual void UserAbort() = 0;
    // The renderer cannot go on (device lost and the like).
    virtual void RenderError(HRESULT hr) = 0;

protected:
    ~RendererEvents() = default;
};

// What the graph tells every renderer about its state and segments.
class Renderer {
public:
    virtual ~Renderer() = default;
    // The graph starts or resumes running: show the window, start the sound.
    virtual void Run() = 0;
    // The graph pauses: keep the picture, hold the sound.
    virtual void Pause() = 0;
    // The graph stops: drop what is queued, keep the last picture.
    virtual void Stop() = 0;
    // A seek: drop everything queued. What still arrives of an older generation (a frame
    // already on its way) is dropped too. Must return promptly and make a blocked Write
    // return.
    virtual void Flush(Generation generation) = 0;
    // Nothing more comes for `generation`. Call EndOfSegmentReached(generation) once the
    // last of it has been shown or heard (at once when nothing of it is pending). May block
    // the calling graph thread until then, but returns promptly on Flush or Stop.
    virtual void EndOfStream(Generation generation) = 0;
};

// Video reaches the renderer as the platform's RGB24 (the same bytes the sample grabber
// hands out, so one conversion serves both): rows bottom-up as in a DIB with positive
// height, 3 bytes a pixel in B, G, R order, each row padded to a multiple of 4 bytes.
struct VideoFormat {
    int width = 0;
    int height = 0;
    int stride = 0;                         // bytes a row, a multiple of 4
    REFERENCE_TIME average_frame_time = 0;  // 0 when the file does not say
    std::string title;                      // the file's name (UTF-8), for a window caption
    // How the picture is meant to be seen: the shape of its pixels (a DVD's 720 x 480 at
    // 32:27 is 16:9), and the turn clockwise, in degrees (0, 90, 180 or 270), that shows it
    // upright (a phone's display matrix). The pixels themselves are as decoded.
    int pixel_aspect_num = 1;
    int pixel_aspect_den = 1;
    int rotation = 0;
};

// The clockwise turns a video may ask for (VideoFormat::rotation), in degrees.
constexpr int kQuarterTurn = 90;
constexpr int kHalfTurn = 180;
constexpr int kThreeQuarterTurn = 270;

inline bool IsQuarterTurn(int rotation) { return rotation == kQuarterTurn || rotation == kThreeQuarterTurn; }
// None, or one of the three turns above.
inline bool IsTurn(int rotation) {
    return rotation == 0 || rotation == kQuarterTurn || rotation == kHalfTurn || rotation == kThreeQuarterTurn;
}

// The size a picture of `format` is shown at in a window of its own: as wide as its pixels
// make it, at its coded height, turned.
void DisplaySize(const VideoFormat& format, int* width, int* height);

// How a frame's pixels lie: as the grabber connects them, or ready for a window of the size
// its renderer asked for (see VideoRenderer::ShownSize).
enum class PixelLayout {
    kRgb24,        // the connected VideoFormat's RGB24
    kWindowReady,  // `shown_width` x `shown_height` pixels of B, G, R, unused; rows top-down,
                   // `shown_stride` bytes apart
};

struct VideoFrame {
    // stride * height bytes of the format, or shown_stride * shown_height; none for a step
    // into a grabber that a window taking its own pictures has no time to watch.
    Pixels pixels;
    PixelLayout layout = PixelLayout::kRgb24;
    int shown_width = 0, shown_height = 0, shown_stride = 0;
    REFERENCE_TIME media_time = 0;
    LONGLONG frame_number = 0;  // from 0 in presentation order
    Generation generation = 0;
    // The decoded picture's own size, which a stream may change midway (the pixels are made
    // to the connected or the shown size all the same); 0: the connected size.
    int picture_width = 0, picture_height = 0;
    // Stepped into a grabber: the renderer only watches, and its window shows the newest of
    // these it can, no faster than the film's rate.
    bool watch_only = false;
};

// The calls of the graph's IVideoWindow, as a video renderer's window answers them; the
// graph hands each one on as it comes. Callable from any thread.
class VideoWindow {
public:
    virtual HRESULT PutWindowStyle(LONG style) = 0;
    virtual HRESULT GetWindowStyle(LONG* style) = 0;
    virtual HRESULT PutVisible(LONG visible) = 0;
    virtual HRESULT GetVisible(LONG* visible) = 0;
    virtual HRESULT PutOwner(OAHWND owner) = 0;
    virtual HRESULT GetOwner(OAHWND* owner) = 0;
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;

protected:
    ~VideoWindow() = default;
};

class VideoRenderer : public Renderer {
public:
    // Once, while RenderFile builds the graph. A failure leaves video out of the graph.
    virtual HRESULT Connect(const VideoFormat& format, RendererEvents* events) = 0;
    // On the graph's presentation thread, at the frame's time on the graph clock (at once
    // while positions are frames, and for the first frame of a rewind the graph held ready).
    // The picture stays until the next frame. EndOfStream comes once the last picture's time
    // is over.
    virtual void Present(const VideoFrame& frame) = 0;
    // A renderer may take its pictures ready to show (PixelLayout::kWindowReady), converted
    // once, straight to this size (the grabber makes its RGB24 apart). False: RGB24 as
    // connected. Any thread.
    virtual bool ShownSize(int* width, int* height) = 0;
    // The window the graph's IVideoWindow acts on, the renderer's own; null while it has
    // none (before Connect).
    virtual VideoWindow* ConnectedWindow() = 0;
};

// Where the graph hands IVideoWindow's calls: `renderer`'s window, or while there is no
// renderer or it has no window yet, one that answers every call with VFW_E_NOT_CONNECTED.
VideoWindow& WindowOf(VideoRenderer* renderer);

// Audio reaches the renderer resampled to interleaved signed 16-bit samples at the rate of
// the file, mono or stereo.
struct AudioFormat {
    int sample_rate = 0;
    int channels = 0;  // 1 or 2
};

struct AudioBuffer {
    std::vector<std::int16_t> samples;  // frames * channels
    REFERENCE_TIME media_time = 0;
    REFERENCE_TIME due = 0;  // clock time at which its first sample should be heard
    Generation generation = 0;
};

class AudioRenderer : public Renderer {
public:
    // Once, while RenderFile builds the graph. A failure (no sound server) leaves audio out
    // of the graph and playback goes on with video alone.
    virtual HRESULT Connect(const AudioFormat& format, RendererEvents* events) = 0;
    // On the graph's audio thread, well before `due`. May block while the device is full;
    // returns promptly on Flush or Stop. S_FALSE when the buffer was dropped.
    virtual HRESULT Write(const AudioBuffer& buffer) = 0;
    // How long after now a sample written now would be heard when nothing is queued (a run
    // that starts after a flush); 0 when not known. The graph times a new segment at least
    // that far ahead, so that the start of its sound is not cut.
    virtual REFERENCE_TIME StartDelay() = 0;
    // The clock of the sound actually heard, or null to leave the graph on the system
    // clock. It must keep running in real time while nothing is played; it may wait, for a
    // bounded time, at the first sample of sound that is queued and not yet started.
    virtual ReferenceClock* Clock() = 0;
};

}  // namespace platform::media
