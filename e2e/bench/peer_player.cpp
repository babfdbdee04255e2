/*
 * Builds command lines for ffplay and mpv, and measures one run of such a player: the time to its
 * first picture and its peak memory. The two functions that take a size leave the clip's path off,
 * so it has to be appended before the command is run, as PeerPlayers does. RunPeerPlayer takes the
 * finished command, starts it, waits for the picture in its window, then closes it and clears the
 * desktop.
 */
#include "bench.h"
#include "clips.h"
#include "process.h"

namespace e2e::bench {

namespace {

// The peers' window: the picture's 16:9 in about the client area of windowplayer's 640 x 480.
constexpr int kPeerWidth = 640;
constexpr int kPeerHeight = 360;
constexpr std::chrono::seconds kFirstPictureTimeout{20};
constexpr std::chrono::seconds kEndTimeout{5};

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

PeerPlayer FfplayAtSize(const BenchClip& clip, int width, int height) {
    PeerPlayer ffplay{
        "ffplay",
        {"ffplay", "-loglevel", "error", "-nostats", "-x", std::to_string(width), "-y", std::to_string(height)},
        SizeText(width, height)};
    if (!clip.sound) ffplay.argv.push_back("-an");
    return ffplay;
}

// `stretched` gives up the aspect ratio, so the picture fills the window with no bars. Ignoring
// config files keeps a user's own mpv settings out of the figures.
PeerPlayer MpvAtSize(const BenchClip& clip, int width, int height, bool stretched) {
    PeerPlayer mpv{"mpv",
                   {"mpv", "--no-config", "--really-quiet", "--vo=x11", "--geometry=" + SizeText(width, height)},
                   SizeText(width, height)};
    if (stretched) mpv.argv.push_back("--no-keepaspect");
    if (!clip.sound) mpv.argv.push_back("--no-audio");
    return mpv;
}

std::vector<PeerPlayer> PeerPlayers(const std::string& path, const BenchClip& clip) {
    std::vector<PeerPlayer> peers;
    peers.push_back(FfplayAtSize(clip, kPeerWidth, kPeerHeight));
    if (HaveCommand("mpv")) peers.push_back(MpvAtSize(clip, kPeerWidth, kPeerHeight, false));
    for (PeerPlayer& peer : peers) peer.argv.push_back(path);
    return peers;
}

PlayerRun RunPeerPlayer(Desktop& desktop, const PeerPlayer& peer, const BenchClip& clip,
                        std::chrono::milliseconds play_on) {
    PlayerRun run;
    TempFolder folder;
    BenchProcess player;
    // The open windows are listed before the launch, so that the player's own window is not among
    // them. The clock starts before it too, so the first picture's time includes the process's
    // start.
    NewWindowFinder finder(desktop, desktop.ClientWindows());
    const auto start = Clock::now();
    if (!player.Start(peer.argv, folder.Path(), folder.Path() + "/player.log")) {
        run.problem = "cannot start " + peer.name;
        return run;
    }
    std::optional<Clock::time_point> shown = WaitForFirstPicture(
        desktop,
        [&]() -> std::optional<Rect> {
            std::optional<Rect> client = finder.ClientArea();
            if (!client) return std::nullopt;
            // The clip is looked for only where it lies in its own shape, within the client area
            // found at the time of the call.
            return FitPicture(*client, clip.width, clip.height);
        },
        kFirstPictureTimeout);
    if (shown) {
        run.first_picture_seconds = Seconds(*shown - start);
        SleepFor(play_on);
    } else {
        run.problem = peer.name + " showed no frame of the clip: " + player.LogTail();
    }
    // Reached after a timeout as well, so a player that showed nothing is still closed and ended.
    if (finder.Window()) desktop.Close(*finder.Window());
    player.End(kEndTimeout);
    run.peak_rss_kib = player.PeakRssKib();
    ClearDesktop(desktop);
    return run;
}

}  // namespace e2e::bench
