// The fuzz target without libFuzzer: runs every file named on the command line, or every
// file of a named folder (and of its folders), through it once, each in a process of its
// own, so that one that crashes or hangs is reported by name and the rest still run. How the
// suite replays the seeds and how a reproducer is run again; the sanitizer's report of a
// crash is in the output above the input's name in the summary.
//   replay [--require-complete FOLDER-OR-FILE]... [FOLDER-OR-FILE]...
// The inputs of a --require-complete argument (seeds that are whole clips) must also render
// and end every segment; the others must only come through.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "fuzz_target.h"

namespace {

// Generous: under the sanitizers on a loaded machine a step must still count as ended.
constexpr std::chrono::seconds kRequiredSegmentWait{30};
// An input's process is ended after this long and reported as hanging; the target's own
// caps (a few segments, each waited for a bounded time) keep a sound one far below it.
constexpr std::chrono::seconds kInputTimeLimit{120};

struct Input {
    std::string path;
    bool require_complete = false;
};

// The folder's regular files and those of its folders, in name order so that runs repeat.
bool AddFolder(const std::filesystem::path& folder, bool require_complete, std::vector<Input>* inputs) {
    std::error_code error;
    std::vector<std::string> found;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error)) found.push_back(it->path().string());
    }
    if (error) return false;
    std::sort(found.begin(), found.end());
    for (std::string& path : found) inputs->push_back({std::move(path), require_complete});
    return !found.empty();
}

bool Add(const std::string& path, bool require_complete, std::vector<Input>* inputs) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        std::fprintf(stderr, "replay: no file or folder %s\n", path.c_str());
        return false;
    }
    if (!std::filesystem::is_directory(path, error)) {
        inputs->push_back({path, require_complete});
        return true;
    }
    if (AddFolder(path, require_complete, inputs)) return true;
    std::fprintf(stderr, "replay: no files in %s\n", path.c_str());
    return false;
}

// In the input's own process: runs it and writes the outcome to `fd`.
[[noreturn]] void RunChild(const Input& input, const std::vector<std::uint8_t>& bytes, int fd) {
    if (input.require_complete) open_path_fuzz::SetSegmentWait(kRequiredSegmentWait);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    open_path_fuzz::Outcome outcome = open_path_fuzz::LastOutcome();
    bool written = write(fd, &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
    close(fd);
    // exit, not _exit: the target's clean-up and the leak check run at exit.
    std::exit(written ? 0 : 1);
}

// Runs one input in a child process; "" when it came through as required, else what went wrong.
std::string Replay(const Input& input) {
    std::ifstream in(input.path, std::ios::binary);
    if (!in) return "cannot be read";
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay: %s (%zu bytes, named input.%s)\n", input.path.c_str(), bytes.size(),
                 std::string(open_path_fuzz::ExtensionOf(bytes.empty() ? 0 : bytes[0])).c_str());
    pictorn_testing::ChildEnd end =
        pictorn_testing::RunInChild([&](int fd) { RunChild(input, bytes, fd); },
                                    std::chrono::duration_cast<std::chrono::milliseconds>(kInputTimeLimit));
    if (!end.started) return std::string("no process: ") + std::strerror(errno);
    if (end.timed_out) return "did not end within " + std::to_string(kInputTimeLimit.count()) + " s";
    const int status = end.status;
    if (WIFSIGNALED(status)) return "crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    open_path_fuzz::Outcome outcome;
    const bool reported = end.written.size() == sizeof outcome;
    if (reported) std::memcpy(&outcome, end.written.data(), sizeof outcome);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !reported)
        return "failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
    std::fprintf(stderr, "replay: %s, %d of %d segments ended\n", outcome.rendered ? "rendered" : "not rendered",
                 outcome.completed, outcome.segments);
    bool whole = outcome.rendered && outcome.completed == outcome.segments;
    if (input.require_complete && !whole)
        return outcome.rendered ? "ended " + std::to_string(outcome.completed) + " of " +
                                      std::to_string(outcome.segments) + " segments"
                                : "did not render";
    return "";
}

// A folder of this run's own for the target's input folders: a child that crashed leaves
// its input there, and the folder goes when the run ends.
std::string MakeTemporaryFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pictorn-replay-XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    setenv("TMPDIR", pattern.c_str(), 1);
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Input> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool require_complete = arg == "--require-complete";
        if (require_complete && ++i == argc) break;
        if (!Add(argv[i], require_complete, &inputs)) return 1;
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s [--require-complete FILE-OR-FOLDER]... [FILE-OR-FOLDER]...\n", argv[0]);
        return 2;
    }
    std::string temporary = MakeTemporaryFolder();
    if (temporary.empty()) {
        std::fprintf(stderr, "replay: cannot make a folder under $TMPDIR or /tmp: %s\n", std::strerror(errno));
        return 1;
    }
    std::vector<std::string> failures;
    for (const Input& input : inputs) {
        std::string failure = Replay(input);
        if (failure.empty()) continue;
        std::fprintf(stderr, "replay: FAILED %s: %s\n", input.path.c_str(), failure.c_str());
        failures.push_back(input.path + ": " + failure);
    }
    std::error_code ignored;
    std::filesystem::remove_all(temporary, ignored);
    std::printf("replay: %zu inputs ran through the open path, %zu of them failed\n", inputs.size(), failures.size());
    for (const std::string& failure : failures) std::printf("  %s\n", failure.c_str());
    return failures.empty() ? 0 : 1;
}
