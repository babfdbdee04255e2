#include "engine/seek_landing.h"

#include <algorithm>

#include "file/media_time.h"

namespace platform::media {

namespace {

// Seeks that land late back off by these many seconds; after the last, from the start.
constexpr int kBackoffSeconds[] = {0, 1, 3, 10};
constexpr int kBackoffAttempts = sizeof(kBackoffSeconds) / sizeof(kBackoffSeconds[0]);
// Then from the start: to the first frame's timestamp (exact where the file has an index),
// and last by opening the file afresh (MPEG-PS lands late by timestamp even there, and some
// files' indexes are wrong).
constexpr int kFirstFrameAttempt = kBackoffAttempts;
constexpr int kSeekAttempts = kBackoffAttempts + 2;
constexpr int kAfreshAttempt = kSeekAttempts - 1;

}  // namespace

std::vector<SeekLanding::Move> SeekLanding::Moves(const Aim& aim) {
    target_ = aim.target;
    tolerance_ = aim.tolerance;
    const bool joined = aim.frames && aim.frames->Joined();
    std::vector<Move> moves;
    if (attempt_ < kBackoffAttempts) {
        const std::int64_t back = TicksFromUnits(kBackoffSeconds[attempt_] * kUnitsPerSecond, aim.time_base);
        const std::int64_t at = aim.target - back;
        // Joined files repeat their times: a key frame found by its byte instead.
        const std::int64_t key_pos = joined ? aim.frames->KeyFrameAtOrBefore(at) : -1;
        if (attempt_ == 0 && aim.sound_first && !joined) {
            moves.push_back({Way::kSoundAtStart, aim.sound_start});
        } else if (key_pos >= 0) {
            moves.push_back({Way::kKeyFrameByte, key_pos});
        } else if (!joined && (attempt_ == 0 || at > aim.first)) {
            moves.push_back({Way::kPictureTime, at});
        }
    }
    if (attempt_ <= kFirstFrameAttempt)
        moves.push_back(joined ? Move{Way::kFileStart, 0} : Move{Way::kFirstPicture, aim.first});
    moves.push_back({Way::kAfresh, aim.first});
    return moves;
}

void SeekLanding::Positioned(Way way) {
    held_sound_.clear();
    if (way == Way::kFirstPicture || way == Way::kFileStart) attempt_ = std::max(attempt_, kFirstFrameAttempt);
    if (way == Way::kAfresh) attempt_ = kAfreshAttempt;
    judging_ = attempt_ < kAfreshAttempt;
}

void SeekLanding::Unjudged() {
    held_sound_.clear();
    judging_ = false;
}

SeekLanding::Verdict SeekLanding::Judge(LONGLONG index, std::int64_t stamp, LONGLONG start_frame, bool numbered) {
    if (!numbered && stamp == AV_NOPTS_VALUE) return Verdict::kUntold;
    const bool late = numbered ? index > start_frame : stamp > target_ + tolerance_;
    if (late && attempt_ + 1 < kSeekAttempts) return Verdict::kLate;
    judging_ = false;
    return Verdict::kLanded;
}

bool SeekLanding::CanGoFurther() const { return judging_ && attempt_ + 1 < kSeekAttempts; }

bool SeekLanding::FromTheStart() const { return attempt_ >= kBackoffAttempts; }

std::deque<PacketPtr> SeekLanding::ReleaseSound() {
    std::deque<PacketPtr> sound;
    sound.swap(held_sound_);
    return sound;
}

}  // namespace platform::media
