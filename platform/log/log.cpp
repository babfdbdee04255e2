// The process's one writer, on the steady clock and stderr.
#include "log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "log_level.h"
#include "log_writer.h"

namespace platform::log {
namespace {

void ToStderr(const std::string& text) {
    // The text goes out as data, not as a format, so a percent sign in a message is harmless.
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

LogWriter& Writer() {
    // Made on first use and never destroyed: it outlives every thread that may still log.
    static LogWriter* writer = [] {
        auto* made = new LogWriter(LevelOfEnvironment(), &std::chrono::steady_clock::now, &ToStderr);
        // Repeats still waiting for their count at exit would otherwise be lost. The handler runs
        // after this initializer has finished, so its call to Writer finds the writer made.
        std::atexit([] { Writer().WriteCounts(); });
        return made;
    }();
    return *writer;
}

std::string Formatted(const char* format, va_list args) {
    char text[kLineLimit];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

}  // namespace

// Relies on the enumerators' order, from kError up to kDebug: with kWarning shown, kError passes
// and kInfo does not.
bool Shown(Level level) { return level <= Writer().shown(); }

void WriteV(const char* tag, Level level, const char* format, va_list args) {
    // Checked before formatting, so a hidden line costs no more than this comparison.
    if (!Shown(level)) return;
    Writer().Write(tag, TaggedLine(tag, Formatted(format, args)));
}

void Write(const char* tag, Level level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteV(tag, level, format, args);
    va_end(args);
}

void Relay(const char* tag, const std::string& line) { Writer().Write(tag, line); }

void Tell(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = Formatted(format, args);
    va_end(args);
    if (line.empty() || line.back() != '\n') line += '\n';
    Writer().Tell(line);
}

}  // namespace platform::log
