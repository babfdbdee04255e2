#include "renderers/pulse/audio_clock.h"

#include <algorithm>

namespace platform::media {

void AudioClock::StartRun(REFERENCE_TIME first_due, REFERENCE_TIME foretold) {
    run_start_ = first_due;
    starting_ = true;
    joining_ = false;
    start_wait_until_ = foretold + kStartWaitLimit;
}

void AudioClock::ForgetRun() {
    starting_ = false;
    joining_ = false;
}

REFERENCE_TIME AudioClock::Read(REFERENCE_TIME system, const HeardSound& sound) {
    if (sound.flowing) starting_ = false;
    if (starting_ && system > start_wait_until_) {
        starting_ = false;
        joining_ = true;
    }
    // Paused, or the server gone: nothing will start, so there is nothing to wait for.
    return Advance(system, sound, starting_ && sound.can_start);
}

REFERENCE_TIME AudioClock::Advance(REFERENCE_TIME system, const HeardSound& sound, bool holding) {
    // A reading overtaken by another thread's would count the time between them twice.
    if (started_) system = std::max(system, last_system_);
    const REFERENCE_TIME free_running = last_ + (system - last_system_);
    REFERENCE_TIME now;
    if (!started_) {
        started_ = true;
        now = system;
    } else if (sound.flowing && joining_ && sound.due < free_running - kAudioTolerance) {
        // A run that started late is behind the clock until the renderer has cut it to the
        // clock's time: the clock runs on rather than wait for it.
        now = free_running;
    } else if (sound.flowing) {
        // The sound's own position. When it runs ahead of the clock (a run that started
        // sooner than the server's timing said, or the timing catching up in a jump), the
        // clock hurries after it instead of jumping, so that pictures already timed on the
        // clock are not all late at once.
        joining_ = false;  // in step again
        now = std::min(sound.due, free_running + (system - last_system_) / kCatchUpDivisor);
    } else {
        now = free_running;
        // A new run's sound is queued but the server has not started it yet: the clock
        // waits at its first sample (briefly), so that neither the pictures nor the sound
        // that follows run ahead of what is heard.
        if (holding) now = std::min(now, run_start_);
    }
    now = std::max(now, last_);
    last_ = now;
    last_system_ = system;
    return now;
}

}  // namespace platform::media
