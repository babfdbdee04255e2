// The presentation time of every video frame of a file, in presentation order: frame numbers
// both ways without ever multiplying a duration by a rate. Kept as runs of evenly spaced
// times, so a constant-rate film of three hours costs a few bytes; irregular stretches keep
// their times as they are, at 8 bytes a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media {

class FrameTable {
public:
    // `times` in the stream's time base, in any order (decode order from a scan).
    void Assign(std::vector<std::int64_t> times);
    bool Empty() const { return count_ == 0; }
    std::int64_t Count() const { return count_; }
    std::int64_t TimeOf(std::int64_t frame) const;
    // The frame nearest to a decoded frame's timestamp.
    std::int64_t Nearest(std::int64_t time) const;
    // The frame shown at `time`: the last one that starts at or before it (0 before the first).
    std::int64_t Covering(std::int64_t time) const;
    // Bytes held, for the curious.
    size_t MemoryBytes() const { return runs_.capacity() * sizeof(Run) + listed_.capacity() * sizeof(std::int64_t); }

private:
    // Frames first_frame .. first_frame + count - 1, at first_time + k * step, or where
    // `listed_at` is not negative, at listed_[listed_at + k].
    struct Run {
        std::int64_t first_frame;
        std::int64_t first_time;
        std::int64_t step;
        std::int64_t count;
        std::int64_t listed_at;
    };
    std::int64_t TimeIn(const Run& run, std::int64_t k) const {
        return run.listed_at >= 0 ? listed_[static_cast<size_t>(run.listed_at + k)] : run.first_time + k * run.step;
    }
    // The last frame that starts at or before `time`; -1 before the first.
    std::int64_t LastAtOrBefore(std::int64_t time) const;

    std::vector<Run> runs_;
    std::vector<std::int64_t> listed_;
    std::int64_t count_ = 0;
};

}  // namespace platform::media
