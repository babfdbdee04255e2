// The audio renderer's clock by script: each case gives the system time step by step (a
// manual clock), what the output tells at each reading, and the runs the renderer writes or
// forgets, and checks every reading the clock gives.
#include "renderers/pulse/audio_clock.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "file/media_time.h"

namespace platform::media {
namespace {

constexpr REFERENCE_TIME Ms(double ms) { return static_cast<REFERENCE_TIME>(ms * (kUnitsPerSecond / 1000)); }

struct Step {
    enum Kind { kRead, kStartRun, kForgetRun, kJoining };
    Kind kind = kRead;
    double at_ms = 0;        // kRead: the system time of the reading
    HeardSound sound;        // kRead: what the output tells
    double expect_ms = 0;    // kRead: the clock's reading
    double due_ms = 0;       // kStartRun: the run's first sample is due then
    double foretold_ms = 0;  // kStartRun: and the server's timing says the device gets to it then
    bool joining = false;    // kJoining: whether the late run is still cut to the clock
};

Step Read(double at_ms, bool flowing, double due_ms, bool can_start, double expect_ms) {
    Step step;
    step.at_ms = at_ms;
    step.sound.flowing = flowing;
    step.sound.due = Ms(due_ms);
    step.sound.can_start = can_start;
    step.expect_ms = expect_ms;
    return step;
}
// Nothing heard (not started, ran dry, or no timing yet); a run written would start.
Step Quiet(double at_ms, double expect_ms) { return Read(at_ms, false, 0, true, expect_ms); }
// The sample due at `due_ms` is being heard.
Step Heard(double at_ms, double due_ms, double expect_ms) { return Read(at_ms, true, due_ms, true, expect_ms); }
// Paused, or the server gone: nothing plays and nothing written will start.
Step Held(double at_ms, double expect_ms) { return Read(at_ms, false, 0, false, expect_ms); }
Step StartRun(double due_ms, double foretold_ms) {
    Step step;
    step.kind = Step::kStartRun;
    step.due_ms = due_ms;
    step.foretold_ms = foretold_ms;
    return step;
}
Step ForgetRun() {
    Step step;
    step.kind = Step::kForgetRun;
    return step;
}
Step Joining(bool joining) {
    Step step;
    step.kind = Step::kJoining;
    step.joining = joining;
    return step;
}

struct Script {
    std::string name;
    std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& out, const Script& script) { return out << script.name; }

const Script kScripts[] = {
    {"WithoutSoundItRunsWithTheSystemAndNeverGoesBack",
     {Quiet(1000, 1000), Quiet(1010, 1010), Quiet(1005, 1010),  // a reading overtaken by another thread's
      Quiet(1030, 1030)}},
    {"ItWaitsAtTheFirstSampleOfARunUntilItIsHeard",
     {Quiet(1000, 1000), StartRun(1100, 1100), Quiet(1050, 1050), Quiet(1105, 1100), Quiet(1110, 1100),
      Heard(1112, 1102, 1102), Heard(1122, 1112, 1112)}},
    {"ASlowDeviceIsWaitedForNoLongerThanTheToleranceAndItsRunJoinsLate",
     {Quiet(1000, 1000), StartRun(1100, 1100), Quiet(1100, 1100),
      Quiet(1120, 1100),  // the wait is up only after the tolerance
      Joining(false), Quiet(1121, 1101), Joining(true), Heard(1200, 1110, 1180),  // far behind: the clock runs on
      Joining(true), Heard(1210, 1189, 1189),                                     // cut to the clock, in step again
      Joining(false), Heard(1220, 1199, 1199)}},
    {"SoundAheadIsCaughtUpAtAQuarterMoreNeverJumpedTo",
     {Quiet(1000, 1000), Heard(1010, 1050, 1012.5), Heard(1020, 1060, 1025), Heard(1100, 1140, 1125),
      Heard(1160, 1200, 1200), Heard(1170, 1210, 1210)}},
    {"AnUnderrunRunsOnWithTheSystemAndTheSoundThatComesBackNeverTakesItBack",
     {Quiet(1000, 1000), Heard(1010, 1010, 1010), Quiet(1020, 1020), Quiet(1040, 1040), Heard(1050, 1045, 1045),
      Heard(1060, 1030, 1045)}},
    {"WhilePausedItRunsOnAndARunWrittenMeanwhileIsNotWaitedFor",
     {Heard(1000, 1000, 1000), StartRun(1020, 1020), Held(1030, 1030), Held(1040, 1040),
      Quiet(1045, 1045),  // resumed after the wait was up: the run joins
      Joining(true), Heard(1060, 1060, 1060), Joining(false), Held(1070, 1070),
      Held(1500, 1500),  // a long pause, then a run written once resumed
      StartRun(1600, 1600), Quiet(1550, 1550), Quiet(1590, 1590), Quiet(1605, 1600), Heard(1610, 1601, 1601)}},
    {"WithoutAServerItRunsOnAndTheNewStreamsRunJoinsAsAnyOther",
     {Heard(1000, 1000, 1000), Held(1100, 1100), Held(1500, 1500), StartRun(1650, 1650), Quiet(1600, 1600),
      Quiet(1660, 1650), Heard(1665, 1651, 1651), StartRun(1800, 1830),
      Held(1830, 1816)}},  // lost again before the run started
    {"AFlushForgetsTheRunWaitedForOrJoining",
     {Quiet(1000, 1000), StartRun(1100, 1100), Quiet(1105, 1100), ForgetRun(),
      Quiet(1110, 1105),  // on from where it waited
      StartRun(1130, 1125), Quiet(1120, 1115), Quiet(1140, 1130), Heard(1150, 1131, 1131), StartRun(1200, 1200),
      Quiet(1200, 1181), Quiet(1221, 1202), Joining(true), ForgetRun(), Joining(false),
      Heard(1231, 1150, 1202)}},  // behind, not joining: the clock keeps its reading
};

class AudioClockScript : public testing::TestWithParam<Script> {};

TEST_P(AudioClockScript, ReadsAsScripted) {
    AudioClock clock;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.kind) {
        case Step::kRead:
            EXPECT_EQ(clock.Read(Ms(step.at_ms), step.sound), Ms(step.expect_ms)) << "at " << step.at_ms << " ms";
            break;
        case Step::kStartRun: clock.StartRun(Ms(step.due_ms), Ms(step.foretold_ms)); break;
        case Step::kForgetRun: clock.ForgetRun(); break;
        case Step::kJoining: EXPECT_EQ(clock.Joining(), step.joining); break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, AudioClockScript, testing::ValuesIn(kScripts),
                         [](const testing::TestParamInfo<Script>& info) { return info.param.name; });

}  // namespace
}  // namespace platform::media
