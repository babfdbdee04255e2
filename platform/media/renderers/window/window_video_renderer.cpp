// The video renderer: the graph calls Present at each frame's time; the presenter's thread
// shows it. Reports go out from the presenter's thread, after the pictures before them.
#include "renderers/window/window_video_renderer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "log/media_log.h"
#include "renderers/window/video_presenter.h"

namespace platform::media {
namespace {

// The caption when the graph has no file name to give.
constexpr char kDefaultTitle[] = "Pictorn";

class PresenterVideoRenderer final : public WindowVideoRenderer {
public:
    ~PresenterVideoRenderer() override { presenter_.reset(); }

    HRESULT Connect(const VideoFormat& format, RendererEvents* events) override {
        if (format.width <= 0 || format.height <= 0 || format.stride < format.width * 3) return VFW_E_TYPE_NOT_ACCEPTED;
        format_ = format;
        events_ = events;
        picture_width_ = format.width;
        picture_height_ = format.height;
        VideoPresenter::Options options;
        options.title_utf8 = format.title.empty() ? kDefaultTitle : format.title;
        // The window opens at the shape the picture is meant to have; the presenter turns
        // the coded pixels upright.
        DisplaySize(format, &options.width, &options.height);
        options.rotation = format.rotation;
        options.frame_time = format.average_frame_time;
        options.on_user_close = [this] {
            if (events_) events_->UserAbort();
        };
        std::string error;
        presenter_ = VideoPresenter::Create(options, &error);
        if (!presenter_) {
            MediaLog(LogLevel::kWarning, "video renderer: %s", error.c_str());
            return E_FAIL;
        }
        return S_OK;
    }

    void Present(const VideoFrame& frame) override {
        if (!presenter_ || frame.generation < generation_.load()) return;
        if (frame.picture_width > 0 && frame.picture_height > 0 &&
            (frame.picture_width != picture_width_ || frame.picture_height != picture_height_)) {
            // The stream changed its size midway: the window takes the new shape, as players do.
            picture_width_ = frame.picture_width;
            picture_height_ = frame.picture_height;
            VideoFormat shape = format_;
            shape.width = picture_width_;
            shape.height = picture_height_;
            int width = 0, height = 0;
            DisplaySize(shape, &width, &height);
            presenter_->FitToPicture(width, height);
        }
        const bool shown = frame.layout == PixelLayout::kWindowReady;
        presenter_->Submit({frame.pixels, shown ? frame.shown_width : format_.width,
                            shown ? frame.shown_height : format_.height, shown ? frame.shown_stride : format_.stride,
                            frame.layout, frame.watch_only});
    }

    bool ShownSize(int* width, int* height) override { return presenter_ && presenter_->ShownSize(width, height); }

    void Run() override {
        if (presenter_) presenter_->AutoShow();
    }
    void Pause() override {}
    // The picture on the screen stays; one still on its way is dropped.
    void Stop() override {
        if (presenter_) presenter_->DiscardPending();
    }

    void Flush(Generation generation) override {
        Generation seen = generation_.load();
        while (seen < generation && !generation_.compare_exchange_weak(seen, generation)) {
        }
        if (presenter_) presenter_->DiscardPending();
    }

    void EndOfStream(Generation generation) override {
        if (!presenter_ || generation < generation_.load()) return;
        // Once the segment's last picture is on the screen, unless a seek came first.
        presenter_->AfterShown([this, generation] {
            if (generation >= generation_.load() && events_) events_->EndOfSegmentReached(generation);
        });
    }

    VideoWindow* ConnectedWindow() override { return presenter_.get(); }

    long FramesPresented() const override { return presenter_ ? presenter_->Presented() : 0; }
    long FramesDropped() const override { return presenter_ ? presenter_->Dropped() : 0; }
    HWND Window() const override { return presenter_ ? presenter_->Window() : nullptr; }

private:
    VideoFormat format_;
    RendererEvents* events_ = nullptr;
    std::atomic<Generation> generation_{0};
    // The size of the pictures last presented; the presentation thread's.
    int picture_width_ = 0, picture_height_ = 0;
    std::unique_ptr<VideoPresenter> presenter_;
};

}  // namespace

std::unique_ptr<WindowVideoRenderer> CreateWindowVideoRenderer() { return std::make_unique<PresenterVideoRenderer>(); }

}  // namespace platform::media
