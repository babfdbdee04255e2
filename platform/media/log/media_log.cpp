#include "log/media_log.h"

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

namespace platform::media {

namespace {

constexpr char kLevelVariable[] = "PICTORN_MEDIA_LOG";
constexpr size_t kLineLimit = 1024;

struct LevelName {
    const char* name;
    LogLevel level;
};
constexpr LevelName kLevelNames[] = {
    {"error", LogLevel::kError}, {"warning", LogLevel::kWarning}, {"info", LogLevel::kInfo}, {"debug", LogLevel::kDebug}};

LogLevel ShownLevel() {
    static const LogLevel level = [] {
        const char* asked = std::getenv(kLevelVariable);
        if (asked)
            for (const LevelName& entry : kLevelNames)
                if (std::strcmp(asked, entry.name) == 0) return entry.level;
        return LogLevel::kError;
    }();
    return level;
}

class LogWriter;
LogWriter& Writer();

// The text of a line without the addresses in FFmpeg's prefix ("[h264 @ 0x55d0c1a2b3c0] "):
// two decoder contexts of one stream write the same message under different addresses.
std::string TextOf(const std::string& line) {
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

// Lines go out whole, one writer at a time. A text shown is not shown again for a while:
// its repeats are counted, whichever context wrote them and whatever came between (two
// contexts taking turns, two messages alternating), and the count is written when another
// line follows it, when the text comes again after the while, and at the end. Past a few
// lines a second the rest are only counted (a damaged file gives a decoder error for every
// picture, each naming another block).
class LogWriter {
public:
    LogWriter() { std::atexit([] { Writer().WriteCounts(); }); }

    void Write(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Asked for everything, the reader gets everything, each line as it came.
        if (ShownLevel() == LogLevel::kDebug) {
            std::fputs(line.c_str(), stderr);
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        std::string text = TextOf(line);
        auto folded = FindLocked(text);
        if (folded != folded_.end()) {
            if (now - folded->shown_at < kFoldPeriod) {
                ++folded->repeats;
                return;
            }
            if (folded->repeats > 0) {
                // Still coming: the count stands for the line once more, for another while.
                ++folded->repeats;
                WriteCountLocked(&*folded);
                folded->shown_at = now;
                return;
            }
            folded_.erase(folded);
        }
        if (!last_shown_.empty()) {
            auto above = FindLocked(last_shown_);
            if (above != folded_.end()) WriteCountLocked(&*above);
        }
        if (now - window_start_ >= std::chrono::seconds(1)) {
            if (left_out_ > 0) std::fprintf(stderr, "pictorn media: %ld more lines left out\n", left_out_);
            window_start_ = now;
            in_window_ = 0;
            left_out_ = 0;
        }
        if (++in_window_ > kLinesPerSecond && ShownLevel() < LogLevel::kInfo) {
            ++left_out_;
            return;
        }
        std::fputs(line.c_str(), stderr);
        if (folded_.size() >= kFoldedTexts) {
            WriteCountLocked(&folded_.front());
            folded_.pop_front();
        }
        folded_.push_back({text, now, 0});
        last_shown_ = std::move(text);
    }

    // What is counted and not written yet, as the process ends.
    void WriteCounts() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Folded& folded : folded_) WriteCountLocked(&folded);
        if (left_out_ > 0) std::fprintf(stderr, "pictorn media: %ld more lines left out\n", left_out_);
        left_out_ = 0;
        std::fflush(stderr);
    }

private:
    static constexpr int kLinesPerSecond = 10;
    static constexpr auto kFoldPeriod = std::chrono::seconds(10);
    static constexpr size_t kFoldedTexts = 32;

    struct Folded {
        std::string text;
        std::chrono::steady_clock::time_point shown_at;
        long repeats;
    };

    std::deque<Folded>::iterator FindLocked(const std::string& text) {
        for (auto it = folded_.begin(); it != folded_.end(); ++it)
            if (it->text == text) return it;
        return folded_.end();
    }

    void WriteCountLocked(Folded* folded) {
        if (folded->repeats == 0) return;
        if (folded->text == last_shown_) {
            std::fprintf(stderr, "pictorn media: the line above came %ld more times\n", folded->repeats);
        } else {
            std::string named = folded->text;
            if (!named.empty() && named.back() == '\n') named.pop_back();
            std::fprintf(stderr, "pictorn media: the line \"%s\" came %ld more times\n", named.c_str(),
                         folded->repeats);
        }
        folded->repeats = 0;
        last_shown_.clear();  // whatever comes next, it is not under the line counted
    }

    std::mutex mutex_;
    std::deque<Folded> folded_;  // oldest first
    std::string last_shown_;     // the text of the line right above, when it is one of folded_
    std::chrono::steady_clock::time_point window_start_;
    int in_window_ = 0;
    long left_out_ = 0;
};

LogWriter& Writer() {
    static LogWriter* writer = new LogWriter;  // outlives every thread that may still log
    return *writer;
}

LogLevel FromAv(int level) {
    if (level <= AV_LOG_ERROR) return LogLevel::kError;
    if (level <= AV_LOG_WARNING) return LogLevel::kWarning;
    if (level <= AV_LOG_INFO) return LogLevel::kInfo;
    return LogLevel::kDebug;
}

// Pieces of one line that FFmpeg writes in several calls, per thread.
thread_local std::string t_partial_line;

void FromFfmpeg(void* object, int level, const char* format, va_list args) {
    if (level > AV_LOG_DEBUG || FromAv(level) > ShownLevel()) return;
    char piece[kLineLimit];
    static thread_local int t_print_prefix = 1;
    av_log_format_line(object, level, format, args, piece, sizeof piece, &t_print_prefix);
    t_partial_line += piece;
    if (t_partial_line.empty() || t_partial_line.back() != '\n') {
        if (t_partial_line.size() < kLineLimit) return;
        t_partial_line += '\n';
    }
    Writer().Write("ffmpeg: " + t_partial_line);
    t_partial_line.clear();
}

}  // namespace

void InstallMediaLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&FromFfmpeg); });
}

void MediaLog(LogLevel level, const char* format, ...) {
    if (level > ShownLevel()) return;
    char text[kLineLimit];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line = std::string("pictorn media: ") + text;
    if (line.back() != '\n') line += '\n';
    Writer().Write(line);
}

}  // namespace platform::media
