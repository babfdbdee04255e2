// A sound server of the test's own, beside the suite's shared one, that the test may kill
// and start again at the same socket, as a PipeWire or PulseAudio upgrade or a crash does.
// Started as tools/with-desktop starts the suite's: a null sink named "null", anonymous
// access on a unix socket.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace audio_test {

class PrivateSoundServer {
public:
    PrivateSoundServer() {
        char name[] = "/tmp/pictorn-pulse.XXXXXX";
        if (mkdtemp(name)) dir_ = name;
    }
    ~PrivateSoundServer() {
        Kill();
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    std::string Address() const { return "unix:" + dir_ + "/native"; }
    const std::string& Error() const { return error_; }

    // Starts the server (again, at the same socket) and waits until it answers.
    bool Start() {
        if (dir_.empty()) return Fail("cannot make a folder under /tmp");
        if (!Have("pulseaudio") || !Have("pactl"))
            return Fail(
                "pulseaudio or pactl is missing: install the Debian packages 'pulseaudio' and "
                "'pulseaudio-utils' (scripts/setup.sh does)");
        Kill();
        const std::string log = dir_ + "/pulse.log";
        pid_ = fork();
        if (pid_ == 0) {
            setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
            setenv("PULSE_RUNTIME_PATH", (dir_ + "/pulse").c_str(), 1);
            setenv("HOME", dir_.c_str(), 1);
            if (!std::freopen(log.c_str(), "a", stderr)) _exit(126);
            const std::string native = "module-native-protocol-unix socket=" + dir_ + "/native auth-anonymous=1";
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                   "--use-pid-file=no", "--log-target=stderr", "--log-level=error", "-L", native.c_str(), "-L",
                   "module-null-sink sink_name=null rate=48000", "-L", "module-always-sink",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) return Fail("cannot fork");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (Answers()) return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return Fail("pulseaudio ended at once; its log is " + log);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Fail("pulseaudio did not answer within 10 s; its log is " + log);
    }

    // Ends it as a crash does: clients lose their connection, the socket stays behind.
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    bool Answers() const { return Pactl("info").first == 0; }

    // How many playback streams process `pid` has on the server.
    int PlaybackStreamsOf(pid_t pid) const {
        auto [status, text] = Pactl("list sink-inputs");
        if (status != 0) return 0;
        const std::string mark = "application.process.id = \"" + std::to_string(pid) + "\"";
        int count = 0;
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++count;
        return count;
    }

private:
    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }
    static bool Have(const char* command) {
        return std::system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
    }
    std::pair<int, std::string> Pactl(const std::string& arguments) const {
        const std::string command = "pactl -s '" + Address() + "' " + arguments + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return {-1, ""};
        std::string text;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        return {pclose(pipe), text};
    }

    std::string dir_;
    std::string error_;
    pid_t pid_ = -1;
};

}  // namespace audio_test
