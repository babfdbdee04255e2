// Where a seek puts the file for a segment, and whether it landed early enough. A demuxer
// may land after the target (MPEG-PS lands a whole GOP late by timestamp), so the first
// picture decoded after a seek is judged: a late one sends the next seek further back, then
// to the first picture, last to a fresh opening of the file, which is not judged. The sound
// read before the landing is known waits here, so that none of a late landing is heard.
// Source thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "engine/engine_context.h"
#include "file/frame_table.h"

namespace platform::media {

class SeekLanding {
public:
    // How the file is positioned.
    enum class Way {
        kSoundAtStart,  // the sound's stream, back from the segment's start (sound comes first)
        kKeyFrameByte,  // files joined end to end: a key frame, by its byte
        kPictureTime,   // the video's stream, back from a timestamp
        kFirstPicture,  // the first picture's timestamp
        kFileStart,     // byte 0 (files joined end to end repeat their times)
        kAfresh,        // the file opened again, read from its very start
    };
    // What the seek of one segment aims at, in the video's time base.
    struct Aim {
        std::int64_t target = 0;     // the segment's first picture
        std::int64_t first = 0;      // the stream's first picture
        std::int64_t tolerance = 1;  // how far after the target a first picture may start
        AVRational time_base = {1, 1};
        // The segment's sound starts before its first picture, and where, in the sound's
        // time base: a seek by the picture would skip it.
        bool sound_first = false;
        std::int64_t sound_start = 0;
        const FrameTable* frames = nullptr;  // where the frames are counted
    };
    struct Move {
        Way way;
        std::int64_t at;  // the timestamp or byte the way seeks to
    };
    // How a picture decoded after the seek judges its landing.
    enum class Verdict {
        kLanded,  // at or before the target (or no attempt is left): play on
        kUntold,  // a picture without a time cannot tell: look at the next
        kLate,    // after the target: seek again, further back
    };

    // A segment begins: its seek is the first attempt.
    void Begin() { attempt_ = 0; }
    // The moves for the attempt now, each tried when the one before it failed; the last is
    // always kAfresh.
    std::vector<Move> Moves(const Aim& aim);
    // The file was positioned by `way` (or, when every move failed, was not): the landing is
    // judged from here on, unless it was read afresh.
    void Positioned(Way way);
    // A seek that positions only the sound: nothing to judge.
    void Unjudged();
    // After a late landing: the next attempt.
    void Further() { ++attempt_; }

    bool Judging() const { return judging_; }
    // A picture's verdict on the landing, by its number where the frames are `numbered`,
    // else by its timestamp (AV_NOPTS_VALUE: none). Any verdict but kLate and kUntold ends
    // the judging.
    Verdict Judge(LONGLONG index, std::int64_t stamp, LONGLONG start_frame, bool numbered);
    // The stream ended before any picture could judge: a further attempt remains.
    bool CanGoFurther() const;
    // The attempt now: 0 the first seek; FromTheStart once the backing off is over.
    int Attempt() const { return attempt_; }
    bool FromTheStart() const;

    // Sound read while the landing is judged, and handed on once it landed.
    void HoldSound(PacketPtr packet) { held_sound_.push_back(std::move(packet)); }
    std::deque<PacketPtr> ReleaseSound();

private:
    int attempt_ = 0;
    bool judging_ = false;
    std::int64_t target_ = 0;
    std::int64_t tolerance_ = 1;
    std::deque<PacketPtr> held_sound_;
};

}  // namespace platform::media
