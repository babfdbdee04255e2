// The writer on a manual clock: what it writes of a script of lines, by table.
#include "log_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::log {
namespace {

using Clock = std::chrono::steady_clock;

// One step of a script: a module's line written `times` times, a line told, or the end.
struct Step {
    enum Kind { kWrite, kTell, kEnd } kind;
    // Counted from the start of the script, not from the step before; a kEnd step does not use it.
    double at_seconds;
    std::string tag;
    std::string line;
    // All the repeats happen at the same clock time, so they fall within one second and one fold
    // period.
    int times;
};
// Goes through TaggedLine because Write takes a whole line, with its tag and line ending already
// in place.
Step W(double at, const char* tag, const std::string& text, int times = 1) {
    return {Step::kWrite, at, tag, TaggedLine(tag, text), times};
}
// A relayed line carries "ffmpeg: " instead of a "pictorn" tag. The tag given beside it is
// "media", so its counts still come out as "pictorn media: ...".
Step Ffmpeg(double at, const std::string& line, int times = 1) {
    return {Step::kWrite, at, "media", "ffmpeg: " + line + "\n", times};
}
Step T(double at, const std::string& line) { return {Step::kTell, at, "", line + "\n", 1}; }
Step End() { return {Step::kEnd, 0, "", "", 1}; }

// What a writer at `level` writes of `script`, its clock moved to each step's time.
std::string Written(Level level, const std::vector<Step>& script) {
    // Far from the clock's epoch, as a steady clock is in a running process.
    const Clock::time_point start = Clock::time_point() + std::chrono::hours(100);
    // `now` and `out` are declared before the writer because its clock and sink hold references to
    // them. Assigning `now` is all it takes to move the writer's time, and both outlive the
    // writer.
    Clock::time_point now = start;
    std::string out;
    LogWriter writer(
        level, [&now] { return now; }, [&out](const std::string& text) { out += text; });
    for (const Step& step : script) {
        // Handled before the clock is set, so the counts are written at the time of the last step
        // and the 0 in End() never turns the clock back.
        if (step.kind == Step::kEnd) {
            writer.WriteCounts();
            continue;
        }
        // The cast turns fractional seconds into the clock's whole ticks. Times are absolute
        // offsets from `start`, so a script must list its steps in rising order for the clock to
        // run forward.
        now = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step.at_seconds));
        for (int i = 0; i < step.times; ++i) {
            if (step.kind == Step::kWrite) writer.Write(step.tag, step.line);
            else writer.Tell(step.line);
        }
    }
    return out;
}

// `count` different lines "<text> 0", "<text> 1"... of `tag` at one time.
std::vector<Step> Different(double at, const char* tag, const char* text, int count) {
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) steps.push_back(W(at, tag, std::string(text) + " " + std::to_string(i)));
    return steps;
}
// Joins two scripts in order without shifting any times: the second part keeps its own offsets
// from the start.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The expected output for Different, with `to` left out: 0 to 9 gives the nine lines "block 0" to
// "block 8".
std::string Lines(const char* tag, const char* text, int from, int to) {
    std::string lines;
    for (int i = from; i < to; ++i) lines += TaggedLine(tag, std::string(text) + " " + std::to_string(i));
    return lines;
}

struct Case {
    const char* name;
    Level level;
    std::vector<Step> script;
    std::string written;
};

