// The audio renderer's reference clock, apart from the sound server. While sound flows it
// reads the due time of the sample being heard; otherwise it runs on with the system's,
// waiting briefly at the first sample of a run the server has not started yet. A run the
// server starts later than that joins the clock: the renderer leaves out what it had no time
// for, and the pictures never wait for it. The clock never goes back and never jumps ahead:
// when the sound is found ahead, it hurries after it.
//
// Plain data: the renderer guards it with its own lock and hands it the system time and
// what the output tells with every call, so that a test can drive it by a script.
#pragma once

#include "platform_api.h"

namespace platform::media {

// Gaps and overlaps of sound smaller than this are left alone: timestamps of compressed
// audio jitter. A run's sound behind the clock by more than this is still joining it.
constexpr REFERENCE_TIME kAudioTolerance = 200000;  // 20 ms

// What the output tells at one reading of the clock.
struct HeardSound {
    // The run's sound is reaching the device and the server's timing is known.
    bool flowing = false;
    // While it flows: the due time of the sample being heard (the end of what was written,
    // less the output's latency).
    REFERENCE_TIME due = 0;
    // Neither paused nor without a server: a run that is written will start.
    bool can_start = true;
};

class AudioClock {
public:
    // A run was written whose first sample is due at `first_due`, and the server's timing
    // foretells that the device reaches it at system time `foretold`. Until its sound flows
    // the clock waits at `first_due`, but not past kStartWaitLimit after `foretold`.
    void StartRun(REFERENCE_TIME first_due, REFERENCE_TIME foretold);
    // Flushed or stopped: no run is waited for or joined.
    void ForgetRun();
    // The run started late and its sound is not in step with the clock yet: the renderer
    // cuts what it writes to the clock's time.
    bool Joining() const { return joining_; }

    // The clock's reading at system time `system`; never less than the last reading.
    REFERENCE_TIME Read(REFERENCE_TIME system, const HeardSound& sound);

    // How long past the time the server's timing foretold the clock waits for a new run's
    // sound to start before it runs on without it: no longer than a gap the sound could
    // leave unnoticed. Some outputs take a second or two to wake (Bluetooth); their sound
    // joins later.
    static constexpr REFERENCE_TIME kStartWaitLimit = kAudioTolerance;
    // The clock catches up with sound that runs ahead of it at 1 + 1/kCatchUpDivisor times
    // real time.
    static constexpr REFERENCE_TIME kCatchUpDivisor = 4;

private:
    // The next reading from the last, once the run's state is brought up to `system`.
    REFERENCE_TIME Advance(REFERENCE_TIME system, const HeardSound& sound, bool holding);

    // The run written last, until its sound is heard in step with the clock.
    bool starting_ = false;                // written and not yet heard
    REFERENCE_TIME run_start_ = 0;         // due time of its first sample
    REFERENCE_TIME start_wait_until_ = 0;  // system time the clock stops waiting for it
    bool joining_ = false;                 // it started late: its sound is cut to the clock

    // The readings.
    bool started_ = false;
    REFERENCE_TIME last_ = 0;
    REFERENCE_TIME last_system_ = 0;
};

}  // namespace platform::media
