// One run of a player under the ear and the eye: the recording starts before the player, the
// eye once the window that shows the picture is in its place, and both stop before the player
// is closed.
#include <memory>

#include "clips.h"
#include "heard_sync.h"
#include "process.h"

namespace e2e::bench {

namespace {

constexpr std::chrono::seconds kWindowTimeout{20};
constexpr std::chrono::seconds kEndTimeout{15};
// The window manager places and the player settles: the eye's place is read after this, and
// the first second it watches is left out of the figures.
constexpr std::chrono::milliseconds kSettles{1500};
constexpr std::chrono::seconds kLeftOut{1};

// What starting a player leaves for RunHeard: `problem` stays empty on success, and `picture` is a
// function because the place is asked for again once the window has settled.
struct Started {
    BenchProcess process;
    std::optional<WindowId> window;  // the one to close, which ends the player
    std::function<std::optional<Rect>()> picture;
    std::string problem;
};

// Types the path into the player's dialog but leaves Return for last, so that the windows open
// before playback can be listed first. With a `main_title` the picture is that window's client
// area; otherwise it is looked for in a window that appears after Return.
void StartOurs(Desktop& desktop, const HeardPlayer& player, const std::string& path, const std::string& folder,
               Started* started) {
    if (!started->process.Start(player.argv, folder, folder + "/program.log")) {
        started->problem = "cannot start " + player.argv.front();
        return;
    }
    started->problem = TypePathIntoDialog(desktop, path);
    if (!started->problem.empty()) return;
    std::optional<WindowId> main;
    if (!player.main_title.empty()) {
        main = desktop.FindByTitle(player.main_title);
        if (!main) {
            started->problem = "no window \"" + player.main_title + "\"";
            return;
        }
    }
    auto renderer = std::make_shared<NewWindowFinder>(desktop, desktop.ClientWindows());
    PressReturn();
    if (main) {
        started->window = main;
        started->picture = [&desktop, main] { return desktop.ClientRect(*main); };
    } else {
        // The lambda shares ownership of the finder, which has to outlive this function.
        started->picture = [renderer] { return renderer->ClientArea(); };
        PollFor(kWindowTimeout, [&] { return renderer->ClientArea().has_value(); });
        started->window = renderer->Window();
    }
}

// The clip's path goes last on the peer's command line, with no dialog. A wait that runs out sets
// no problem here; where it leaves `window` empty, RunHeard reports it.
void StartPeer(Desktop& desktop, const HeardPlayer& player, const std::string& path, const std::string& folder,
               Started* started) {
    auto finder = std::make_shared<NewWindowFinder>(desktop, desktop.ClientWindows());
    std::vector<std::string> argv = player.argv;
    argv.push_back(path);
    if (!started->process.Start(argv, folder, folder + "/player.log")) {
        started->problem = "cannot start " + player.name;
        return;
    }
    started->picture = [finder] { return finder->ClientArea(); };
    PollFor(kWindowTimeout, [&] { return finder->ClientArea().has_value(); });
    started->window = finder->Window();
}

}  // namespace

// Fills in a run's offsets and spreads, or its problem. Once the ear has started, failures too go
// through the closing steps at the end, so a failed start still ends the process and clears the
// desktop.
HeardRun RunHeard(Desktop& desktop, const HeardPlayer& player, const std::string& path, int seconds) {
    HeardRun run;
    TempFolder folder;
    Ear ear;
    run.problem = ear.Start();
    if (!run.problem.empty()) return run;
    Started started;
    if (player.ours) {
        StartOurs(desktop, player, path, folder.Path(), &started);
    } else {
        StartPeer(desktop, player, path, folder.Path(), &started);
    }
    Eye eye;
    if (started.problem.empty() && !started.window) started.problem = player.name + " showed no window";
    if (started.problem.empty()) {
        SleepFor(kSettles);
        std::optional<Rect> picture = started.picture();
        if (!picture || picture->width <= 0 || picture->height <= 0) {
            started.problem = player.name + "'s window is gone";
        } else {
            eye.Start(picture->x + picture->width / 2, picture->y + picture->height / 2);
            // With `seconds` at 10 the eye watches for 11 s, and PairOffsets skips the flashes
            // before this time.
            const Clock::time_point from = Clock::now() + kLeftOut;
            SleepFor(kLeftOut + std::chrono::seconds(seconds));
            // Both must stop before their results are read: Eye::Stop joins the thread that fills
            // the flashes, and Ear::Stop fits the line that Beeps uses to turn frames into times.
            eye.Stop();
            ear.Stop();
            run.offsets = PairOffsets(eye.Flashes(), ear.Beeps(), from, &run.unpaired);
            run.reads = eye.ReadIntervals();
            run.mapping = ear.MappingSpread();
            if (!eye.Problem().empty()) started.problem = eye.Problem();
            if (run.offsets.empty()) started.problem = player.name + ": no flash heard with its beep";
        }
    }
    // The log's tail is taken here, before the player is closed, so it shows the output up to the
    // failure.
    if (!started.problem.empty()) run.problem = started.problem + "; its output: " + started.process.LogTail();
    if (started.window) desktop.Close(*started.window);
    started.process.End(kEndTimeout);
    ClearDesktop(desktop);
    return run;
}

}  // namespace e2e::bench
