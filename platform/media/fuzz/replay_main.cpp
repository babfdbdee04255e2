// The fuzz target without libFuzzer: runs every file named on the command line, or every
// file of a named folder, through it once. How a build with GCC replays the corpus and a
// reproducer; a crash ends the run with the sanitizer's report. With --require-complete
// (for seeds, which are whole clips) every input must also render and end every segment.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

// Generous: under the sanitizers on a loaded machine a step must still count as ended.
constexpr std::chrono::seconds kRequiredSegmentWait{30};

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder's regular files, in name order so that runs repeat.
bool AddFolder(const std::string& folder, std::vector<std::string>* inputs) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir)) {
        std::string path = folder + "/" + entry->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back(path);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    inputs->insert(inputs->end(), found.begin(), found.end());
    return !found.empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> inputs;
    bool require_complete = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--require-complete") {
            require_complete = true;
            open_path_fuzz::SetSegmentWait(kRequiredSegmentWait);
        } else if (!IsFolder(arg)) {
            inputs.push_back(arg);
        } else if (!AddFolder(arg, &inputs)) {
            std::fprintf(stderr, "replay: no files in %s\n", arg.c_str());
            return 1;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s [--require-complete] FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    int incomplete = 0;
    for (const std::string& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 1;
        }
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        open_path_fuzz::Outcome outcome = open_path_fuzz::LastOutcome();
        bool whole = outcome.rendered && outcome.completed == outcome.segments;
        std::fprintf(stderr, "replay: %s, %d of %d segments ended\n", outcome.rendered ? "rendered" : "not rendered",
                     outcome.completed, outcome.segments);
        if (!whole) ++incomplete;
    }
    std::printf("replay: %zu inputs ran through the open path, %d of them not to the end\n", inputs.size(),
                incomplete);
    if (require_complete && incomplete > 0) return 1;
    return 0;
}
