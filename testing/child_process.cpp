/*
 * Forks children and collects their output and their end through wait4. The argument and
 * environment arrays are built in the parent, which leaves little to do in the child between fork
 * and exec. Output comes back through a pipe that the parent drains before it reaps, or goes to a
 * log file read later by name. For a started program the state is its pid and a status that stays
 * empty until the child is reaped; Running and Kill fill it, and Wait, End and Describe build on
 * them.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace pictorn_testing {

namespace {

constexpr std::chrono::milliseconds kWaitPoll{10};
constexpr int kExecFailed = 127;
constexpr int kNoFolder = 126;

// The pointers lead into the strings of `words`, which must outlive the array; the null at the end
// tells exec where to stop.
std::vector<char*> PointersOf(const std::vector<std::string>& words) {
    std::vector<char*> out;
    for (const std::string& word : words) out.push_back(const_cast<char*>(word.c_str()));
    out.push_back(nullptr);
    return out;
}

// This process's environment with the changes applied, built before the fork.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
    auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string variable = *entry;
        bool changed = false;
        for (const std::string& change : changes) changed = changed || name_of(change) == name_of(variable);
        if (!changed) out.push_back(variable);
    }
    for (const std::string& change : changes) {
        // "NAME=" is 5 long and 5 > 4 + 1 is false, so the variable dropped above is not put back;
        // "NAME=v" is 6 long and is added.
        if (change.size() > name_of(change).size() + 1) out.push_back(change);
    }
    return out;
}

// In a child: `fd` (or /dev/null when negative) becomes `target`.
void Redirect(int fd, int target, int flags) {
    int from = fd >= 0 ? fd : open("/dev/null", flags);
    if (from >= 0) dup2(from, target);
}

// The end comes when no write end of the pipe is open, so the caller closes its own first; a read
// cut short by a signal is tried again.
std::string ReadToEnd(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

pid_t Reap(pid_t pid, int* status, rusage* usage) {
    pid_t got;
    while ((got = wait4(pid, status, 0, usage)) < 0 && errno == EINTR) {
    }
    return got;
}

}  // namespace

int RunCommand(const std::vector<std::string>& argv, std::string* output, ErrorOutput errors, rusage* usage) {
    int pipe_fds[2] = {-1, -1};
    if (output != nullptr && pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> args = PointersOf(argv);
    pid_t pid = fork();
    if (pid < 0) {
        if (output != nullptr) {
            close(pipe_fds[0]);
            close(pipe_fds[1]);
        }
        return -1;
    }
    if (pid == 0) {
        if (output != nullptr) {
            // The pipe's own descriptors close at exec; the copies dup2 makes do not carry that
            // flag and stay open in the command.
            dup2(pipe_fds[1], STDOUT_FILENO);
            if (errors == ErrorOutput::kWithOutput) dup2(pipe_fds[1], STDERR_FILENO);
            if (errors == ErrorOutput::kDiscarded) Redirect(-1, STDERR_FILENO, O_WRONLY);
        }
        Redirect(-1, STDIN_FILENO, O_RDONLY);
        execvp(args[0], args.data());
        _exit(kExecFailed);
    }
    if (output != nullptr) {
        // Reading comes before reaping: a command that fills the pipe would wait for a reader
        // while wait4 waited for the command.
        close(pipe_fds[1]);
        *output = ReadToEnd(pipe_fds[0]);
        close(pipe_fds[0]);
    }
    int status = 0;
    rusage used{};
    if (Reap(pid, &status, &used) != pid) return -1;
    if (usage != nullptr) *usage = used;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildEnd RunInChild(const std::function<void(int fd)>& body, std::chrono::milliseconds limit) {
    ChildEnd end;
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return end;
    std::fflush(nullptr);  // what the parent buffered is written once, not again by the child
    pid_t child = fork();
    if (child < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return end;
    }
    if (child == 0) {
        close(pipe_fds[0]);
        body(pipe_fds[1]);
        _exit(0);
    }
    close(pipe_fds[1]);
    end.started = true;
    const bool limited = limit != kNoTimeLimit;
    // kNoTimeLimit is the largest count of milliseconds and would overflow when added to the
    // clock, so 0 takes its place and the deadline goes unused.
    const auto deadline = std::chrono::steady_clock::now() + (limited ? limit : std::chrono::milliseconds(0));
    char buffer[4096];
    for (;;) {
        int wait_ms = -1;
        if (limited) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                end.timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(left.count());
        }
        pollfd readable{pipe_fds[0], POLLIN, 0};
        int ready = poll(&readable, 1, wait_ms);
        if (ready < 0 && errno != EINTR) break;
        // A poll that timed out or met a signal goes round again, where the time left is worked
        // out anew.
        if (ready <= 0) continue;
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child closed it: it has ended
        end.written.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    // The kill has to come first, as Reap waits without a limit.
    if (end.timed_out) kill(child, SIGKILL);
    Reap(child, &end.status, nullptr);
    return end;
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& folder, const std::string& log_file,
                         const std::vector<std::string>& environment) {
    log_ = log_file;
    std::vector<char*> args = PointersOf(argv);
    std::vector<std::string> variables = EnvironmentWith(environment);
    std::vector<char*> envp = PointersOf(variables);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Start gives true once the fork worked; a folder that cannot be entered shows later as
        // exit code 126, a failed exec as 127.
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(kNoFolder);
        int log_fd = log_.empty() ? -1 : open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log_fd >= 0) {
            dup2(log_fd, STDOUT_FILENO);
            dup2(log_fd, STDERR_FILENO);
        }
        Redirect(-1, STDIN_FILENO, O_RDONLY);
        execvpe(args[0], args.data(), envp.data());
        _exit(kExecFailed);
    }
    pid_ = pid;
    status_.reset();
    peak_rss_kib_ = 0;
    return true;
}

// An ended child can be reaped just once, so its status is kept and later calls answer from it.
bool ChildProcess::Running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        status_ = status;
        peak_rss_kib_ = usage.ru_maxrss;  // KiB on Linux
        return false;
    }
    return true;
}

// Looks at the child before the clock, so a timeout of 0 still notices one that has ended. With no
// child started it gives nothing at once.
std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kWaitPoll);
    }
    return status_;
}

void ChildProcess::End(std::chrono::milliseconds timeout) {
    if (!Wait(timeout)) Kill();
}

void ChildProcess::Kill() {
    // After the reap the kernel may give the pid to another process, so a child with a known
    // status is not signalled.
    if (pid_ <= 0 || status_) return;
    kill(pid_, SIGKILL);
    int status = 0;
    rusage usage{};
    if (Reap(pid_, &status, &usage) == pid_) {
        status_ = status;
        peak_rss_kib_ = usage.ru_maxrss;
    }
}

std::string ChildProcess::LogTail(size_t max_bytes) const {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    // The dots come on top of `max_bytes`: a log of 5000 bytes gives 4003 at the default of 4000.
    return text.size() > max_bytes ? "..." + text.substr(text.size() - max_bytes) : text;
}

std::string ChildProcess::Describe() {
    if (pid_ <= 0) return "not started";
    if (Running()) return "still running";
    if (WIFEXITED(*status_)) return "exit code " + std::to_string(WEXITSTATUS(*status_));
    if (WIFSIGNALED(*status_)) return "killed by signal " + std::to_string(WTERMSIG(*status_));
    return "ended with status " + std::to_string(*status_);
}

}  // namespace pictorn_testing
