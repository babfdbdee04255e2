// A sound server of the test's own, that the test may kill and start again at the same
// socket as an upgrade or a crash of the desktop's server does, and an ear on it: what its
// null sink plays, recorded from the sink's monitor. Tests beside it keep the suite's server.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "clips.h"
#include "process.h"

namespace e2e {

class SoundServer {
public:
    SoundServer() = default;
    ~SoundServer();  // kills it
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts it (again, at the same socket) and waits until it answers. Empty when it runs;
    // otherwise what is missing or went wrong.
    std::string Start();
    // Kills it at once: its clients lose their connection, the socket stays behind.
    void Kill();
    std::string Address() const { return "unix:" + folder_.Path() + "/native"; }
    // What a program started on it needs in its environment (see ChildProcess::Start).
    std::vector<std::string> Environment() const;
    // What the null sink played during `duration` from now: mono, 16 bit, kRecordRate a second.
    std::vector<std::int16_t> Record(std::chrono::milliseconds duration) const;

    static constexpr int kRecordRate = 48000;

private:
    TempFolder folder_;
    ChildProcess server_;
};

// The pitch of the loud stretch of `samples` (at SoundServer::kRecordRate) by its zero
// crossings; 0 when less than `seconds` of it is loud.
double TonePitch(const std::vector<std::int16_t>& samples, double seconds);

}  // namespace e2e
