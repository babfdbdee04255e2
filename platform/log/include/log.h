// The platform's one log. Each module's reasons (a renderer that could not open, an X error, a
// seek retried) and the lines of the libraries it relays (FFmpeg's) go to stderr through this
// one place, a whole line at a time, under the module's tag ("pictorn window: ..."), so that
// no module and no damaged file can flood it. Errors only by default; PICTORN_LOG (or its
// older name PICTORN_MEDIA_LOG) = warning, info or debug shows more, debug every line as it
// came. A text that comes again within a while is written once, then once with its count,
// whoever wrote it and whatever came between; past a few lines a second the rest are counted.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace platform::log {

enum class Level { kError, kWarning, kInfo, kDebug };

// A longer text is cut to this many bytes.
constexpr size_t kLineLimit = 1024;

// Whether lines of `level` are written at all, for a caller that would build a costly text.
bool Shown(Level level);

// printf-style, as "pictorn <tag>: <text>"; a line ending is added when missing. Any thread.
void Write(const char* tag, Level level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void WriteV(const char* tag, Level level, const char* format, va_list args);

// A whole line that a library wrote under its own name ("ffmpeg: ..."), relayed by module
// `tag` (whose name its counts carry); the caller has checked Shown. Any thread.
void Relay(const char* tag, const std::string& line);

// What the user must read whatever the level (why the program cannot start, a message box
// with nowhere to show): one line as it is, never folded or cut. Any thread.
void Tell(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform::log
