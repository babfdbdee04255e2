// Starting the programs and the tools the tests drive them with, as child processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Runs a tool to its end, its output into `output` (stdout and stderr together). The exit
// code, or -1 when it could not be started or was killed.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

// True when the named command is on PATH.
bool HaveCommand(const std::string& name);

// A program under test: started in a folder, its output kept in a log file.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();  // kills a child still running

    // `environment` changes the child's: "NAME=value" sets a variable, "NAME=" removes it.
    bool Start(const std::string& program, const std::string& folder, const std::string& logFile,
               const std::vector<std::string>& environment = {});
    pid_t Pid() const { return pid_; }
    bool Running();
    // Waits for the end up to `timeout`; the exit status as waitpid gives it, or nothing on
    // time-out (the child keeps running).
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // The last lines the child wrote.
    std::string LogTail(size_t maxBytes = 4000) const;
    // How the child ended, in words ("exit code 0", "killed by signal 11", "still running").
    std::string Describe();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string log_;
};

}  // namespace e2e