// In the flood case nine media lines and one window line fill the ten of the first second, so two
// window and two media lines are cut. The line at 1.0 opens a new second and first brings out both
// counts, media before window as the map sorts by tag. Repeats, counts and told lines take no
// share of the ten: a hundred times "again" and nine blocks all fit.
TEST(LogWriter, FoldsRepeatsCountsThemAndCutsFloodsPerTag) {
    // For the text still coming after the while: "a" is shown at 0 and counted at 5. At 10 the
    // period is over, so that repeat is counted as well and "2 more times" is written in place of
    // the line. This starts a new period, in which the one at 11 is counted. The end then quotes
    // the text, because the line right above is by now a count and not "a" itself.
    const Case cases[] = {
        {"a repeat in a row is counted under its line when another follows",
         Level::kError,
         {W(0, "media", "seek failed", 500), W(0, "media", "stream left out")},
         "pictorn media: seek failed\n"
         "pictorn media: the line above came 499 more times\n"
         "pictorn media: stream left out\n"},
        {"the count goes under the tag of the line it counts",
         Level::kError,
         {W(0, "window", "X error BadWindow", 3), W(0, "media", "stream left out")},
         "pictorn window: X error BadWindow\n"
         "pictorn window: the line above came 2 more times\n"
         "pictorn media: stream left out\n"},
        {"the same text of two modules is two texts",
         Level::kError,
         {W(0, "window", "gone"), W(0, "kernel", "gone"), W(0, "window", "gone"), End()},
         "pictorn window: gone\n"
         "pictorn kernel: gone\n"
         "pictorn window: the line \"pictorn window: gone\" came 1 more times\n"},
        {"two texts taking turns are each written once and counted by the end",
         Level::kError,
         {W(0, "media", "a"), W(0, "media", "b"), W(1, "media", "a"), W(2, "media", "b"), W(3, "media", "a"), End()},
         "pictorn media: a\n"
         "pictorn media: b\n"
         "pictorn media: the line \"pictorn media: a\" came 2 more times\n"
         "pictorn media: the line \"pictorn media: b\" came 1 more times\n"},
        {"contexts taking turns fold by text, the line keeps the address it came with",
         Level::kError,
         {Ffmpeg(0, "[h264 @ 0x55d0c1a2b3c0] co located POCs unavailable"),
          Ffmpeg(0, "[h264 @ 0x55d0c1a2b400] co located POCs unavailable"), Ffmpeg(0, "[h264 @ 0x55d0c1a2b3c0] x")},
         "ffmpeg: [h264 @ 0x55d0c1a2b3c0] co located POCs unavailable\n"
         "pictorn media: the line above came 1 more times\n"
         "ffmpeg: [h264 @ 0x55d0c1a2b3c0] x\n"},
        {"a text that comes again after the while, uncounted, is written again",
         Level::kError,
         {W(0, "media", "a"), W(10, "media", "a"), End()},
         "pictorn media: a\n"
         "pictorn media: a\n"},
        {"a text still coming after the while: its count stands for it once more",
         Level::kError,
         {W(0, "media", "a"), W(5, "media", "a"), W(10, "media", "a"), W(11, "media", "a"), End()},
         "pictorn media: a\n"
         "pictorn media: the line above came 2 more times\n"
         "pictorn media: the line \"pictorn media: a\" came 1 more times\n"},
        {"past ten lines a second the rest are counted, by tag, when the next second's line comes", Level::kError,
         Different(0, "media", "block", 9) + Different(0.5, "window", "error", 3) + Different(0.9, "media", "late", 2) +
             std::vector<Step>{W(1.0, "kernel", "next second")},
         Lines("media", "block", 0, 9) + Lines("window", "error", 0, 1) +
             "pictorn media: 2 more lines left out\n"
             "pictorn window: 2 more lines left out\n"
             "pictorn kernel: next second\n"},
        {"what was cut is told by the end", Level::kError,
         Different(0, "media", "block", 25) + std::vector<Step>{End()},
         Lines("media", "block", 0, 10) + "pictorn media: 15 more lines left out\n"},
        {"a repeat does not use up the second's lines", Level::kError,
         std::vector<Step>{W(0, "media", "again", 100)} + Different(0, "media", "block", 9),
         "pictorn media: again\n"
         "pictorn media: the line above came 99 more times\n" +
             Lines("media", "block", 0, 9)},
        {"asked for info, a flood is folded but not cut", Level::kInfo,
         Different(0, "media", "block", 25) + std::vector<Step>{W(0, "media", "block 3"), End()},
         Lines("media", "block", 0, 25) + "pictorn media: the line \"pictorn media: block 3\" came 1 more times\n"},
        {"asked for debug, every line as it came and no count", Level::kDebug,
         std::vector<Step>{W(0, "media", "again", 3), T(0, "box: text")} + Different(0, "media", "block", 25) +
             std::vector<Step>{End()},
         "pictorn media: again\npictorn media: again\npictorn media: again\nbox: text\n" +
             Lines("media", "block", 0, 25)},
        {"a told line is neither folded nor cut, and the count above goes before it", Level::kError,
         std::vector<Step>{W(0, "media", "a", 3), T(0, "Error: no display"), T(0, "Error: no display")} +
             Different(0, "media", "block", 12) + std::vector<Step>{T(0, "Error: last"), W(0, "media", "a"), End()},
         "pictorn media: a\n"
         "pictorn media: the line above came 2 more times\n"
         "Error: no display\n"
         "Error: no display\n" +
             Lines("media", "block", 0, 9) +
             "Error: last\n"
             "pictorn media: the line \"pictorn media: a\" came 1 more times\n"
             "pictorn media: 3 more lines left out\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole output is compared, so a line too many, a missing count or a different order
        // fails the case.
        EXPECT_EQ(c.written, Written(c.level, c.script));
    }
}

// The writer keeps the texts of its last lines only; one that goes has its count written then.
TEST(LogWriter, ATextPushedOutOfTheFoldedOnesHasItsCountWrittenAsItGoes) {
    // "first" is repeated at 1.5, after "second" was shown, yet it is still the one to go first: a
    // repeat does not move a text to the newer end. "second" has no repeats, so its own departure
    // later writes nothing.
    std::vector<Step> script = {W(0, "media", "first"), W(1, "media", "second"), W(1.5, "media", "first", 4)};
    std::string written = TaggedLine("media", "first") + TaggedLine("media", "second");
    // With "first" and "second" already kept, numbers 2 to 32 add 31 texts and make 33, one more
    // than the 32 kept. So only the last of them, at 5.75 s, pushes "first" out.
    for (size_t i = 2; i <= LogWriter::kFoldedTexts; ++i) {
        const std::string text = "line " + std::to_string(i);
        script.push_back(W(2 + (i - 2) * 0.125, "media", text));  // 8 a second, none cut
        written += TaggedLine("media", text);
    }
    // Comes after the line that did the pushing, and quotes the text because other lines have been
    // written since.
    written += "pictorn media: the line \"pictorn media: first\" came 4 more times\n";
    script.push_back(W(6, "media", "first"));  // within the while, but forgotten: written again
    written += TaggedLine("media", "first");
    // Nothing is counted any more, so the end must add no text.
    script.push_back(End());
    EXPECT_EQ(written, Written(Level::kError, script));
}

// An address goes only where it stands as " @ 0x" and hex digits, of either case, closed by a
// bracket in the prefix, and each bracket of a chain loses its own. An address in the message
// stays, also where the line stops right after it with no bracket or line ending to find, and so
// does "0xzz", which is not hex.
TEST(LogWriter, TheTextThatFoldsIsTheLineWithoutTheAddressesOfItsPrefix) {
    struct Case {
        const char* line;
        const char* text;
    } cases[] = {
        {"ffmpeg: [h264 @ 0x55d0c1a2b3c0] error\n", "ffmpeg: [h264] error\n"},
        {"ffmpeg: [mpeg @ 0xabc] [h264 @ 0xDEF0] error\n", "ffmpeg: [mpeg] [h264] error\n"},
        {"pictorn media: a call @ 0x12 failed\n", "pictorn media: a call @ 0x12 failed\n"},
        {"pictorn media: read @ 0x12", "pictorn media: read @ 0x12"},
        {"pictorn media: [at @ 0xzz] x\n", "pictorn media: [at @ 0xzz] x\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, FoldedText(c.line)) << c.line;
}

TEST(LogWriter, AModuleLineIsItsTextUnderItsTagOnALineOfItsOwn) {
    EXPECT_EQ("pictorn window: X error\n", TaggedLine("window", "X error"));
    // A text that already ends its line gets no second line ending, so a module may pass either
    // form.
    EXPECT_EQ("pictorn kernel: iconv\n", TaggedLine("kernel", "iconv\n"));
}

}  // namespace
}  // namespace platform::log
