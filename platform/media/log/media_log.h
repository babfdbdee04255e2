// The media module's log, on the platform's (log.h) under the tag "media": FFmpeg's own
// messages and the module's reasons (a renderer that could not open, a seek retried, a stream
// left out) go to stderr through that one place, so a damaged file cannot flood it.
#pragma once

#include "log.h"

namespace platform::media {

using LogLevel = platform::log::Level;

// Routes libav*'s log through this one; idempotent, any thread. The graph calls it when it
// is made.
void InstallMediaLog();

// printf-style; a line ending is added when missing. Any thread.
void MediaLog(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform::media
