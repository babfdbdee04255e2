/*
 * Runs VideoFrameTimes on a single background thread and hands its table over once. Start launches
 * the thread, which publishes its result under the mutex and sets done_; Take waits for that, and
 * the destructor joins.
 */
#include "file/frame_table_builder.h"

#include <pthread.h>

#include <vector>

#include "file/frame_times.h"

namespace platform::media {

FrameTableBuilder::~FrameTableBuilder() {
    if (thread_.joinable()) thread_.join();
}

void FrameTableBuilder::Start(const MediaFile* file, int stream, FrameTiming timing) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this, file, stream, timing] {
        pthread_setname_np(pthread_self(), "pictorn-frames");
        FrameTiming found = timing;
        std::vector<std::int64_t> times;
        FrameTable::Joins joins;
        std::unique_ptr<FrameTable> table;
        if (VideoFrameTimes(*file, stream, &found, &times, true, &joins) && !times.empty()) {
            table = std::make_unique<FrameTable>();
            table->Assign(std::move(times));
            table->AssignJoins(std::move(joins));
        }
        {
            // The scan ran without the lock, so Started is not held up by it; table, timing and
            // done_ change together.
            std::lock_guard<std::mutex> lock(mutex_);
            table_ = std::move(table);
            timing_ = found;
            done_ = true;
        }
        done_changed_.notify_all();
    });
}

bool FrameTableBuilder::Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

std::unique_ptr<FrameTable> FrameTableBuilder::Take(FrameTiming* timing) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Without a thread done_ would never be set, and the wait would not end.
    if (!started_) return nullptr;
    done_changed_.wait(lock, [this] { return done_; });
    *timing = timing_;
    // The table moves out while done_ stays set, so a second call returns null at once.
    return std::move(table_);
}

}  // namespace platform::media
