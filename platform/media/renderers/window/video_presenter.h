// The video renderer's window: created and served by a thread of its own (so it lives and
// can be closed while the program's thread is blocked), showing pictures scaled to its
// client area (turned upright), and moved, reparented and restyled on behalf of IVideoWindow.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pixel_buffer.h"
#include "platform_api.h"
#include "renderer.h"

namespace platform::media {

// A picture as the graph hands it on: RGB24 rows bottom-up, B, G, R, rows padded to 4 bytes;
// or ready to show (PixelLayout::kWindowReady): B, G, R, unused, rows top-down.
struct Picture {
    Pixels pixels;
    int width = 0;
    int height = 0;
    int stride = 0;
    PixelLayout layout = PixelLayout::kRgb24;
    // Stepped into a grabber (VideoFrame::watch_only): drawn no sooner than a frame interval
    // after the picture before, the newest by then.
    bool watch_only = false;
};

// Also the window the graph's IVideoWindow calls act on (VideoWindow); they run on the
// caller's thread.
class VideoPresenter : public VideoWindow {
public:
    struct Options {
        std::string title_utf8;  // the window's caption, as UTF-8
        // The client area at first: the video as it is meant to be seen (its display size,
        // turned), made smaller keeping its shape where the screen has less room.
        int width = 0;
        int height = 0;
        // The clockwise turn (0, 90, 180 or 270 degrees) that shows the pictures upright.
        int rotation = 0;
        // The film's frame interval (0: not known): pictures that come faster than that (a
        // grabber stepping through frames) are not all drawn, only the newest; the window
        // then draws at that rate (at a 60 Hz screen's where it is faster or not known).
        REFERENCE_TIME frame_time = 0;
        std::function<void()> on_user_close;  // the user closed the top-level window
    };

    // Starts the window's thread and creates the window (hidden). Null with `error` set when
    // the window cannot be made.
    static std::unique_ptr<VideoPresenter> Create(const Options& options, std::string* error);
    virtual ~VideoPresenter() = default;

    // Hands a picture to the window's thread. A picture still waiting there is replaced and
    // counted as dropped: it would have been shown late.
    virtual void Submit(const Picture& picture) = 0;
    // Runs `task` on the window's thread once every picture submitted before has been shown.
    virtual void AfterShown(std::function<void()> task) = 0;
    // Forgets a picture that is waiting (a seek); the one on screen stays.
    virtual void DiscardPending() = 0;
    virtual long Presented() const = 0;
    virtual long Dropped() const = 0;
    // The client area now, for pictures made to its size (kWindowReady) where they need no turn;
    // false when there is none or pictures are turned. Any thread.
    virtual bool ShownSize(int* width, int* height) const = 0;

    // Shows the window unless it has been shown or hidden on purpose before (the graph runs).
    virtual void AutoShow() = 0;
    // The pictures took another size midway: a window of its own takes their new shape,
    // `width` x `height` as they are meant to be seen, within the work area as at open. A
    // child keeps the place its owner gave it.
    virtual void FitToPicture(int width, int height) = 0;

    // The window now serving (a new one after its owner took the old one down).
    virtual HWND Window() const = 0;
};

// The caption for a file name: code page 932 when every character has a form there,
// otherwise its ASCII characters with '?' for the rest.
std::string WindowTitleFor(const std::string& utf8);

}  // namespace platform::media
