/*
 * Turns frame numbers into timestamps and back by position in one sorted list, whose order the
 * binary searches rely on.
 */
#include "frame_table.h"

#include <algorithm>

namespace platform::media {

void FrameTable::Assign(std::vector<std::int64_t> times) {
    std::sort(times.begin(), times.end());
    times_ = std::move(times);
}

std::int64_t FrameTable::TimeOf(std::int64_t frame) const {
    if (times_.empty()) return 0;
    frame = std::clamp<std::int64_t>(frame, 0, Count() - 1);
    return times_[static_cast<size_t>(frame)];
}

std::int64_t FrameTable::Nearest(std::int64_t time) const {
    if (times_.empty()) return 0;
    auto it = std::lower_bound(times_.begin(), times_.end(), time);
    if (it == times_.end()) return Count() - 1;
    std::int64_t after = it - times_.begin();
    if (it == times_.begin()) return 0;
    std::int64_t before = after - 1;
    // A tie goes to the later frame: between 0 and 40, time 19 gives frame 0 and 20 gives 1.
    return (time - times_[before] < times_[after] - time) ? before : after;
}

std::int64_t FrameTable::Covering(std::int64_t time) const {
    // Finds the first later start, so with 0, 40, 80, time 40 gives 2, less one: frame 1.
    auto it = std::upper_bound(times_.begin(), times_.end(), time);
    if (it == times_.begin()) return 0;
    return (it - times_.begin()) - 1;
}

}  // namespace platform::media
