/*
 * Runs a private PulseAudio daemon with a null sink and measures what is played into it. Start
 * launches the daemon with its socket inside folder_, so a restart comes back at the Address that
 * clients were given; Environment sends a program there, and Record captures the sink's monitor.
 * TonePitch turns such a recording into a frequency, or 0 when too little of it is loud.
 */
#include "sound_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop.h"
#include "process.h"

namespace e2e {

namespace {

using namespace std::chrono_literals;

// Louder than this is the tone (the clips' sine is at an eighth of full scale).
constexpr int kLoud = 1000;

}  // namespace

SoundServer::~SoundServer() { Kill(); }

std::string SoundServer::Start() {
    if (folder_.Path().empty()) return "cannot make a folder under /tmp";
    for (const char* tool : {"pulseaudio", "pactl", "parec"}) {
        if (!HaveCommand(tool)) {
            return std::string(tool) +
                   " is missing: install the Debian packages 'pulseaudio' and 'pulseaudio-utils' "
                   "(scripts/setup.sh does)";
        }
    }
    // Ends the server of an earlier Start before another takes over the same socket.
    Kill();
    const std::string log = folder_.Path() + "/pulse.log";
    // As tools/with-desktop starts the suite's server: a null sink, anonymous access.
    const std::string native = "module-native-protocol-unix socket=" + folder_.Path() + "/native auth-anonymous=1";
    const std::vector<std::string> home = {"XDG_RUNTIME_DIR=" + folder_.Path(),
                                           "PULSE_RUNTIME_PATH=" + folder_.Path() + "/pulse", "HOME=" + folder_.Path()};
    // The server stays in the foreground so that Kill reaches it as server_'s own child, and -n
    // leaves out the default script, so just the modules named here are loaded at startup.
    if (!server_.Start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                        "--use-pid-file=no", "--log-target=stderr", "--log-level=error", "-L", native, "-L",
                        "module-null-sink sink_name=null rate=48000", "-L", "module-always-sink"},
                       folder_.Path(), log, home)) {
        return "cannot fork";
    }
    const bool answers = PollFor(10s, [&] { return RunTool({"pactl", "-s", Address(), "info"}) == 0; });
    if (!answers) return "pulseaudio did not answer within 10 s; its log is " + log;
    return "";
}

void SoundServer::Kill() { server_.Kill(); }

std::vector<std::string> SoundServer::Environment() const { return {"PULSE_SERVER=" + Address(), "PULSE_SINK=null"}; }

std::vector<std::int16_t> SoundServer::Record(std::chrono::milliseconds duration) const {
    // parec's raw samples on its standard output, until timeout ends it.
    std::string bytes;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(duration.count()) / 1000);
    // timeout ends parec on purpose, so the exit code says nothing useful and is not looked at.
    RunTool({"timeout", "-s", "INT", seconds, "parec", "-s", Address(), "-d", "null.monitor", "--raw", "--format=s16le",
             "--rate=" + std::to_string(kRecordRate), "--channels=1", "--latency-msec=20"},
            &bytes);
    // Integer division drops an odd last byte, cut off mid-sample.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

double TonePitch(const std::vector<std::int16_t>& samples, double seconds) {
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > kLoud) {
            first = std::min(first, i);
            last = i;
        }
    }
    // With nothing loud, `first` stays at samples.size() and `last` at 0, which also ends here.
    // For 0.5 seconds the span must reach 24000 samples.
    if (first >= last || static_cast<double>(last - first) < seconds * SoundServer::kRecordRate) return 0;
    size_t firstCrossing = 0, lastCrossing = 0;
    // Counts whole periods, not crossings: the first upward crossing brings it from -1 to 0.
    // Crossings at 100, 200 and 300 give 2 periods over 200 samples, so 2 * 48000 / 200 = 480 Hz.
    long crossings = -1;
    for (size_t i = first + 1; i <= last; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings < 0) firstCrossing = i;
            lastCrossing = i;
            ++crossings;
        }
    }
    if (crossings <= 0) return 0;
    return crossings * static_cast<double>(SoundServer::kRecordRate) /
           static_cast<double>(lastCrossing - firstCrossing);
}

}  // namespace e2e
