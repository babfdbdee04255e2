// Inside the log: the writer behind the face, which folds repeats and cuts floods. It reads
// the time from a clock and writes to a sink that its owner gives, so that its tests run on a
// manual clock and read what it wrote.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "log.h"

namespace platform::log {

using LogClock = std::function<std::chrono::steady_clock::time_point()>;
using LogSink = std::function<void(const std::string& text)>;

// A module's line: "pictorn <tag>: <text>", ending in a line ending.
std::string TaggedLine(std::string_view tag, std::string_view text);

// The text by which a line folds: the line without the addresses in FFmpeg's prefix
// ("[h264 @ 0x55d0c1a2b3c0] "), as two decoder contexts of one stream write the same message
// under different addresses.
std::string FoldedText(const std::string& line);

// Lines go out whole, one writer at a time. A text shown is not shown again for a while: its
// repeats are counted, whichever context wrote them and whatever came between (two contexts
// taking turns, two messages alternating), and the count is written when another line
// follows it, when the text comes again after the while, and at the end. Past a few lines a
// second the rest are only counted, per module (a damaged file gives a decoder error for
// every picture, each naming another block). At kDebug every line goes out as it came.
class LogWriter {
public:
    static constexpr int kLinesPerSecond = 10;
    static constexpr std::chrono::seconds kFoldPeriod{10};
    static constexpr size_t kFoldedTexts = 32;

    LogWriter(Level shown, LogClock clock, LogSink sink);

    Level shown() const { return shown_; }
    // A whole line (ending in a line ending) of module `tag`, whose name its counts carry.
    void Write(std::string_view tag, const std::string& line);
    // A line for the user, as it is: neither folded nor cut, and no count is left under it.
    void Tell(const std::string& line);
    // What is counted and not written yet, as the process ends.
    void WriteCounts();

private:
    struct Folded {
        std::string tag;
        std::string text;
        std::chrono::steady_clock::time_point shown_at;
        long repeats;
    };

    std::deque<Folded>::iterator FindLocked(const std::string& text);
    void WriteCountLocked(Folded* folded);
    void WriteCountAboveLocked();
    void WriteLeftOutLocked();

    const Level shown_;
    const LogClock clock_;
    const LogSink sink_;

    std::mutex mutex_;
    // Under mutex_:
    std::deque<Folded> folded_;  // oldest first
    std::string last_shown_;     // the text of the line right above, when it is one of folded_
    std::chrono::steady_clock::time_point window_start_;
    int in_window_ = 0;
    std::map<std::string, long, std::less<>> left_out_;  // lines cut in this second, by tag
};

}  // namespace platform::log
