/*
 * Passes pictures and tasks between threads under one mutex, with a flag for whether the window
 * thread has been told. Putting a picture raises the flag and taking lowers it, so a burst costs
 * one message. Discarding and closing signal the condition variable to end a wait early.
 */
#include "renderers/window/picture_mailbox.h"

#include <utility>

namespace platform::media {

bool PictureMailbox::Put(const Picture& picture) {
    Picture replaced;  // let go of outside the lock: at 4K it is 25 MB to give back
    threads::MutexLock lock(mutex_);
    replaced = std::exchange(kept_, Picture());
    if (pending_) {
        ++dropped_;
        replaced_since_take_ = true;
    }
    pending_ = picture;
    // Three puts before a take return true, false, false and count two drops.
    return !std::exchange(word_sent_, true);
}

void PictureMailbox::AddTask(std::function<void()> task) {
    threads::MutexLock lock(mutex_);
    tasks_.push_back(std::move(task));
}

void PictureMailbox::Discard() {
    {
        threads::MutexLock lock(mutex_);
        // The word stays out: its message is still coming and will fetch a picture put meanwhile.
        pending_.reset();
    }
    changed_.notify_all();
}

bool PictureMailbox::ClaimWordForWaiting() {
    threads::MutexLock lock(mutex_);
    if (!pending_ && tasks_.empty()) return false;
    word_sent_ = true;
    return true;
}

void PictureMailbox::ForgetWord() {
    threads::MutexLock lock(mutex_);
    word_sent_ = false;
}

PictureMailbox::Waiting PictureMailbox::Peek() const {
    threads::MutexLock lock(mutex_);
    return {replaced_since_take_, pending_ && pending_->watch_only};
}

void PictureMailbox::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    threads::MutexLock lock(mutex_);
    // A newer picture does not end the wait; the take that follows gets the newest.
    changed_.wait_until(lock.native(), deadline, [this]() REQUIRES(mutex_) { return closed_ || !pending_; });
}

std::optional<Picture> PictureMailbox::Take() {
    threads::MutexLock lock(mutex_);
    // Lowered even when nothing waits, as after a discard; otherwise the next Put would post no
    // message and its picture would stay here.
    word_sent_ = false;
    if (pending_) replaced_since_take_ = false;
    return std::exchange(pending_, std::nullopt);
}

std::deque<std::function<void()>> PictureMailbox::TakeTasks() {
    threads::MutexLock lock(mutex_);
    return std::exchange(tasks_, {});
}

void PictureMailbox::Keep(Picture picture, bool needed) {
    Picture dropped;  // let go of outside the lock
    threads::MutexLock lock(mutex_);
    dropped = std::exchange(kept_, needed && !pending_ ? std::move(picture) : Picture());
}

Picture PictureMailbox::TakeKept() {
    threads::MutexLock lock(mutex_);
    return std::exchange(kept_, Picture());
}

void PictureMailbox::Close() {
    {
        threads::MutexLock lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

long PictureMailbox::Dropped() const {
    threads::MutexLock lock(mutex_);
    return dropped_;
}

}  // namespace platform::media
