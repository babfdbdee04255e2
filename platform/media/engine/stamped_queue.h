// The one queue between the engine's threads: bounded, each item stamped with the generation
// of the segment it belongs to. The filler's Push waits while the queue is full; the taker
// sees only items of the newest generation (older ones are dropped as it comes to them, so
// what a seek superseded never reaches a renderer); the filler's Flush empties it at the
// start of a segment that does not go on from the last. Nobody else empties it.
//
// With the engine lock: every method is called holding the engine's mutex, passed in as the
// lock, so that a wait can also watch the engine's state and generation. Whoever moves the
// generation on or quits calls Wake.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "renderer.h"

namespace platform::media {

template <typename Item>
class StampedQueue {
public:
    typedef std::unique_lock<std::mutex> Lock;

    // `newest`: the generation of the segment now playing; `quit`: the engine is going away.
    StampedQueue(const std::atomic<Generation>* newest, const std::atomic<bool>* quit) : newest_(newest), quit_(quit) {}

    // The filler: waits for room; false, and the item is dropped, once `generation` is no
    // longer the newest or the engine quits.
    bool Push(Lock& lock, Generation generation, Item item) {
        wake_.wait(lock, [&] { return items_.size() < capacity_ || Superseded(generation); });
        if (Superseded(generation)) return false;
        items_.push_back({generation, std::move(item)});
        wake_.notify_all();
        return true;
    }

    // The end of a segment goes in even when the queue is full: the taker must learn of it
    // without the filler waiting for room.
    void PushLast(Generation generation, Item item) {
        items_.push_back({generation, std::move(item)});
        wake_.notify_all();
    }

    // The taker: waits for an item of the newest generation and leaves it at the front; null
    // when the engine quits.
    Item* WaitFront(Lock& lock) {
        for (;;) {
            DropStale();
            if (*quit_) return nullptr;
            if (!items_.empty()) return &items_.front().item;
            wake_.wait(lock);
        }
    }
    // The filler: a Push would wait.
    bool Full() const { return items_.size() >= capacity_; }
    // The item after the front one when it is of the same generation; null otherwise.
    const Item* Second() const {
        if (items_.size() < 2 || items_[1].generation != items_.front().generation) return nullptr;
        return &items_[1].item;
    }
    Generation FrontGeneration() const { return items_.front().generation; }
    // The front item, taken out; room for the filler.
    Item Take() {
        Item item = std::move(items_.front().item);
        items_.pop_front();
        wake_.notify_all();
        return item;
    }

    // The filler, at the start of a segment: what is left of older ones goes, and the queue
    // holds up to `capacity` items of the new one.
    void Flush(size_t capacity) {
        items_.clear();
        capacity_ = capacity;
        wake_.notify_all();
    }
    // Keeps what is queued (a segment that goes on from the last) under a new bound.
    void Resize(size_t capacity) {
        capacity_ = capacity;
        wake_.notify_all();
    }
    // Once the engine's threads are joined.
    void Clear() { items_.clear(); }

    // The generation moved on, the engine's state changed or it quits: waiters look again.
    void Wake() { wake_.notify_all(); }
    // A taker's timed wait for its item's time; woken early by Push, Take and Wake.
    template <typename Duration>
    void WaitFor(Lock& lock, Duration duration) {
        wake_.wait_for(lock, duration);
    }
    template <typename Predicate>
    void WaitUntil(Lock& lock, Predicate predicate) {
        wake_.wait(lock, predicate);
    }

private:
    struct Entry {
        Generation generation;
        Item item;
    };
    bool Superseded(Generation generation) const { return *quit_ || generation != *newest_; }
    void DropStale() {
        bool dropped = false;
        while (!items_.empty() && items_.front().generation != *newest_) {
            items_.pop_front();
            dropped = true;
        }
        if (dropped) wake_.notify_all();
    }

    const std::atomic<Generation>* newest_;
    const std::atomic<bool>* quit_;
    std::condition_variable wake_;
    std::deque<Entry> items_;
    size_t capacity_ = 1;
};

}  // namespace platform::media
