// What the presenter's callers leave for its window thread: one picture waiting to be shown
// (a newer one replaces it, counted as dropped), tasks to run once it has been, and the last
// picture shown, kept for drawing again where the window's own pixels cannot stand for it.
// Any thread may put; the window thread takes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <optional>

#include "renderers/window/video_presenter.h"
#include "thread_annotations.h"

namespace platform::media {

class PictureMailbox {
public:
    // Leaves `picture` in place of any waiting one. True when the window thread must be told
    // (no word of a waiting picture has gone to it since it last took one).
    bool Put(const Picture& picture);
    void AddTask(std::function<void()> task);
    // Forgets the picture waiting (a seek).
    void Discard();
    // True, claiming the word to the window thread, when a picture or a task waits: for a new
    // window that takes over from one gone.
    bool ClaimWordForWaiting();
    // The window thread's word is gone with its window: the next Put tells the new one.
    void ForgetWord();

    struct Waiting {
        bool replaced = false;    // a picture was replaced before one could be shown
        bool watch_only = false;  // the one waiting is a grabber's step (Picture::watch_only)
    };
    Waiting Peek() const;
    // Waits until `deadline`, less when the waiting picture is taken back or the mailbox closes.
    void WaitUntil(std::chrono::steady_clock::time_point deadline);
    // The waiting picture, if any; the word to the window thread is used up either way.
    std::optional<Picture> Take();
    std::deque<std::function<void()>> TakeTasks();
    // Keeps `picture` for drawing again when `needed` and no newer one waits to take its place.
    void Keep(Picture picture, bool needed);
    Picture TakeKept();
    // The presenter is going: no wait holds up its window thread any more.
    void Close();

    long Dropped() const;

private:
    mutable threads::Mutex mutex_;
    std::condition_variable changed_;
    std::optional<Picture> pending_ GUARDED_BY(mutex_);
    bool word_sent_ GUARDED_BY(mutex_) = false;
    bool replaced_since_take_ GUARDED_BY(mutex_) = false;
    std::deque<std::function<void()>> tasks_ GUARDED_BY(mutex_);
    // The picture shown last, until a newer one comes; a 4K picture is 25 to 33 MB.
    Picture kept_ GUARDED_BY(mutex_);
    bool closed_ GUARDED_BY(mutex_) = false;
    long dropped_ GUARDED_BY(mutex_) = 0;
};

}  // namespace platform::media
