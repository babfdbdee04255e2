// The open benchmark's measuring: for one file, FFmpeg's own open, a player's RenderFile and
// first picture, and framestepper's start, each on a fresh graph, with the memory each graph
// took; the median of a number of runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "media.h"
#include "platform_api.h"

namespace open_bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d);

enum Column {
    kFfmpegOpen,
    kRenderFile,
    kFirstPicture,
    kStepperRenderFile,
    kFramesSwitch,
    kFirstGrab,
    kPlayerRss,
    kGrabberRss,
    kColumns
};
extern const char* const kColumnNames[kColumns];

struct Figures {
    double values[kColumns] = {};
    LONGLONG frames = 0;
};

// The renderers the measuring needs: a headless video renderer that notes its first picture,
// the headless audio renderer (sound played on the clock, nowhere).
platform::media::RendererFactory WatchedFactory();

// The median of `count` runs, column by column; false, told why, when a run failed.
bool Measure(const fs::path& path, int count, Figures* median, std::string* why);

}  // namespace open_bench
