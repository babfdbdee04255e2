// The presenter behind VideoPresenter: its window, served by a thread of its own
// (video_presenter.cpp), and the IVideoWindow calls on it (video_window_calls.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <string>
#include <thread>

#include "renderers/window/picture_drawer.h"
#include "renderers/window/picture_mailbox.h"
#include "renderers/window/video_presenter.h"
#include "thread_annotations.h"
#include "window.h"

namespace platform::media {

constexpr DWORD kTopLevelStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

class WindowPresenter final : public VideoPresenter {
public:
    explicit WindowPresenter(const Options& options);
    ~WindowPresenter() override;

    bool Start(std::string* error);

    void Submit(const Picture& picture) override;
    void AfterShown(std::function<void()> task) override;
    void DiscardPending() override;
    long Presented() const override { return presented_; }
    long Dropped() const override { return mailbox_.Dropped(); }
    bool ShownSize(int* width, int* height) const override;
    void AutoShow() override;
    void FitToPicture(int width, int height) override;

    // VideoWindow, on the caller's thread.
    HRESULT PutWindowStyle(LONG style) override;
    HRESULT GetWindowStyle(LONG* style) override;
    HRESULT PutVisible(LONG visible) override;
    HRESULT GetVisible(LONG* visible) override;
    HRESULT PutOwner(OAHWND owner) override;
    HRESULT GetOwner(OAHWND* owner) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HWND Window() const override;

    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

private:
    void ThreadMain();
    bool CreateTopLevel();
    void Post(UINT msg);
    void ShowPending();
    void RunTasks();
    // Draws `picture` and keeps it for drawing again unless what the window now shows can
    // stand for it (drawn unturned at no less than its size) or a newer picture waits
    // already.
    void DrawAndKeep(Picture picture);
    // Shows the picture again, scaled to the client area as it is now: the one kept, else
    // what the window shows.
    void Redraw();
    // Notes the client area, in the window's X pixels the pictures are made for, for ShownSize;
    // on the window thread.
    void NoteClientSize(HWND hwnd);
    HWND LiveWindow() const;
    // Moves a window that is still of its own to the place found for it, at the size found
    // there, once.
    void MoveToPlace(HWND hwnd);

    const Options options_;
    std::thread thread_;
    std::string title_;
    PictureMailbox mailbox_;
    // Pictures are drawn no closer together than these (see ShowPending).
    const std::chrono::steady_clock::duration watch_interval_;
    const std::chrono::steady_clock::duration least_draw_interval_;

    mutable threads::Mutex mutex_;
    std::condition_variable ready_changed_;
    bool ready_ GUARDED_BY(mutex_) = false;
    std::string start_error_ GUARDED_BY(mutex_);
    HWND hwnd_ GUARDED_BY(mutex_) = nullptr;
    HWND owner_ GUARDED_BY(mutex_) = nullptr;
    RECT child_rect_ GUARDED_BY(mutex_){0, 0, 0, 0};  // where SetWindowPosition put it inside the owner
    bool hidden_on_purpose_ GUARDED_BY(mutex_) = false;
    bool auto_shown_ GUARDED_BY(mutex_) = false;
    // Beside the program's other windows, where it goes when first shown on its own, and at
    // what size; once there, the client area it keeps within when the pictures change shape.
    bool place_pending_ GUARDED_BY(mutex_) = false;
    platform::window::Placement place_ GUARDED_BY(mutex_);
    SIZE beside_box_ GUARDED_BY(mutex_){0, 0};

    // The window thread's own.
    bool destroying_ = false;
    PictureDrawer drawer_;
    std::chrono::steady_clock::time_point last_draw_;

    // The client area's width in the high half, its height in the low: read in one piece, so
    // that a resize never gives the source a width of one size and a height of another.
    std::atomic<std::uint64_t> client_size_{0};
    std::atomic<long> presented_{0};
};

}  // namespace platform::media
