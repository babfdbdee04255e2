/*
 * Runs programs for the benchmarks and reads what they cost in CPU time and memory. BenchProcess
 * keeps a program running in the background with its output in a log file; RunMeasured runs one to
 * its end and collects its output through a pipe. Running is where a BenchProcess gets reaped and
 * its status and peak memory are stored, and Wait, End and the destructor all go through it.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench.h"

namespace e2e::bench {

namespace {

constexpr std::chrono::milliseconds kWaitPoll{10};
// /proc/PID/stat after the command's closing parenthesis: the state is the first item, the
// user and system times (in clock ticks) the 12th and 13th.
constexpr int kUserTimeItem = 12;

// The pointers lead into the strings of argv, which must outlive the result unchanged. exec needs
// the null at the end.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

void RedirectStdin()
{
    int dev_null = open("/dev/null", O_RDONLY);
    if (dev_null >= 0) dup2(dev_null, STDIN_FILENO);
}

}  // namespace

// Signals only a process not yet reaped: after that, its number may belong to another one.
BenchProcess::~BenchProcess()
{
    if (Running()) {
        kill(pid_, SIGKILL);
        Wait(std::chrono::seconds(5));
    }
}

// True means only that the fork worked. A folder that cannot be entered shows later as exit code
// 126, a program that cannot be run as 127.
bool BenchProcess::Start(const std::vector<std::string>& argv, const std::string& folder, const std::string& log_file)
{
    log_ = log_file;
    std::vector<char*> args = ArgvOf(argv);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        int log_fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log_fd >= 0) {
            dup2(log_fd, STDOUT_FILENO);
            dup2(log_fd, STDERR_FILENO);
        }
        RedirectStdin();
        execvp(args[0], args.data());
        _exit(127);
    }
    pid_ = pid;
    status_.reset();
    peak_rss_kib_ = 0;
    return true;
}

bool BenchProcess::Running()
{
    // Once reaped, the process cannot be waited for again, so the stored status answers from then
    // on.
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

// Gives the raw wait status, not the exit code. Empty when the time runs out first; a zero timeout
// still checks once.
std::optional<int> BenchProcess::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (Running()) {
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kWaitPoll);
    }
    return status_;
}

// Sends no request to quit, only waits and then kills; with the second wait it can take twice the
// timeout.
void BenchProcess::End(std::chrono::milliseconds timeout)
{
    if (Wait(timeout)) return;
    kill(pid_, SIGKILL);
    Wait(timeout);
}

std::string BenchProcess::LogTail(size_t max_bytes) const
{
    std::ifstream in(log_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    return text.size() > max_bytes ? "..." + text.substr(text.size() - max_bytes) : text;
}

std::optional<double> ProcessCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // The command's name may itself hold spaces and parentheses, so the last one is sought.
    const std::string::size_type end_of_name = text.rfind(')');
    if (end_of_name == std::string::npos) return std::nullopt;
    std::istringstream items(text.substr(end_of_name + 1));
    std::string item;
    // Skips the 11 items before the user time. With 100 ticks a second, 250 user and 50 system
    // ticks give 3.0 s.
    for (int i = 1; i < kUserTimeItem; ++i) items >> item;
    unsigned long long user = 0, system = 0;
    if (!(items >> user >> system)) return std::nullopt;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int RunMeasured(const std::vector<std::string>& argv, std::string* output, long* peak_rss_kib)
{
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> args = ArgvOf(argv);
    pid_t pid = fork();
    if (pid < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return -1;
    }
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        dup2(pipe_fds[1], STDERR_FILENO);
        RedirectStdin();
        execvp(args[0], args.data());
        _exit(127);
    }
    // While the parent held a write end open, read would never see the end of the output.
    close(pipe_fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Read to the end before waiting: a child with more output than the pipe holds would block and
    // never exit.
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (output != nullptr) *output = text;
    if (peak_rss_kib != nullptr) *peak_rss_kib = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace e2e::bench
