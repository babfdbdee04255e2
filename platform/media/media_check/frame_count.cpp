#include "frame_count.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"

namespace media_check {

namespace {

// The command's standard output, "" when it failed; its words are never read by a shell (and
// "file:" keeps ffprobe from taking a file name as an option or a protocol). Its complaints
// about a broken file would break the checker's one line a file.
std::string Output(const std::vector<std::string>& argv) {
    std::string out;
    int code = pictorn_testing::RunCommand(argv, &out, pictorn_testing::ErrorOutput::kDiscarded);
    return code == 0 ? out : "";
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
