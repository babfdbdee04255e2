#include "media_log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Lines go out whole, one writer at a time; the last one is held back while it repeats,
// and past a few lines a second the rest are only counted (a damaged file gives a decoder
// error for every picture, each naming another block).
class LogWriter {
public:
    void Write(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (line == last_) {
            ++repeats_;
            return;
        }
        FlushRepeatsLocked();
        last_ = line;
        auto now = std::chrono::steady_clock::now();
        if (now - window_start_ >= std::chrono::seconds(1)) {
            if (left_out_ > 0) std::fprintf(stderr, "pictorn media: %ld more lines left out\n", left_out_);
            window_start_ = now;
            in_window_ = 0;
            left_out_ = 0;
        }
        // Asked for everything, the reader gets everything.
        if (++in_window_ > kLinesPerSecond && ShownLevel() < LogLevel::kInfo) {
            ++left_out_;
            return;
        }
        std::fputs(line.c_str(), stderr);
    }

private:
    static constexpr int kLinesPerSecond = 10;

    void FlushRepeatsLocked() {
        if (repeats_ > 0) std::fprintf(stderr, "pictorn media: the line above came %ld more times\n", repeats_);
        repeats_ = 0;
    }

    std::mutex mutex_;
    std::string last_;
    long repeats_ = 0;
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
