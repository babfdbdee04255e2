// The media log in a child process each, as a program would start with its environment:
// what reaches stderr at each level, repeats folded, floods cut.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "media_log.h"

namespace platform::media {
namespace {

// Runs `body` in a child with PICTORN_MEDIA_LOG set to `level` (unset when null) and
// returns what it wrote to stderr.
std::string StderrOf(const char* level, const std::function<void()>& body) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], STDERR_FILENO);
        // The child has its own copy of the environment, so a level set here reaches neither the
        // test program nor the next case. It is set before InstallMediaLog, as at a program's
        // start.
        if (level) setenv("PICTORN_MEDIA_LOG", level, 1);
        else unsetenv("PICTORN_MEDIA_LOG");
        InstallMediaLog();
        body();
        std::fflush(stderr);
        // Leaves without running the exit handlers and static destructors copied from the test
        // program; _exit does not flush stdio either, hence the fflush before it.
        _exit(0);
    }
    // While the parent kept its own write end open, read() would never report the end and the loop
    // below would hang.
    close(pipe_fds[1]);
    std::string out;
    char buffer[4096];
    // Drained before waitpid: a child with more to say than the pipe holds blocks until someone
    // reads, and waiting for it first would deadlock.
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

// Goes on one character after each match's start, so overlapping matches count too: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// One line for each level, by both ways into the log: FFmpeg's av_log and the program's own
// MediaLog.
void FourLevels() {
    av_log(nullptr, AV_LOG_ERROR, "decoder broke\n");
    av_log(nullptr, AV_LOG_WARNING, "odd header\n");
    MediaLog(LogLevel::kInfo, "seek retried");
    av_log(nullptr, AV_LOG_DEBUG, "packet read\n");
}

TEST(MediaLog, ShowsErrorsByDefaultAndMoreWhenAsked) {
    // Each level shows its own lines and those of the graver ones; an unknown word acts like no
    // setting at all.
    struct Case {
        const char* level;
        bool error, warning, info, debug;
    } cases[] = {
        {nullptr, true, false, false, false},
        {"nonsense", true, false, false, false},
        {"warning", true, true, false, false},
        {"info", true, true, true, false},
        {"debug", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level ? c.level : "unset");
        std::string out = StderrOf(c.level, FourLevels);
        EXPECT_EQ(c.error, Count(out, "ffmpeg: decoder broke\n") == 1) << out;
        EXPECT_EQ(c.warning, Count(out, "ffmpeg: odd header\n") == 1) << out;
        // MediaLog was given no newline, yet the line must end in one; the prefix tells its lines
        // from FFmpeg's.
        EXPECT_EQ(c.info, Count(out, "pictorn media: seek retried\n") == 1) << out;
        EXPECT_EQ(c.debug, Count(out, "ffmpeg: packet read\n") == 1) << out;
    }
}

TEST(MediaLog, ALineRepeatedInARowIsWrittenOnceWithItsCount) {
    std::string out = StderrOf(nullptr, [] {
        for (int i = 0; i < 500; ++i) av_log(nullptr, AV_LOG_ERROR, "Seek failed\n");
        // FFmpeg writes some lines in pieces.
        av_log(nullptr, AV_LOG_ERROR, "missing ");
        // Only this piece ends the line, so both must come out as one line under a single prefix.
        av_log(nullptr, AV_LOG_ERROR, "picture\n");
    });
    EXPECT_EQ(1, Count(out, "Seek failed")) << out;
    // Of 500 equal lines the first is written and the other 499 are only counted.
    EXPECT_EQ(1, Count(out, "the line above came 499 more times")) << out;
    EXPECT_EQ(1, Count(out, "ffmpeg: missing picture\n")) << out;
}

TEST(MediaLog, AFloodOfDifferentErrorsIsCutToAFewLinesASecond) {
    std::string out = StderrOf(nullptr, [] {
        // The number makes every line different, so folding repeats cannot shorten the output;
        // only the limit on floods can.
        for (int i = 0; i < 2000; ++i) av_log(nullptr, AV_LOG_ERROR, "error in block %d\n", i);
    });
    EXPECT_LE(Count(out, "error in block"), 30) << out;
    EXPECT_GE(Count(out, "error in block"), 1);
    // Asked for everything, nothing is cut.
    out = StderrOf("debug", [] {
        for (int i = 0; i < 2000; ++i) av_log(nullptr, AV_LOG_ERROR, "error in block %d\n", i);
    });
    EXPECT_EQ(2000, Count(out, "error in block"));
}

}  // namespace
}  // namespace platform::media
