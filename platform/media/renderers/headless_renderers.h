// Renderers that show and play nothing: frames are kept as the last picture, samples are
// consumed on the graph clock as a sound device would. The graph uses them when no real
// renderer is plugged in; tests watch what reaches them.
#pragma once

#include <condition_variable>
#include <mutex>

#include "renderer.h"

namespace platform::media {

// A window that exists only as its settings, so the graph's IVideoWindow behaves as with a
// real one.
class HeadlessVideoWindow final : public VideoWindow {
public:
    HRESULT PutWindowStyle(LONG style) override;
    HRESULT GetWindowStyle(LONG* style) override;
    HRESULT PutVisible(LONG visible) override;
    HRESULT GetVisible(LONG* visible) override;
    HRESULT PutOwner(OAHWND owner) override;
    HRESULT GetOwner(OAHWND* owner) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;

private:
    mutable std::mutex mutex_;
    LONG style_ = 0;
    LONG visible_ = OAFALSE;
    OAHWND owner_ = 0;
    RECT position_ = {0, 0, 0, 0};
};

class HeadlessVideoRenderer : public VideoRenderer {
public:
    HRESULT Connect(const VideoFormat& format, RendererEvents* events) override;
    void Present(const VideoFrame& frame) override;
    // Nothing is shown: the pictures stay as the grabber would have them.
    bool ShownSize(int*, int*) override { return false; }
    VideoWindow* ConnectedWindow() override { return &window_; }
    void Run() override;
    void Pause() override {}
    void Stop() override {}
    void Flush(Generation) override {}
    void EndOfStream(Generation generation) override;

    VideoFrame LastFrame() const;
    long PresentedCount() const;

protected:
    RendererEvents* events_ = nullptr;

private:
    mutable std::mutex mutex_;
    VideoFormat format_;
    VideoFrame last_;
    long presented_ = 0;
    HeadlessVideoWindow window_;
};

class HeadlessAudioRenderer : public AudioRenderer {
public:
    HRESULT Connect(const AudioFormat& format, RendererEvents* events) override;
    HRESULT Write(const AudioBuffer& buffer) override;
    ReferenceClock* Clock() override { return nullptr; }
    REFERENCE_TIME StartDelay() override { return 0; }
    void Run() override;
    void Pause() override;
    void Stop() override;
    void Flush(Generation generation) override;
    void EndOfStream(Generation generation) override;

    long long SamplesPlayed() const;

protected:
    RendererEvents* events_ = nullptr;

private:
    // Waits until the clock reaches `until` or the segment is dropped; false when dropped.
    bool WaitUntil(std::unique_lock<std::mutex>& lock, REFERENCE_TIME until, Generation generation);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    AudioFormat format_;
    Generation generation_ = 0;
    bool running_ = false;
    bool stopped_ = true;
    REFERENCE_TIME end_of_last_ = 0;
    long long played_ = 0;
};

}  // namespace platform::media
