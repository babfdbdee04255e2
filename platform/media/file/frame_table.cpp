/*
 * Packs frame times into runs and looks them up by binary search, from frame to time and back.
 * Assign makes the runs cover frames 0 to count_ - 1 without a gap, rising in frame number and
 * time alike, so TimeOf can search by the one and LastAtOrBefore by the other. The joins stand
 * apart: PartAt gives the part number that OnLine takes to move a part's own time onto the line.
 */
#include "file/frame_table.h"

#include <algorithm>

namespace platform::media {

namespace {
// Fewer evenly spaced frames than this are listed with their neighbours instead.
constexpr size_t kShortestRun = 8;
}  // namespace

void FrameTable::Assign(std::vector<std::int64_t> times) {
    std::sort(times.begin(), times.end());
    // Without duplicates the times rise strictly, so no step is 0 and each frame has a time of its
    // own.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    runs_.clear();
    listed_.clear();
    count_ = static_cast<std::int64_t>(times.size());
    for (size_t i = 0; i < times.size();) {
        size_t j = i + 1;
        if (j < times.size()) {
            const std::int64_t step = times[j] - times[i];
            while (j < times.size() && times[j] - times[j - 1] == step) ++j;
        }
        // A short even stretch becomes a run only where it is the whole table: 0, 40, 80 is one
        // run of step 40, but in 0, 40, 100 the first two stop before the end, and all three are
        // listed.
        if (j - i >= kShortestRun || (j == times.size() && runs_.empty() && j - i >= 2)) {
            runs_.push_back({static_cast<std::int64_t>(i), times[i], j - i >= 2 ? times[i + 1] - times[i] : 0,
                             static_cast<std::int64_t>(j - i), -1});
        } else {
            // An irregular stretch: listed, joined to the listed run before it when there is one.
            j = std::min(j, i + kShortestRun - 1);
            if (runs_.empty() || runs_.back().listed_at < 0)
                runs_.push_back(
                    {static_cast<std::int64_t>(i), times[i], 0, 0, static_cast<std::int64_t>(listed_.size())});
            listed_.insert(listed_.end(), times.begin() + static_cast<long>(i), times.begin() + static_cast<long>(j));
            runs_.back().count += static_cast<std::int64_t>(j - i);
        }
        i = j;
    }
    runs_.shrink_to_fit();
    listed_.shrink_to_fit();
}

std::int64_t FrameTable::TimeOf(std::int64_t frame) const {
    if (runs_.empty()) return 0;
    frame = std::clamp<std::int64_t>(frame, 0, count_ - 1);
    auto it = std::upper_bound(runs_.begin(), runs_.end(), frame,
                               [](std::int64_t f, const Run& run) { return f < run.first_frame; });
    const Run& run = *(it - 1);
    return TimeIn(run, frame - run.first_frame);
}

std::int64_t FrameTable::LastAtOrBefore(std::int64_t time) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), time,
                               [](std::int64_t t, const Run& run) { return t < run.first_time; });
    if (it == runs_.begin()) return -1;
    const Run& run = *(it - 1);
    std::int64_t k = 0;
    if (run.listed_at >= 0) {
        auto begin = listed_.begin() + static_cast<long>(run.listed_at);
        k = (std::upper_bound(begin, begin + static_cast<long>(run.count), time) - begin) - 1;
    } else if (run.step > 0) {
        // With first_time 1000, step 40 and 10 frames, time 1100 gives 2; time 5000 gives 100,
        // held to 9, the run's last frame.
        k = std::min(run.count - 1, (time - run.first_time) / run.step);
    }
    return run.first_frame + k;
}

std::int64_t FrameTable::Nearest(std::int64_t time) const {
    if (runs_.empty()) return 0;
    std::int64_t before = LastAtOrBefore(time);
    if (before < 0) return 0;
    if (TimeOf(before) == time || before + 1 >= count_) return before;
    std::int64_t after = before + 1;
    // Halfway goes to the later frame: time 20 between 0 and 40 gives the one at 40.
    return (time - TimeOf(before) < TimeOf(after) - time) ? before : after;
}

std::int64_t FrameTable::Covering(std::int64_t time) const { return std::max<std::int64_t>(0, LastAtOrBefore(time)); }

std::int64_t FrameTable::PartAt(std::int64_t pos) const {
    auto it = std::upper_bound(joins_.parts.begin(), joins_.parts.end(), pos,
                               [](std::int64_t p, const Part& part) { return p < part.pos; });
    // The first part has no entry, so the count of entries that start at or before pos is the
    // part's number.
    return it - joins_.parts.begin();
}

std::int64_t FrameTable::OnLine(std::int64_t time, std::int64_t part) const {
    if (part <= 0 || joins_.parts.empty()) return time;
    // Part k has its shift at k - 1; a number past the last part takes the last one's shift.
    return time + joins_.parts[static_cast<size_t>(std::min<std::int64_t>(part, joins_.parts.size()) - 1)].shift;
}

std::int64_t FrameTable::KeyFrameAtOrBefore(std::int64_t time) const {
    // Key frames follow each other on the line as the parts do.
    auto it = std::upper_bound(joins_.key_frames.begin(), joins_.key_frames.end(), time,
                               [](std::int64_t t, const KeyFrame& key) { return t < key.time; });
    return it == joins_.key_frames.begin() ? -1 : (it - 1)->pos;
}

}  // namespace platform::media
