// The media module's log: FFmpeg's own messages and the module's reasons (a renderer that
// could not open, a seek retried, a stream left out) go to stderr through one place, so a
// damaged file cannot flood it. Errors only by default; PICTORN_MEDIA_LOG=warning, info or
// debug shows more, debug every line as it came. A message that comes again within a while is
// written once, then once with its count, whichever context wrote it and whatever came between.
#pragma once

namespace platform::media {

enum class LogLevel { kError, kWarning, kInfo, kDebug };

// Routes libav*'s log through this one; idempotent, any thread. The graph calls it when it
// is made.
void InstallMediaLog();

// printf-style; a line ending is added when missing. Any thread.
void MediaLog(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform::media
