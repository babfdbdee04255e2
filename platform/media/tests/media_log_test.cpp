// The media log in a child process each, as a program would start with its environment:
// what reaches stderr at each level, repeats folded, floods cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "child_process.h"
#include "log/media_log.h"

namespace platform::media {
namespace {

// Runs `body` in a child with PICTORN_MEDIA_LOG set to `level` (unset when null) and
// returns what it wrote to stderr.
std::string StderrOf(const char* level, const std::function<void()>& body) {
    pictorn_testing::ChildEnd end = pictorn_testing::RunInChild([&](int fd) {
        dup2(fd, STDERR_FILENO);
        if (level) setenv("PICTORN_MEDIA_LOG", level, 1);
        else unsetenv("PICTORN_MEDIA_LOG");
        InstallMediaLog();
        body();
        std::fflush(stderr);
    });
    return end.started ? end.written : "no child process";
}

// Goes on one character after each match's start, so overlapping matches count too: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// One line for each level, by both ways into the log: FFmpeg's av_log and the program's own
// MediaLog.
void FourLevels() {
    av_log(nullptr, AV_LOG_ERROR, "decoder broke\n");
    av_log(nullptr, AV_LOG_WARNING, "odd header\n");
    MediaLog(LogLevel::kInfo, "seek retried");
    av_log(nullptr, AV_LOG_DEBUG, "packet read\n");
}

TEST(MediaLog, ShowsErrorsByDefaultAndMoreWhenAsked) {
    struct Case {
        const char* level;
        bool error, warning, info, debug;
    } cases[] = {
        {nullptr, true, false, false, false},  {"nonsense", true, false, false, false},
        {"warning", true, true, false, false}, {"info", true, true, true, false},
        {"debug", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level ? c.level : "unset");
        std::string out = StderrOf(c.level, FourLevels);
        EXPECT_EQ(c.error, Count(out, "ffmpeg: decoder broke\n") == 1) << out;
        EXPECT_EQ(c.warning, Count(out, "ffmpeg: odd header\n") == 1) << out;
        EXPECT_EQ(c.info, Count(out, "pictorn media: seek retried\n") == 1) << out;
        EXPECT_EQ(c.debug, Count(out, "ffmpeg: packet read\n") == 1) << out;
    }
}

TEST(MediaLog, ALineRepeatedInARowIsWrittenOnceWithItsCount) {
    std::string out = StderrOf(nullptr, [] {
        for (int i = 0; i < 500; ++i) av_log(nullptr, AV_LOG_ERROR, "Seek failed\n");
        // FFmpeg writes some lines in pieces.
        av_log(nullptr, AV_LOG_ERROR, "missing ");
        // Only this piece ends the line, so both must come out as one line under a single prefix.
        av_log(nullptr, AV_LOG_ERROR, "picture\n");
    });
    EXPECT_EQ(1, Count(out, "Seek failed")) << out;
    // Of 500 equal lines the first is written and the other 499 are only counted.
    EXPECT_EQ(1, Count(out, "the line above came 499 more times")) << out;
    EXPECT_EQ(1, Count(out, "ffmpeg: missing picture\n")) << out;
}

TEST(MediaLog, AFloodOfDifferentErrorsIsCutToAFewLinesASecond) {
    std::string out = StderrOf(nullptr, [] {
        for (int i = 0; i < 2000; ++i) av_log(nullptr, AV_LOG_ERROR, "error in block %d\n", i);
    });
    EXPECT_LE(Count(out, "error in block"), 30) << out;
    EXPECT_GE(Count(out, "error in block"), 1);
    // Asked for everything, nothing is cut.
    out = StderrOf("debug", [] {
        for (int i = 0; i < 2000; ++i) av_log(nullptr, AV_LOG_ERROR, "error in block %d\n", i);
    });
    EXPECT_EQ(2000, Count(out, "error in block"));
    // What was cut is still told, by the program's end at the latest.
    out = StderrOf(nullptr, [] {
        for (int i = 0; i < 200; ++i) av_log(nullptr, AV_LOG_ERROR, "error in block %d\n", i);
        std::exit(0);
    });
    const size_t told = out.find("pictorn media: ");
    ASSERT_NE(told, std::string::npos) << out;
    EXPECT_EQ(200, Count(out, "error in block") + std::atoi(out.c_str() + told + 15)) << out;
}

// Stands in for a codec context: FFmpeg names it and its address in the line's prefix.
struct FakeContext {
    const AVClass* av_class;
};
const AVClass* H264Class() {
    static const AVClass h264 = [] {
        AVClass made{};
        made.class_name = "h264";
        made.item_name = av_default_item_name;
        made.version = LIBAVUTIL_VERSION_INT;
        return made;
    }();
    return &h264;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines that carry `what` as FFmpeg wrote them, not as a count names them.
int Shown(const std::string& text, const std::string& what) { return Count(text, "] " + what + "\n"); }

// The repeats that the counts report of the line that names `what` or comes right above.
long Reported(const std::string& text, const std::string& what) {
    const std::vector<std::string> lines = Lines(text);
    long total = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t came = line.find(" came ");
        if (line.rfind("pictorn media: the line ", 0) != 0 || came == std::string::npos) continue;
        const bool above = line.find("the line above") != std::string::npos;
        const std::string& named = above && i > 0 ? lines[i - 1] : line;
        if (named.find(what) != std::string::npos) total += std::atol(line.c_str() + came + 6);
    }
    return total;
}

// Two decoder contexts of one stream taking turns, as after each seek in interlaced H.264.
TEST(MediaLog, TheSameTextFromContextsTakingTurnsIsFoldedByItsText) {
    std::string out = StderrOf(nullptr, [] {
        FakeContext first{H264Class()}, second{H264Class()};
        for (int i = 0; i < 200; ++i) {
            av_log(&first, AV_LOG_ERROR, "co located POCs unavailable\n");
            av_log(&second, AV_LOG_ERROR, "co located POCs unavailable\n");
        }
        av_log(&first, AV_LOG_ERROR, "decode_slice_header error\n");
    });
    EXPECT_EQ(1, Shown(out, "co located POCs unavailable")) << out;
    EXPECT_EQ(399, Reported(out, "co located POCs unavailable")) << out;
    EXPECT_EQ(1, Shown(out, "decode_slice_header error")) << out;
    EXPECT_NE(out.find("[h264 @ 0x"), std::string::npos) << "the line keeps its context as written: " << out;
}

TEST(MediaLog, TwoTextsTakingTurnsAreFoldedEachAndCountedByTheEnd) {
    std::string out = StderrOf(nullptr, [] {
        FakeContext first{H264Class()}, second{H264Class()};
        for (int i = 0; i < 200; ++i) {
            av_log(&first, AV_LOG_ERROR, "invalid padsize\n");
            av_log(&second, AV_LOG_ERROR, "co located POCs unavailable\n");
        }
        av_log(&first, AV_LOG_ERROR, "decode_slice_header error\n");
        for (int i = 0; i < 50; ++i) av_log(&second, AV_LOG_ERROR, "invalid padsize\n");
        std::exit(0);  // a program's end, which reports what is still being counted
    });
    EXPECT_EQ(1, Shown(out, "invalid padsize")) << out;
    EXPECT_EQ(249, Reported(out, "invalid padsize")) << out;
    EXPECT_EQ(1, Shown(out, "co located POCs unavailable")) << out;
    EXPECT_EQ(199, Reported(out, "co located POCs unavailable")) << out;
    EXPECT_EQ(1, Shown(out, "decode_slice_header error")) << out;
}

TEST(MediaLog, AskedForDebugEveryLineIsWrittenAsItCame) {
    std::string out = StderrOf("debug", [] {
        FakeContext first{H264Class()}, second{H264Class()};
        for (int i = 0; i < 100; ++i) {
            av_log(&first, AV_LOG_ERROR, "co located POCs unavailable\n");
            av_log(&second, AV_LOG_ERROR, "co located POCs unavailable\n");
            av_log(&second, AV_LOG_ERROR, "co located POCs unavailable\n");
        }
    });
    EXPECT_EQ(300, Shown(out, "co located POCs unavailable")) << out;
    EXPECT_EQ(0, Count(out, " came ")) << out;
}

}  // namespace
}  // namespace platform::media
