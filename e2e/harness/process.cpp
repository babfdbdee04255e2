/*
 * Runs child processes in two ways. RunTool blocks until a tool ends and collects its output
 * through a pipe, while ChildProcess starts a program in the background, sends its output to a log
 * file and is polled. Running is the one place that reaps a background child in normal use and
 * stores its status; Wait and Describe go through it, and the destructor uses the stored status to
 * see whether there is still a child to kill.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

// The pointers refer to the strings in argv, which must outlive the result and stay unmodified;
// the closing null is what exec requires.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// This process's environment with the changes applied, built before the fork.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes)
{
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string variable = *entry;
        bool changed = false;
        for (const std::string& change : changes) changed = changed || nameOf(change) == nameOf(variable);
        if (!changed) out.push_back(variable);
    }
    for (const std::string& change : changes) {
        // Keeps a change only if something follows the equals sign: "LANG=C" has 6 characters
        // against 4 + 1 and is added, "LANG=" has 5 and leaves the variable removed.
        if (change.size() > nameOf(change).size() + 1) out.push_back(change);
    }
    return out;
}

}  // namespace

int RunTool(const std::vector<std::string>& argv, std::string* output)
{
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the tool; the copies dup2 makes on
    // stdout and stderr do not inherit the flag and stay open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> args = ArgvOf(argv);
    pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return -1;
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        execvp(args[0], args.data());
        // Reached only when exec failed, so a missing tool yields 127 here. _exit avoids flushing
        // stdio buffers copied from the parent.
        _exit(127);
    }
    // While the parent held its write end, the read loop would never see the end of the output.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Drains the pipe before waiting: a tool that fills it would block on its write and never
    // exit.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveCommand(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

ChildProcess::~ChildProcess()
{
    // A stored status means the child was already reaped, and its pid may by now belong to another
    // process.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
}

bool ChildProcess::Start(const std::string& program, const std::string& folder, const std::string& logFile,
                         const std::vector<std::string>& environment)
{
    log_ = logFile;
    std::vector<std::string> argv = {program};
    std::vector<char*> args = ArgvOf(argv);
    std::vector<std::string> variables = EnvironmentWith(environment);
    std::vector<char*> envp = ArgvOf(variables);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The folder is entered first, so relative log and program paths are resolved inside it.
        if (chdir(folder.c_str()) != 0) _exit(126);
        int logFd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (logFd >= 0) {
            dup2(logFd, STDOUT_FILENO);
            dup2(logFd, STDERR_FILENO);
        }
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    pid_ = pid;
    status_.reset();
    return true;
}

bool ChildProcess::Running()
{
    if (pid_ <= 0 || status_) return false;
    int status;
    // With WNOHANG the call returns 0 while the child lives. Once it returns the pid the child is
    // reaped and cannot be waited for again, so the status is kept.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Also empty when no child was ever started, since Running is false then too.
    return status_;
}

std::string ChildProcess::LogTail(size_t maxBytes) const
{
    std::ifstream in(log_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    return text.size() > maxBytes ? "..." + text.substr(text.size() - maxBytes) : text;
}

std::string ChildProcess::Describe()
{
    if (pid_ <= 0) return "not started";
    if (Running()) return "still running";
    // Running returned false for a started child, so status_ holds a value here.
    if (WIFEXITED(*status_)) return "exit code " + std::to_string(WEXITSTATUS(*status_));
    if (WIFSIGNALED(*status_)) return "killed by signal " + std::to_string(WTERMSIG(*status_));
    return "ended with status " + std::to_string(*status_);
}

}  // namespace e2e
