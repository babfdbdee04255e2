// Starting the programs and the tools the tests drive them with, as child processes
// (testing/child_process.h).
#pragma once

#include <string>
#include <vector>

#include "child_process.h"

namespace e2e {

// Runs a tool to its end, its output into `output` (stdout and stderr together, kept out of
// the test's own output when not asked for). The exit code, or -1 when it could not be
// started or was killed.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

// True when the named command is on PATH.
bool HaveCommand(const std::string& name);

// A program under test: started in a folder, its output kept in a log file.
class ChildProcess : public pictorn_testing::ChildProcess {
public:
    using pictorn_testing::ChildProcess::Start;
    // The program alone, without arguments.
    bool Start(const std::string& program, const std::string& folder, const std::string& logFile,
               const std::vector<std::string>& environment = {}) {
        return Start(std::vector<std::string>{program}, folder, logFile, environment);
    }
};

}  // namespace e2e
