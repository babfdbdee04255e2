// The presentation time of every video frame of a file, in presentation order: frame numbers
// both ways without ever multiplying a duration by a rate. Kept as runs of evenly spaced
// times, so a constant-rate film of three hours costs a few bytes; irregular stretches keep
// their times as they are, at 8 bytes a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::media {

class FrameTable {
public:
    // Files joined end to end whose times start again: from byte `pos` on, a part's own
    // times are moved by `shift` onto the table's one line of times, so that its frames
    // follow those before it whatever their timestamps say.
    struct Part {
        std::int64_t pos;
        std::int64_t shift;
    };
    // A key frame of a joined file, by its time on the table's line and its byte.
    struct KeyFrame {
        std::int64_t time;
        std::int64_t pos;
    };
    struct Joins {
        std::vector<Part> parts;           // from the second part on, by their bytes; none for one file
        std::vector<KeyFrame> key_frames;  // in the file's order; only where there are parts
    };

    // `times` in the stream's time base, in any order (decode order from a scan).
    void Assign(std::vector<std::int64_t> times);
    bool Empty() const { return count_ == 0; }
    std::int64_t Count() const { return count_; }
    std::int64_t TimeOf(std::int64_t frame) const;
    // The frame nearest to a decoded frame's timestamp.
    std::int64_t Nearest(std::int64_t time) const;
    // The frame shown at `time`: the last one that starts at or before it (0 before the first).
    std::int64_t Covering(std::int64_t time) const;
    void AssignJoins(Joins joins) { joins_ = std::move(joins); }
    bool Joined() const { return !joins_.parts.empty(); }
    // The part that the byte `pos` lies in: 0 the first, k the one from parts[k - 1] on.
    std::int64_t PartAt(std::int64_t pos) const;
    // A time of part `part` on the table's line of times.
    std::int64_t OnLine(std::int64_t time, std::int64_t part) const;
    // The byte of the last key frame that starts at or before `time` on the line; -1 when none.
    std::int64_t KeyFrameAtOrBefore(std::int64_t time) const;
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
    Joins joins_;
};

}  // namespace platform::media
