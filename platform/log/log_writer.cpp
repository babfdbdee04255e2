/*
 * Passes log lines to a sink while holding back repeats and floods. Write compares a line,
 * stripped of addresses, with the texts remembered in folded_: a repeat is counted, a new text is
 * shown if the current second still has room, and the rest are tallied by tag in left_out_. The
 * counts come out later, ahead of another line or from WriteCounts. One mutex guards all this
 * state and is held while the sink runs, so the sink must not log through the same writer.
 */
#include "log_writer.h"

#include <cctype>
#include <utility>

namespace platform::log {

std::string TaggedLine(std::string_view tag, std::string_view text) {
    std::string line = "pictorn ";
    line.append(tag).append(": ").append(text);
    if (line.back() != '\n') line += '\n';
    return line;
}

// Drops an address that ends a bracketed name, so that "[h264 @ 0x55d0] error" and the same line
// from another instance fold together as "[h264] error". An address not followed by "]" is kept.
std::string FoldedText(const std::string& line) {
    static constexpr char kAddress[] = " @ 0x";
    std::string text;
    size_t from = 0;
    for (size_t at; (at = line.find(kAddress, from)) != std::string::npos;) {
        size_t end = at + sizeof kAddress - 1;
        while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end]))) ++end;
        if (end >= line.size() || line[end] != ']') {
            text.append(line, from, end - from);
        } else {
            text.append(line, from, at - from);
        }
        from = end;
    }
    text.append(line, from, std::string::npos);
    return text;
}

LogWriter::LogWriter(Level shown, LogClock clock, LogSink sink)
    : shown_(shown), clock_(std::move(clock)), sink_(std::move(sink)) {}

void LogWriter::Write(std::string_view tag, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Asked for everything, the reader gets everything, each line as it came.
    if (shown_ == Level::kDebug) {
        sink_(line);
        return;
    }
    const auto now = clock_();
    std::string text = FoldedText(line);
    auto folded = FindLocked(text);
    if (folded != folded_.end()) {
        if (now - folded->shown_at < kFoldPeriod) {
            ++folded->repeats;
            return;
        }
        // Repeats were counted and the period is over. With 4 counted, this one makes it "came 5
        // more times", and a new period starts without showing the line itself.
        if (folded->repeats > 0) {
            // Still coming: the count stands for the line once more, for another while.
            ++folded->repeats;
            WriteCountLocked(&*folded);
            folded->shown_at = now;
            return;
        }
        // No repeat came during the period, so the line is treated as new and shown in full again.
        folded_.erase(folded);
    }
    // Must come before anything else is written, while "the line above" still points at the right
    // line.
    WriteCountAboveLocked();
    if (now - window_start_ >= std::chrono::seconds(1)) {
        WriteLeftOutLocked();
        window_start_ = now;
        in_window_ = 0;
    }
    // Folded repeats returned earlier and use up none of the second's allowance. At kInfo nothing
    // is left out.
    if (++in_window_ > kLinesPerSecond && shown_ < Level::kInfo) {
        auto cut = left_out_.find(tag);
        if (cut == left_out_.end()) cut = left_out_.emplace(std::string(tag), 0).first;
        ++cut->second;
        return;
    }
    sink_(line);
    if (folded_.size() >= kFoldedTexts) {
        // The oldest text makes room; its count is written first, as it would be lost with the
        // entry.
        WriteCountLocked(&folded_.front());
        folded_.pop_front();
    }
    folded_.push_back({std::string(tag), text, now, 0});
    last_shown_ = std::move(text);
}

void LogWriter::Tell(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteCountAboveLocked();
    sink_(line);
    // The line told is not in folded_, so later counts have to quote their text.
    last_shown_.clear();
}

void LogWriter::WriteCounts() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Folded& folded : folded_) WriteCountLocked(&folded);
    WriteLeftOutLocked();
}

std::deque<LogWriter::Folded>::iterator LogWriter::FindLocked(const std::string& text) {
    for (auto it = folded_.begin(); it != folded_.end(); ++it)
        if (it->text == text) return it;
    return folded_.end();
}

void LogWriter::WriteCountLocked(Folded* folded) {
    // Nothing to report; since the count is reset below, calling this twice writes it once.
    if (folded->repeats == 0) return;
    const std::string times = " came " + std::to_string(folded->repeats) + " more times";
    if (folded->text == last_shown_) {
        sink_(TaggedLine(folded->tag, "the line above" + times));
    } else {
        std::string named = folded->text;
        if (!named.empty() && named.back() == '\n') named.pop_back();
        sink_(TaggedLine(folded->tag, "the line \"" + named + "\"" + times));
    }
    folded->repeats = 0;
    last_shown_.clear();  // whatever comes next, it is not under the line counted
}

void LogWriter::WriteCountAboveLocked() {
    if (last_shown_.empty()) return;
    auto above = FindLocked(last_shown_);
    if (above != folded_.end()) WriteCountLocked(&*above);
}

void LogWriter::WriteLeftOutLocked() {
    for (const auto& [tag, lines] : left_out_) sink_(TaggedLine(tag, std::to_string(lines) + " more lines left out"));
    left_out_.clear();
}

}  // namespace platform::log
