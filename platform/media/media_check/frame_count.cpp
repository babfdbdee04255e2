#include "frame_count.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace media_check {

namespace {

// The command's standard output; its words go to execvp as they are, so a file name is never
// read by a shell (and "file:" keeps ffprobe from taking it as an option or a protocol).
std::string Output(const std::vector<std::string>& argv) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "";
    pid_t pid = fork();
    if (pid < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return "";
    }
    if (pid == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        // Its complaints about a broken file would break the checker's one line a file.
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    std::string out;
    char chunk[256];
    ssize_t got;
    while ((got = read(pipe_ends[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "";
}

}  // namespace

long long ProbeFrameCount(const std::string& path) {
    std::string out = Output({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                              "stream=nb_read_frames", "-of", "csv=p=0", "-i", "file:" + path});
    // A transport stream lists its stream once a program: the first line is the count.
    char* end = nullptr;
    long long count = std::strtoll(out.c_str(), &end, 10);
    return end == out.c_str() ? -1 : count;
}

bool FfprobeInstalled() { return !Output({"ffprobe", "-version"}).empty(); }

}  // namespace media_check
