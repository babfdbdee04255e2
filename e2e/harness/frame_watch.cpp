/*
 * Samples a window's screenshots into a history of decoded frame numbers, then judges that
 * history. WatchFrames gathers the samples through FrameShownIn; the two checks work on the
 * finished history alone and touch no window. Both return an empty string for success, and
 * otherwise the problems found followed by the history.
 */
#include "frame_watch.h"

#include <sstream>

#include "frame_code.h"

namespace e2e {

std::optional<int> FrameShownIn(Desktop& desktop, WindowId window) {
    std::optional<Rect> area = desktop.ClientRect(window);
    if (!area) return std::nullopt;
    return ReadCodedFrame(desktop.Capture(*area));
}

bool VideoFillsClientArea(Desktop& desktop, WindowId window) {
    std::optional<Rect> area = desktop.ClientRect(window);
    if (!area) return false;
    Image shot = desktop.Capture(*area);
    if (shot.width != area->width || shot.height != area->height) return false;  // partly off the screen
    // Both tests are needed: decoding looks only at cell middles and would accept a picture with a
    // narrow border, while the corners say nothing about the cells between them.
    return CodedFrameReachesCorners(shot, 0, 0, shot.width, shot.height) && ReadCodedFrame(shot).has_value();
}

std::vector<size_t> FrameHistory::Restarts() const {
    std::vector<size_t> out;
    // Starts at 1 because each entry is compared with the one before; a history of no or one frame
    // has no restarts.
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i] < frames[i - 1]) out.push_back(i);
    }
    return out;
}

std::string FrameHistory::Describe() const {
    std::ostringstream out;
    out << samples << " screenshots, " << unreadable << " without a whole frame; frames seen:";
    size_t shown = 0;
    for (int f : frames) {
        if (++shown > 200) {
            out << " ...";
            break;
        }
        out << " " << f;
    }
    return out.str();
}

FrameHistory WatchFrames(Desktop& desktop, WindowId window, std::chrono::milliseconds timeout,
                         const std::function<bool(const FrameHistory&)>& enough, std::chrono::milliseconds every) {
    FrameHistory history;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // `enough` is asked before each screenshot, the first time with an empty history, so it must
    // cope with no frames. The deadline is also looked at only here, so the last sample may end
    // after it.
    while (std::chrono::steady_clock::now() < deadline && !enough(history)) {
        ++history.samples;
        std::optional<int> frame = FrameShownIn(desktop, window);
        if (!frame) {
            ++history.unreadable;
        } else if (history.frames.empty() || history.frames.back() != *frame) {
            // A repeat of the last frame isn't stored, even when unreadable samples lie between
            // the two.
            history.frames.push_back(*frame);
        }
        if (every.count() > 0) SleepFor(every);
    }
    return history;
}

std::string CheckLooping(const FrameHistory& history, int frameCount, int restartsNeeded) {
    std::vector<size_t> restarts = history.Restarts();
    std::ostringstream problems;
    if (static_cast<int>(restarts.size()) < restartsNeeded) {
        problems << "started again " << restarts.size() << " times, not " << restartsNeeded << "; ";
    }
    for (size_t at : restarts) {
        // With 50 frames, a restart after 48 or 49 passes and one after 47 is reported. `at` is at
        // least 1, so the entry before it exists.
        int last = history.frames[at - 1], first = history.frames[at];
        // Playback may show the last frame too briefly to be seen, never skip more.
        if (last < frameCount - 2) problems << "went back from frame " << last << ", before the end; ";
        if (first != 0) problems << "started again at frame " << first << ", not at the first; ";
    }
    if (history.frames.size() < 3) problems << "hardly any frames seen; ";
    std::string text = problems.str();
    return text.empty() ? text : text + history.Describe();
}

std::string CheckSteppingForward(const FrameHistory& history, int frameCount, int roundsNeeded) {
    std::ostringstream problems;
    int rounds = 0;
    for (size_t i = 1; i < history.frames.size(); ++i) {
        // The distance forward round the clip; the second remainder is needed because C++ gives a
        // negative one for a step down. With 60 frames, 58 to 3 is 5 forward, while 10 to 7 is 57,
        // above the limit of 45, and counts as going back.
        int step = ((history.frames[i] - history.frames[i - 1]) % frameCount + frameCount) % frameCount;
        if (step > frameCount - frameCount / 4) {
            problems << "went back from frame " << history.frames[i - 1] << " to " << history.frames[i] << "; ";
        }
        if (history.frames[i] < history.frames[i - 1]) ++rounds;
    }
    if (rounds < roundsNeeded) problems << "went round " << rounds << " times, not " << roundsNeeded << "; ";
    // First row for remainders by 2, second by 3. Steps of two through 60 frames from frame 0
    // would show even numbers only, leaving the odd entry false.
    bool remainders[2][3] = {};
    for (int f : history.frames) {
        remainders[0][f % 2] = true;
        remainders[1][f % 3] = true;
    }
    if (!(remainders[0][0] && remainders[0][1] && remainders[1][0] && remainders[1][1] && remainders[1][2])) {
        problems << "frames of some remainder by 2 or 3 never show: steps of more than one frame; ";
    }
    std::string text = problems.str();
    return text.empty() ? text : text + history.Describe();
}

}  // namespace e2e
