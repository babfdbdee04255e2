// The process's log in a child process each, as a program would start with its environment:
// which variable sets the level, what each module's line looks like, what the user is told.
#include "log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "child_process.h"

namespace platform::log {
namespace {

constexpr char kLevelVariable[] = "PICTORN_LOG";
constexpr char kMediaLevelVariable[] = "PICTORN_MEDIA_LOG";

// Null removes the variable, so a value the test process inherited cannot reach the case. An empty
// string is still set, since set-but-empty is a case of its own in the table below.
void SetOrUnset(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

// What `body` writes to stderr in a child with the two variables as given (unset when null).
std::string StderrOf(const char* pictorn_log, const char* pictorn_media_log, const std::function<void()>& body) {
    // Everything in the lambda happens in the child, so neither the redirected stderr nor the
    // variables touch the test process or the next case. The variables are set before `body` runs,
    // so its first call to the log already finds them.
    pictorn_testing::ChildEnd end = pictorn_testing::RunInChild([&](int fd) {
        dup2(fd, STDERR_FILENO);
        SetOrUnset(kLevelVariable, pictorn_log);
        SetOrUnset(kMediaLevelVariable, pictorn_media_log);
        body();
        std::fflush(stderr);
    });
    return end.started ? end.written : "no child process";
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The error line and the told line are expected in every row, the other three by level. In the row
// {"debug", "error"} the first variable wins and all five lines appear; in {"", "info"} the empty
// one gives way to the second, so only the debug line is missing.
TEST(Log, EachModulesLinesUnderItsTagAtTheLevelAskedAndTheUsersAtEvery) {
    struct Case {
        const char* pictorn_log;
        const char* pictorn_media_log;
        bool warning, info, debug;
    } cases[] = {
        {nullptr, nullptr, false, false, false}, {nullptr, "warning", true, false, false},
        {"info", nullptr, true, true, false},    {"debug", "error", true, true, true},
        {"", "info", true, true, false},         {"nonsense", "debug", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pictorn_log ? c.pictorn_log : "unset") + " / " +
                     (c.pictorn_media_log ? c.pictorn_media_log : "unset"));
        const std::string out = StderrOf(c.pictorn_log, c.pictorn_media_log, [] {
            Write("window", Level::kError, "X error %s", "BadWindow");
            Write("kernel", Level::kWarning, "odd %d", 1);
            Write("dialog", Level::kInfo, "info");
            Write("media", Level::kDebug, "packet read\n");
            Tell("%s: cannot open an X display", "loopplayer");
        });
        EXPECT_EQ(1, Count(out, "pictorn window: X error BadWindow\n")) << out;
        EXPECT_EQ(c.warning, Count(out, "pictorn kernel: odd 1\n") == 1) << out;
        EXPECT_EQ(c.info, Count(out, "pictorn dialog: info\n") == 1) << out;
        EXPECT_EQ(c.debug, Count(out, "pictorn media: packet read\n") == 1) << out;
        // The leading line ending in the search proves that the told line starts a line of its own
        // with no "pictorn" tag before it. It can be found because the window error always comes
        // out earlier.
        EXPECT_EQ(1, Count(out, "\nloopplayer: cannot open an X display\n")) << out;
    }
}

TEST(Log, ShownSaysWhatTheLevelLetsThrough) {
    const std::string out = StderrOf("warning", nullptr, [] {
        // Printed straight to stderr, past the log, so the output is just the four answers as
        // digits, from error to debug: "1100" at the warning level.
        std::fprintf(stderr, "%d%d%d%d", Shown(Level::kError), Shown(Level::kWarning), Shown(Level::kInfo),
                     Shown(Level::kDebug));
    });
    EXPECT_EQ("1100", out);
}

TEST(Log, TheProgramsEndWritesWhatIsStillCounted) {
    const std::string out = StderrOf(nullptr, nullptr, [] {
        // Five writes give one line and four counted repeats. That count comes out when the first
        // relayed line follows; the second relayed line differs only in its address, so it is
        // counted too and is still pending at the exit.
        for (int i = 0; i < 5; ++i) Write("window", Level::kError, "lost the connection");
        Relay("media", "ffmpeg: [h264 @ 0x1234] error\n");
        Relay("media", "ffmpeg: [h264 @ 0x5678] error\n");
        // Leaves from inside `body`, so the flush after it in StderrOf is not reached. The last
        // count has to be written by the exit itself, as nothing here asks for it.
        std::exit(0);
    });
    EXPECT_EQ(
        "pictorn window: lost the connection\n"
        "pictorn window: the line above came 4 more times\n"
        "ffmpeg: [h264 @ 0x1234] error\n"
        "pictorn media: the line above came 1 more times\n",
        out);
}

TEST(Log, ALongTextIsCutToOneLineOfTheLimit) {
    const std::string out = StderrOf(nullptr, nullptr, [] {
        const std::string text(3 * kLineLimit, 'x');
        Write("kernel", Level::kError, "%s", text.c_str());
        Tell("%s", text.c_str());
    });
    // One less than the limit is left of the text, for Write and Tell alike. The tag and the line
    // ending come on top of it, so the kernel line as a whole is longer than the told one.
    const std::string cut(kLineLimit - 1, 'x');
    EXPECT_EQ("pictorn kernel: " + cut + "\n" + cut + "\n", out);
}

}  // namespace
}  // namespace platform::log
