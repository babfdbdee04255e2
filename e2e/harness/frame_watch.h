// Watching a window play: which coded frames it shows, in which order, over time.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop.h"

namespace e2e {

// The frame shown stretched over the window's client area; nothing when it shows none whole.
std::optional<int> FrameShownIn(Desktop& desktop, WindowId window);
// True when the video reaches all four edges of the window's client area.
bool VideoFillsClientArea(Desktop& desktop, WindowId window);

struct FrameHistory {
    std::vector<int> frames;  // the frames seen, each change once
    int samples = 0;
    int unreadable = 0;  // screenshots that showed no frame whole

    // Places where the frames went back (a start again): index i means frames[i] < frames[i-1].
    std::vector<size_t> Restarts() const;
    std::string Describe() const;
};

// Samples the window until `enough` says so or the time is up.
FrameHistory WatchFrames(Desktop& desktop, WindowId window, std::chrono::milliseconds timeout,
                         const std::function<bool(const FrameHistory&)>& enough,
                         std::chrono::milliseconds every = std::chrono::milliseconds(10));

// A window that plays a clip of `frameCount` frames over and over: between restarts the frames
// only go forward; each restart comes after one of the last frames and goes to the first
// frame. Empty when that holds for the history, otherwise what did not.
std::string CheckLooping(const FrameHistory& history, int frameCount, int restartsNeeded);

// A window that steps through a clip of `frameCount` frames faster than screenshots follow:
// from one screenshot to the next the frames move forward, round and round, never back by a
// few frames. Between two screenshots of a loaded machine a fast stepper may well cover half
// the clip, so only a move of less than a clip's quarter back counts as going back; a step of more than one frame would leave out every other frame (or two of
// three) in every round, so over many rounds frames of every remainder by 2 and by 3 show up.
// Empty when that holds, otherwise what did not.
std::string CheckSteppingForward(const FrameHistory& history, int frameCount, int roundsNeeded);

}  // namespace e2e
