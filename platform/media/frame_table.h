// The presentation time of every video frame of a file, in presentation order: frame numbers
// both ways without ever multiplying a duration by a rate.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::media {

class FrameTable {
public:
    // `times` in the stream's time base, in any order (decode order from a scan).
    void Assign(std::vector<std::int64_t> times);
    bool Empty() const { return times_.empty(); }
    std::int64_t Count() const { return static_cast<std::int64_t>(times_.size()); }
    std::int64_t TimeOf(std::int64_t frame) const;
    // The frame nearest to a decoded frame's timestamp.
    std::int64_t Nearest(std::int64_t time) const;
    // The frame shown at `time`: the last one that starts at or before it (0 before the first).
    std::int64_t Covering(std::int64_t time) const;

private:
    std::vector<std::int64_t> times_;
};

}  // namespace platform::media
