// The child processes of the tests and benchmarks: what a command's outputs reach, a forked
// function's report and its time limit, a started program's folder, environment and log.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "child_process.h"

namespace pictorn_testing {
namespace {

using namespace std::chrono_literals;

// Each case starts with text in `output`, so a result that was appended instead of replaced would
// show. The missing command still gets a process: its exec fails, the child leaves with 127 and
// the pipe stays empty.
TEST(RunCommand, ReadsTheOutputsAsAskedAndGivesTheExitCode) {
    // One command writes to both streams and ends with a code that is not 0, so three cases differ
    // only in where stderr goes. With both streams on one pipe, the order of the two echoes is
    // kept.
    const std::vector<std::string> both = {"sh", "-c", "echo out; echo err >&2; exit 3"};
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        ErrorOutput errors;
        std::string output;
        int code;
    } cases[] = {
        {"stderr with stdout", both, ErrorOutput::kWithOutput, "out\nerr\n", 3},
        {"stderr discarded", both, ErrorOutput::kDiscarded, "out\n", 3},
        {"stderr the caller's", both, ErrorOutput::kInherited, "out\n", 3},
        {"stdin is empty", {"sh", "-c", "cat"}, ErrorOutput::kWithOutput, "", 0},
        {"no such command", {"pictorn-no-such-command"}, ErrorOutput::kWithOutput, "", 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = "left over";
        EXPECT_EQ(c.code, RunCommand(c.argv, &output, c.errors));
        EXPECT_EQ(c.output, output);
    }
}

// No output is asked for, so RunCommand makes no pipe and the usage comes from the reap alone.
TEST(RunCommand, ReportsWhatTheCommandUsed) {
    rusage usage{};
    // A few MB touched, so the peak is the command's own and not nothing.
    ASSERT_EQ(0, RunCommand({"sh", "-c", "head -c 8000000 /dev/zero | tr '\\0' x > /dev/null"}, nullptr,
                            ErrorOutput::kInherited, &usage));
    EXPECT_GT(usage.ru_maxrss, 0);
}

// Three ways out of a child: the body returns and RunInChild leaves with 0, the body exits with
// its own code, or a signal ends it, in which case WIFEXITED is false.
TEST(RunInChild, GivesWhatTheChildWroteAndHowItEnded) {
    ChildEnd returned = RunInChild([](int fd) { (void)!write(fd, "report", 6); });
    ASSERT_TRUE(returned.started);
    EXPECT_EQ("report", returned.written);
    EXPECT_FALSE(returned.timed_out);
    EXPECT_TRUE(WIFEXITED(returned.status) && WEXITSTATUS(returned.status) == 0);

    ChildEnd exited = RunInChild([](int) { std::exit(5); });
    EXPECT_TRUE(WIFEXITED(exited.status) && WEXITSTATUS(exited.status) == 5);

    ChildEnd aborted = RunInChild([](int) { std::abort(); });
    EXPECT_TRUE(WIFSIGNALED(aborted.status) && WTERMSIG(aborted.status) == SIGABRT);
}

TEST(RunInChild, KillsAChildThatOutlivesItsTime) {
    const auto start = std::chrono::steady_clock::now();
    // The child writes, then sleeps with the pipe open, so only the limit can end the parent's
    // loop. What was read before the kill is kept.
    ChildEnd end = RunInChild(
        [](int fd) {
            (void)!write(fd, "started", 7);
            // pause returns after a handled signal, hence the loop.
            for (;;) pause();
        },
        200ms);
    EXPECT_TRUE(end.timed_out);
    EXPECT_EQ("started", end.written);
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGKILL);
    // Generous: only that the limit, not the child, ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

TEST(ChildProcess, RunsInItsFolderWithItsEnvironmentIntoItsLog) {
    // mkdtemp writes the final name over the X's, so this must be an array and not a pointer to a
    // literal.
    char folder[] = "/tmp/pictorn-child-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string log = std::string(folder) + "/child.log";
    // Set in the parent so that the child would inherit it; the empty second bracket in the log
    // then proves the removal.
    setenv("PICTORN_CHILD_REMOVED", "still here", 1);
    {
        // The scope ends the child's object before its log and folder are deleted.
        ChildProcess child;
        ASSERT_TRUE(child.Start({"sh", "-c", "pwd; echo \"[$PICTORN_CHILD_SET][$PICTORN_CHILD_REMOVED]\" >&2; exit 4"},
                                folder, log, {"PICTORN_CHILD_SET=set", "PICTORN_CHILD_REMOVED="}));
        std::optional<int> status = child.Wait(60s);
        ASSERT_TRUE(status.has_value()) << child.Describe();
        EXPECT_EQ("exit code 4", child.Describe());
        // pwd writes to stdout and the echo to stderr, so finding both lines shows that the two
        // streams share the log.
        EXPECT_EQ(std::string(folder) + "\n[set][]\n", child.LogTail());
        EXPECT_GT(child.PeakRssKib(), 0);
    }
    unsetenv("PICTORN_CHILD_REMOVED");
    // rmdir takes only an empty folder, so the log goes first.
    unlink(log.c_str());
    rmdir(folder);
}

TEST(ChildProcess, KillsWhatStillRuns) {
    ChildProcess child;
    ASSERT_TRUE(child.Start({"sleep", "600"}, "", "/dev/null"));
    EXPECT_TRUE(child.Running());
    // The sleep far outlasts 100 ms, so Wait gives nothing and End goes on to Kill, which stores
    // the status that Describe reads below.
    child.End(100ms);
    EXPECT_FALSE(child.Running());
    EXPECT_EQ("killed by signal " + std::to_string(SIGKILL), child.Describe());
}

}  // namespace
}  // namespace pictorn_testing
