// Checks files made by other tools than the project's test clips, as framestepper and
// loopplayer would use them: every frame stepped to in order and 20 sought at random, each
// picture's drawn frame number read back, the count compared with ffprobe's, then one
// playthrough in media time through headless renderers. One line a file; run by hand:
//   media_check [--seed N] [--frames N] FILE...   (exit code 1 when any file is wrong)
// --seed picks the sought frames; --frames says how many every file was made with.
// scripts/other-muxers.sh makes a corpus whose pictures carry their numbers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_count.h"
#include "frame_stepping.h"
#include "media.h"
#include "platform_api.h"
#include "play_through.h"

namespace {

using media_check::Miss;

constexpr unsigned kDefaultSeed = 1;
constexpr size_t kMissesShown = 5;
constexpr int kUsageExit = 2;
constexpr long long kAnyCount = -1;

// "23 showed 14"; with `from`, "23 (from 61) showed 14"; "again" when it was the picture
// already held.
std::string MissText(const std::vector<Miss>& misses, bool from) {
    std::string text;
    for (size_t i = 0; i < misses.size() && i < kMissesShown; ++i) {
        if (!text.empty()) text += ", ";
        const Miss& m = misses[i];
        text += std::to_string(m.frame);
        if (from && m.from != media_check::kNoFrame) text += " (from " + std::to_string(m.from) + ")";
        text += " showed ";
        if (m.drawn == media_check::kNoPicture) {
            text += "nothing";
        } else if (m.drawn == media_check::kNoNumber) {
            text += "no number";
        } else {
            text += std::to_string(m.drawn);
            if (m.drawn == m.before) text += " again";
        }
    }
    if (misses.size() > kMissesShown) text += ", ...";
    return text;
}

// One file: its line printed; true when everything held.
// `expected` frames, when not kAnyCount, is what the file was made with.
bool CheckFile(const std::string& path, unsigned seed, long long expected) {
    long long probed = media_check::ProbeFrameCount(path);
    media_check::SteppingResult steps = media_check::StepThrough(path, seed);
    media_check::PlayResult play = media_check::PlayThrough(path);

    std::vector<std::string> faults;
    std::string line;
    if (!steps.failure.empty()) {
        faults.push_back("graph");
        line += "steps: " + steps.failure;
    } else {
        // What the file was made with is the truth where it is known: ffprobe reads with FFmpeg's
        // demuxer, which loses frames the graph finds (ASF packets padded as GStreamer pads them).
        bool count_ok = expected == kAnyCount ? probed < 0 || probed == steps.frames : expected == steps.frames;
        if (!count_ok) faults.push_back("count");
        if (!steps.wrong.empty() || !steps.stuck.empty()) faults.push_back("steps");
        if (steps.seeks_right != media_check::kRandomSeeks) faults.push_back("seeks");
        line += "frames " + std::to_string(steps.frames) + " (ffprobe " +
                (probed < 0 ? std::string("no count") : std::to_string(probed)) +
                (expected == kAnyCount ? "" : ", made " + std::to_string(expected)) + ")";
        line += ", right " + std::to_string(steps.right) + "/" + std::to_string(steps.frames);
        if (!steps.wrong.empty())
            line += ", wrong " + std::to_string(steps.wrong.size()) + ": " + MissText(steps.wrong, false);
        if (!steps.stuck.empty()) line += ", stuck: " + steps.stuck;
        line += "; seeks " + std::to_string(steps.seeks_right) + "/" + std::to_string(media_check::kRandomSeeks);
        if (!steps.wrong_seeks.empty()) line += " (" + MissText(steps.wrong_seeks, true) + ")";
        line += "; step events " + steps.events.Text();
    }
    line += " | play: ";
    if (!play.failure.empty()) {
        faults.push_back("play");
        line += play.failure;
    } else {
        char timing[96];
        std::snprintf(timing, sizeof timing, " after %.1f s of %.1f s", play.seconds, play.duration);
        line += play.end == 0
                    ? "no end within " + std::to_string(play.bound_ms / media_check::kMillisecondsPerSecond) + " s"
                    : media_check::EventName(play.end) + timing;
        bool whole = play.shown > 0 && play.first == 0 && play.out_of_order == 0 &&
                     (!steps.failure.empty() || play.last == steps.frames - 1);
        if (play.end != EC_COMPLETE || !whole) faults.push_back("play");
        line += ", shown " + std::to_string(play.shown);
        if (play.shown > 0) line += " (" + std::to_string(play.first) + ".." + std::to_string(play.last) + ")";
        if (play.out_of_order > 0) line += ", " + std::to_string(play.out_of_order) + " out of order";
        if (play.late_dropped > 0) line += ", " + std::to_string(play.late_dropped) + " late";
        line += play.sound ? ", sound " + std::to_string(play.sound_samples) + " samples" : ", no sound";
        if (play.render != S_OK) line += ", " + media_check::HresultText("RenderFile", play.render);
        line += "; events " + play.events.Text();
    }
    std::string verdict = "OK";
    if (!faults.empty()) {
        verdict = "FAIL(";
        for (size_t i = 0; i < faults.size(); ++i) verdict += (i ? "," : "") + faults[i];
        verdict += ")";
    }
    std::printf("%s %s: %s\n", verdict.c_str(), path.c_str(), line.c_str());
    std::fflush(stdout);
    return faults.empty();
}

}  // namespace

int main(int argc, char** argv) {
    unsigned seed = kDefaultSeed;
    long long expected = kAnyCount;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            expected = std::strtoll(argv[++i], nullptr, 10);
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.empty()) {
        std::fprintf(stderr, "usage: media_check [--seed N] [--frames N] FILE...\n");
        return kUsageExit;
    }
    if (!media_check::FfprobeInstalled()) {
        std::fprintf(stderr, "media_check: ffprobe is needed to count frames: apt-get install ffmpeg\n");
        return kUsageExit;
    }
    CoInitialize(nullptr);
    platform::media::RegisterClasses();
    int wrong = 0;
    for (const std::string& path : paths)
        if (!CheckFile(path, seed, expected)) ++wrong;
    CoUninitialize();
    std::printf("%zu files, %d wrong\n", paths.size(), wrong);
    return wrong == 0 ? 0 : 1;
}
