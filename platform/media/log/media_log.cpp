/*
 * Passes FFmpeg's log messages and the module's own to the platform log under one tag. FFmpeg's
 * arrive through a callback that gathers pieces into whole lines, per thread, before relaying
 * them.
 */
#include "log/media_log.h"

#include <cstdarg>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

namespace platform::media {

namespace {

constexpr char kLogTag[] = "media";

// FFmpeg's level numbers grow as severity falls, so AV_LOG_FATAL (8) lands in kError and
// AV_LOG_VERBOSE (40) in kDebug.
LogLevel FromAv(int level) {
    if (level <= AV_LOG_ERROR) return LogLevel::kError;
    if (level <= AV_LOG_WARNING) return LogLevel::kWarning;
    if (level <= AV_LOG_INFO) return LogLevel::kInfo;
    return LogLevel::kDebug;
}

// Pieces of one line that FFmpeg writes in several calls, per thread.
thread_local std::string t_partial_line;

void FromFfmpeg(void* object, int level, const char* format, va_list args) {
    if (level > AV_LOG_DEBUG || !platform::log::Shown(FromAv(level))) return;
    char piece[platform::log::kLineLimit];
    static thread_local int t_print_prefix = 1;
    av_log_format_line(object, level, format, args, piece, sizeof piece, &t_print_prefix);
    t_partial_line += piece;
    if (t_partial_line.empty() || t_partial_line.back() != '\n') {
        // An unfinished line waits for its next piece, but one that reaches kLineLimit is ended
        // here, so it cannot grow without bound.
        if (t_partial_line.size() < platform::log::kLineLimit) return;
        t_partial_line += '\n';
    }
    platform::log::Relay(kLogTag, "ffmpeg: " + t_partial_line);
    t_partial_line.clear();
}

}  // namespace

void InstallMediaLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&FromFfmpeg); });
}

void MediaLog(LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    platform::log::WriteV(kLogTag, level, format, args);
    va_end(args);
}

}  // namespace platform::media
