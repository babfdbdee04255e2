// The seek landing by table: the moves each attempt tries in turn, the verdicts pictures give
// on a landing, and the ladder a late demuxer walks down to a fresh opening of the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

#include "engine/seek_landing.h"

namespace platform::media {
namespace {

using Way = SeekLanding::Way;

// Milliseconds as the video's time base: a second of backing off is 1000 ticks.
constexpr AVRational kMilliseconds = {1, 1000};

// Two files joined end to end: key frames of the first at bytes 100 and 5000, of the second
// (from byte 9000 on, its times moved 10 s on) at byte 9100.
FrameTable JoinedTable() {
    FrameTable table;
    std::vector<std::int64_t> times;
    // Pictures every 50 ms from 0 to 19950, so the joined cases' targets all lie within the table.
    for (int i = 0; i < 400; ++i) times.push_back(i * 50);
    table.Assign(times);
    FrameTable::Joins joins;
    joins.parts = {{9000, 10000}};
    // Each pair is a time, then a byte. The seek takes the last key frame at or before its time:
    // 6000 finds the one at 5000 (byte 5000), 12000 the one at 10000 (byte 9100).
    joins.key_frames = {{0, 100}, {5000, 5000}, {10000, 9100}};
    table.AssignJoins(joins);
    return table;
}

struct MovesCase {
    std::string name;
    int attempt;  // Further() calls after Begin()
    // Both in ticks of the aim's time base, here milliseconds; `first` is the time of the first
    // picture, below which no seek by time is tried.
    std::int64_t target, first;
    bool sound_first;
    bool joined;
    std::vector<SeekLanding::Move> moves;
};

// Turns a list of moves into one string, so that a single comparison covers ways, places, order
// and count, and a failure prints both lists. The way appears as its enum number: kPictureTime at
// 5000 becomes "2@5000 ".
std::string Describe(const std::vector<SeekLanding::Move>& moves) {
    std::string text;
    for (const SeekLanding::Move& move : moves)
        text += std::to_string(static_cast<int>(move.way)) + "@" + std::to_string(move.at) + " ";
    return text;
}

TEST(SeekLanding, EachAttemptTriesItsWayThenTheFirstPictureThenAFreshOpening) {
    // Attempts 0 to 3 back off 0, 1, 3 and 10 seconds, attempt 4 goes to the first picture and
    // attempt 5 opens the file afresh. Each list also holds the fallbacks below its own move, in
    // the order to try them. With target 2000, attempt 2 would aim at 2000 - 3000 = -1000, before
    // the first picture at 0, so the seek by time drops out. Only going below the first picture
    // does that: a target equal to it, 300 and 300, still seeks by time.
    const std::vector<MovesCase> cases = {
        {"the first seek goes by the target",
         0,
         5000,
         0,
         false,
         false,
         {{Way::kPictureTime, 5000}, {Way::kFirstPicture, 0}, {Way::kAfresh, 0}}},
        {"the first seek of a segment whose sound comes first goes by the sound",
         0,
         5000,
         0,
         true,
         false,
         {{Way::kSoundAtStart, 777}, {Way::kFirstPicture, 0}, {Way::kAfresh, 0}}},
        {"the second backs off a second, by the picture even where sound comes first",
         1,
         5000,
         0,
         true,
         false,
         {{Way::kPictureTime, 4000}, {Way::kFirstPicture, 0}, {Way::kAfresh, 0}}},
        {"the fourth backs off ten seconds",
         3,
         20000,
         0,
         false,
         false,
         {{Way::kPictureTime, 10000}, {Way::kFirstPicture, 0}, {Way::kAfresh, 0}}},
        {"a first seek at the first picture still seeks",
         0,
         300,
         300,
         false,
         false,
         {{Way::kPictureTime, 300}, {Way::kFirstPicture, 300}, {Way::kAfresh, 300}}},
        {"backing off to before the first picture goes to the first picture",
         2,
         2000,
         0,
         false,
         false,
         {{Way::kFirstPicture, 0}, {Way::kAfresh, 0}}},
        {"once the backing off is over, the first picture",
         4,
         20000,
         40,
         false,
         false,
         {{Way::kFirstPicture, 40}, {Way::kAfresh, 40}}},
        {"last, the file afresh", 5, 20000, 40, false, false, {{Way::kAfresh, 40}}},
        {"joined files seek a key frame by its byte",
         0,
         6000,
         0,
         false,
         true,
         {{Way::kKeyFrameByte, 5000}, {Way::kFileStart, 0}, {Way::kAfresh, 0}}},
        {"joined files seek by the byte even where sound comes first",
         0,
         12000,
         0,
         true,
         true,
         {{Way::kKeyFrameByte, 9100}, {Way::kFileStart, 0}, {Way::kAfresh, 0}}},
        {"joined files backing off past their first key frame go to byte 0",
         3,
         9000,
         0,
         false,
         true,
         {{Way::kFileStart, 0}, {Way::kAfresh, 0}}},
    };
    // The aims hold a pointer to this table, so it has to outlive the loop.
    const FrameTable joined = JoinedTable();
    for (const MovesCase& c : cases) {
        // A new landing for each case, so that no Further() calls carry over from the one before.
        SeekLanding landing;
        landing.Begin();
        for (int i = 0; i < c.attempt; ++i) landing.Further();
        SeekLanding::Aim aim;
        aim.target = c.target;
        aim.first = c.first;
        aim.time_base = kMilliseconds;
        aim.sound_first = c.sound_first;
        // Set in every case and equal to no other time in the table, so 777 in a result can only
        // come from a move that went by the sound.
        aim.sound_start = 777;
        // Null stands for a single file, sought by time; a table with joins switches the moves to
        // bytes.
        aim.frames = c.joined ? &joined : nullptr;
        EXPECT_EQ(Describe(c.moves), Describe(landing.Moves(aim))) << c.name;
    }
}

struct VerdictCase {
    std::string name;
    // Chooses the measure: true compares `index` with the segment's first frame, false compares
    // `stamp` with the target and its tolerance. Time 5040 is thus late for counted frame 126,
    // past 125, but landed by time, as 5000 + 40 is still allowed.
    bool numbered;
    LONGLONG index;
    std::int64_t stamp;
    SeekLanding::Verdict verdict;
};

TEST(SeekLanding, PicturesJudgeTheLandingByTheirNumberOrWithinAFrameOfTheTarget) {
    // Target 5000 ms, frame 40 ms, the segment from frame 125.
    const std::vector<VerdictCase> cases = {
        {"counted: the first frame itself", true, 125, AV_NOPTS_VALUE, SeekLanding::Verdict::kLanded},
        {"counted: a frame before it", true, 100, 4000, SeekLanding::Verdict::kLanded},
        {"counted: a frame after it", true, 126, 5040, SeekLanding::Verdict::kLate},
        {"by time: a picture before the target", false, 0, 4960, SeekLanding::Verdict::kLanded},
        {"by time: within a frame after it", false, 0, 5040, SeekLanding::Verdict::kLanded},
        {"by time: more than a frame after it", false, 0, 5041, SeekLanding::Verdict::kLate},
        {"by time: no time cannot tell", false, 0, AV_NOPTS_VALUE, SeekLanding::Verdict::kUntold},
    };
    for (const VerdictCase& c : cases) {
        SeekLanding landing;
        landing.Begin();
        SeekLanding::Aim aim;
        aim.target = 5000;
        aim.tolerance = 40;
        aim.time_base = kMilliseconds;
        // The moves themselves are not needed here, but the call is: Judge() is given no target,
        // so the target and tolerance it measures against come from this aim.
        landing.Moves(aim);
        // Reporting which move positioned the file is what opens the landing to judging.
        landing.Positioned(Way::kPictureTime);
        ASSERT_TRUE(landing.Judging()) << c.name;
        EXPECT_EQ(c.verdict, landing.Judge(c.index, c.stamp, 125, c.numbered)) << c.name;
        // Only a landing told ends the judging.
        EXPECT_EQ(c.verdict != SeekLanding::Verdict::kLanded, landing.Judging()) << c.name;
    }
}

TEST(SeekLanding, ALateDemuxerWalksDownToAFreshOpeningWhichIsNotJudged) {
    SeekLanding landing;
    SeekLanding::Aim aim;
    aim.target = 20000;
    aim.time_base = kMilliseconds;
    landing.Begin();
    std::vector<std::string> walked;
    // The bound only keeps a ladder that never ended from hanging the test; the walk is expected
    // to break off at its sixth seek.
    for (int seek = 0; seek < 10; ++seek) {
        const std::vector<SeekLanding::Move> moves = landing.Moves(aim);
        // Takes the first move as the one that worked, so every step down comes from Further() and
        // not from a fallback within an attempt.
        landing.Positioned(moves.front().way);
        walked.push_back(std::to_string(static_cast<int>(moves.front().way)) + "@" + std::to_string(moves.front().at));
        // Time 99999 lies far past the target, so every judged landing is late. After the fresh
        // opening the verdict is no longer kLate, which ends the loop.
        if (landing.Judge(0, 99999, 0, false) != SeekLanding::Verdict::kLate) break;
        landing.Further();
    }
    // Ways 2, 3 and 5 are kPictureTime, kFirstPicture and kAfresh; the times by picture are 20000
    // less 0, 1, 3 and 10 seconds.
    const std::vector<std::string> expected = {
        "2@20000", "2@19000", "2@17000", "2@10000", "3@0", "5@0",
    };
    EXPECT_EQ(expected, walked);
    EXPECT_TRUE(landing.FromTheStart());
    EXPECT_FALSE(landing.Judging());
    // Nothing lies below a fresh opening, so the caller must take this landing as it is.
    EXPECT_FALSE(landing.CanGoFurther());
}

TEST(SeekLanding, AFailedMoveThatFallsToTheFirstPictureSkipsTheRestOfTheBackingOff) {
    SeekLanding landing;
    SeekLanding::Aim aim;
    aim.target = 20000;
    aim.time_base = kMilliseconds;
    landing.Begin();
    landing.Moves(aim);
    // The seek by time failed; the one to the first picture positioned the file.
    landing.Positioned(Way::kFirstPicture);
    // A landing reached by a fallback is judged like any other, and can still turn out late.
    EXPECT_TRUE(landing.Judging());
    EXPECT_TRUE(landing.CanGoFurther());
    landing.Further();
    const std::vector<SeekLanding::Move> moves = landing.Moves(aim);
    // Had Further() merely counted on to attempt 1, there would be three moves here, starting with
    // a seek to 19000. Going back only a second is pointless once the first picture itself was too
    // late.
    ASSERT_EQ(1u, moves.size());
    EXPECT_EQ(Way::kAfresh, moves.front().way);
    // Every move failed: nothing is judged on a file that did not move.
    landing.Positioned(Way::kAfresh);
    EXPECT_FALSE(landing.Judging());
}

TEST(SeekLanding, SoundWaitsWhileTheLandingIsJudgedAndAnotherSeekDropsIt) {
    SeekLanding landing;
    SeekLanding::Aim aim;
    aim.time_base = kMilliseconds;
    landing.Begin();
    landing.Moves(aim);
    landing.Positioned(Way::kPictureTime);
    for (int i = 0; i < 3; ++i) {
        PacketPtr packet(av_packet_alloc());
        // The time serves only as a label, to tell which landing a packet was read after.
        packet->pts = i;
        landing.HoldSound(std::move(packet));
    }
    // A late landing: what it read is of no use.
    landing.Further();
    landing.Moves(aim);
    landing.Positioned(Way::kPictureTime);
    // Asked before any new sound is held, so packets 0 to 2 must have been dropped by the new seek
    // itself.
    EXPECT_TRUE(landing.ReleaseSound().empty());
    for (int i = 10; i < 13; ++i) {
        PacketPtr packet(av_packet_alloc());
        packet->pts = i;
        landing.HoldSound(std::move(packet));
    }
    // Ownership of the packets passes to the caller, in the order they were held.
    std::deque<PacketPtr> released = landing.ReleaseSound();
    ASSERT_EQ(3u, released.size());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(10 + i, released[static_cast<size_t>(i)]->pts);
    // Releasing also empties the store, so no packet can be handed on twice.
    EXPECT_TRUE(landing.ReleaseSound().empty());
}

}  // namespace
}  // namespace platform::media
