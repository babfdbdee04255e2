// Child processes for the tests, benchmarks and tools: a command run to its end with its output
// read, a function run in a forked child that reports through a pipe, and a program started
// to run beside the caller with its output in a log file.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pictorn_testing {

// Where a command's standard error goes while its standard output is read.
enum class ErrorOutput { kInherited, kWithOutput, kDiscarded };

// Runs a command (looked up on PATH) to its end, its standard input /dev/null; its words go to
// execvp as they are, never through a shell. With `output`, its standard output is read into
// it and its standard error goes as `errors` says; without, both stay the caller's. With
// `usage`, what it used (CPU, peak resident set). The exit code (127 when it could not be
// started), or -1 when there was no process or it did not exit.
int RunCommand(const std::vector<std::string>& argv, std::string* output = nullptr,
               ErrorOutput errors = ErrorOutput::kInherited, rusage* usage = nullptr);

// How a forked child ended and what it wrote to its pipe.
struct ChildEnd {
    bool started = false;    // false: no pipe or no process (errno says why)
    int status = 0;          // as waitpid gives it
    bool timed_out = false;  // it outlived its time and was killed
    std::string written;
};

constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::milliseconds::max();

// Runs `body` in a forked child, given the write end of a pipe that the parent reads until the
// child ends, or until `limit` has passed and the child is killed. When `body` returns, the
// child leaves with _exit(0); a body may end the process itself (exit runs the exit handlers
// and a sanitizer's leak check, _exit does not).
ChildEnd RunInChild(const std::function<void(int fd)>& body, std::chrono::milliseconds limit = kNoTimeLimit);

// A program started to run beside the caller, its output kept in a log file.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }

    // Starts `argv` (looked up on PATH) in `folder`, standard output and error into `log_file`,
    // standard input /dev/null; an empty folder or log file leaves the caller's. `environment`
    // changes the child's: "NAME=value" sets a variable, "NAME=" removes it.
    bool Start(const std::vector<std::string>& argv, const std::string& folder, const std::string& log_file,
               const std::vector<std::string>& environment = {});
    pid_t Pid() const { return pid_; }
    bool Running();
    // Waits for the end up to `timeout`; the exit status as waitpid gives it, or nothing on
    // time-out (the child keeps running).
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // Waits, and kills the child when it does not end in time.
    void End(std::chrono::milliseconds timeout);
    // Kills a child still running at once, and reaps it.
    void Kill();
    // Peak resident set in KiB (the kernel's own high-water mark); 0 before the end.
    long PeakRssKib() const { return peak_rss_kib_; }
    // The last bytes the child wrote.
    std::string LogTail(size_t max_bytes = 4000) const;
    // How the child ended, in words ("exit code 0", "killed by signal 11", "still running").
    std::string Describe();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    long peak_rss_kib_ = 0;
    std::string log_;
};

}  // namespace pictorn_testing
