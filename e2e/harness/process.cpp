/*
 * Runs helper tools through pictorn_testing::RunCommand and searches PATH for them, so that a test
 * can name a missing tool before relying on it.
 */
#include "process.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace e2e {

int RunTool(const std::vector<std::string>& argv, std::string* output) {
    std::string text;
    return pictorn_testing::RunCommand(argv, output != nullptr ? output : &text,
                                       pictorn_testing::ErrorOutput::kWithOutput);
}

bool HaveCommand(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry is skipped instead of standing for the current folder.
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

}  // namespace e2e
