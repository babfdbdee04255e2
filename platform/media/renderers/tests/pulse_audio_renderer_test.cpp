// The audio renderer through the graph's interface, on a real PulseAudio server: samples
// are heard at their due time on the renderer's own clock, the end of a segment is reported
// once heard, a flush forgets it, and without a server Connect fails fast.
#include "renderers/pulse/pulse_audio_renderer.h"
#include "file/media_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_test_support.h"
#include "private_sound_server.h"

namespace platform::media {
namespace {

using namespace std::chrono_literals;
using audio_test::MonitorRecorder;

class RecordingEvents : public RendererEvents {
public:
    void EndOfSegmentReached(Generation generation) override {
        const REFERENCE_TIME on_clock = clock ? clock->Now() : 0;
        std::lock_guard<std::mutex> lock(mutex);
        ends.push_back(generation);
        end_clocks.push_back(on_clock);
        end_time = std::chrono::steady_clock::now();
    }
    void UserAbort() override { ++aborts; }
    void RenderError(HRESULT) override { ++errors; }

    std::mutex mutex;
    ReferenceClock* clock = nullptr;  // when set, read at each end
    std::vector<Generation> ends;
    std::vector<REFERENCE_TIME> end_clocks;
    std::chrono::steady_clock::time_point end_time;
    std::atomic<int> aborts{0};
    std::atomic<int> errors{0};
};

constexpr int kRate = 44100;
constexpr REFERENCE_TIME kSecond = platform::media::kUnitsPerSecond;
// The renderer's clock hurries after sound that runs ahead at 1 + 1 / kCatchUpDivisor times
// real time; more than kJumpMs beyond that between two readings is a jump.
constexpr double kCatchUpDivisor = 4;
constexpr double kJumpMs = 5.0;

// Feeds `seconds` of a tone in 40 ms buffers, due from the time `first_due` gives on, as
// the graph does. The due time is taken once the tone is made, just before the first
// buffer goes, as the graph takes it at the segment's first sample: whatever else the
// machine is doing, the run is no later than its lead. Returns how many buffers the
// renderer left out.
int Feed(AudioRenderer& renderer, Generation generation, const std::function<REFERENCE_TIME()>& first_due, double hz,
         double seconds) {
    const int per_buffer = kRate / 25;
    auto tone = audio_test::Tone(hz, kRate, 2, seconds);
    const size_t frames = tone.size() / 2;
    const REFERENCE_TIME due = first_due();
    int left_out = 0;
    for (size_t at = 0; at < frames; at += per_buffer) {
        AudioBuffer b;
        size_t n = std::min<size_t>(per_buffer, frames - at);
        b.samples.assign(tone.begin() + static_cast<long>(at * 2), tone.begin() + static_cast<long>((at + n) * 2));
        b.media_time = static_cast<REFERENCE_TIME>(at) * kSecond / kRate;
        b.due = due + b.media_time;
        b.generation = generation;
        // S_FALSE leaves a buffer out (late, or flushed) and the graph goes on with the next.
        HRESULT hr = renderer.Write(b);
        if (FAILED(hr)) return left_out;
        if (hr == S_FALSE) ++left_out;
    }
    return left_out;
}

int Feed(AudioRenderer& renderer, Generation generation, REFERENCE_TIME first_due, double hz, double seconds) {
    return Feed(
        renderer, generation, [first_due] { return first_due; }, hz, seconds);
}

TEST(AudioRenderer, PlaysAtTheDueTimeOnItsOwnClockAndReportsTheEndOnceHeard) {
    MonitorRecorder recorder;
    ASSERT_EQ(recorder.Error(), "");
    ASSERT_TRUE(recorder.WaitUntilRecording());
    RecordingEvents events;
    auto renderer = CreatePulseAudioRenderer();
    ASSERT_EQ(renderer->Connect({kRate, 2}, &events), S_OK) << "no sound server: run under with-desktop --sound";
    ReferenceClock* clock = renderer->Clock();
    ASSERT_TRUE(clock);
    renderer->Run();
    const REFERENCE_TIME due = clock->Now() + kSecond / 2;
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        Feed(*renderer, 1, due, 1000, 1.5);
        renderer->EndOfStream(1);
        fed = true;
    });
    // When the clock reaches the due time, by the test's watch.
    while (clock->Now() < due) std::this_thread::sleep_for(1ms);
    double due_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - recorder.start_).count();
    feeder.join();
    for (int i = 0; i < 400; ++i) {
        {
            std::lock_guard<std::mutex> lock(events.mutex);
            if (!events.ends.empty()) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard<std::mutex> lock(events.mutex);
        ASSERT_EQ(events.ends.size(), 1u);
        EXPECT_EQ(events.ends[0], 1u);
    }
    // The end comes once the sound is over: the clock has passed the last sample's due time.
    EXPECT_GE(clock->Now(), due + kSecond * 3 / 2 - kSecond / 20);
    auto samples = recorder.Samples();
    EXPECT_NEAR(audio_test::MeasureHz(samples), 1000, 10);
    double first_sound = recorder.FirstSoundSeconds();
    ASSERT_GE(first_sound, 0);
    // Heard when the clock said so; the monitor adds a few tens of milliseconds of its own.
    EXPECT_NEAR(first_sound, due_seconds, 0.08);
}

TEST(AudioRenderer, ClockRunsInRealTimeWithoutSoundAndNeverGoesBack) {
    RecordingEvents events;
    auto renderer = CreatePulseAudioRenderer();
    ASSERT_EQ(renderer->Connect({48000, 1}, &events), S_OK);
    ReferenceClock* clock = renderer->Clock();
    ASSERT_TRUE(clock);
    auto t0 = std::chrono::steady_clock::now();
    REFERENCE_TIME c0 = clock->Now(), previous = c0;
    bool backwards = false;
    while (std::chrono::steady_clock::now() - t0 < 400ms) {
        REFERENCE_TIME c = clock->Now();
        backwards |= c < previous;
        previous = c;
        std::this_thread::sleep_for(2ms);
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(backwards);
    EXPECT_NEAR((previous - c0) / 1e7, wall, 0.02);

    // Through a run of sound, a flush and a pause it still never goes back.
    renderer->Run();
    std::thread feeder([&] { Feed(*renderer, 1, clock->Now() + kSecond / 10, 500, 1.0); });
    auto t1 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t1 < 600ms) {
        REFERENCE_TIME c = clock->Now();
        backwards |= c < previous;
        previous = c;
        std::this_thread::sleep_for(1ms);
    }
    renderer->Flush(2);
    feeder.join();
    renderer->Pause();
    for (int i = 0; i < 200; ++i) {
        REFERENCE_TIME c = clock->Now();
        backwards |= c < previous;
        previous = c;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(backwards);
}

// While sound flows the clock reads the output's position, not the end of what was written
// less the latency: a write the output counts before the renderer has booked it made the
// clock stall by a piece (10 ms) and hurry after the sound again, many times a second.
TEST(AudioRenderer, ClockKeepsInStepWithTheSoundWhileItIsWritten) {
    // Recorded, the null sink renders as little ahead as a sound card, and the run's sound
    // starts when its timing said.
    MonitorRecorder recorder;
    ASSERT_EQ(recorder.Error(), "");
    ASSERT_TRUE(recorder.WaitUntilRecording());
    RecordingEvents events;
    auto renderer = CreatePulseAudioRenderer();
    ASSERT_EQ(renderer->Connect({kRate, 2}, &events), S_OK) << "no sound server: run under with-desktop --sound";
    ReferenceClock* clock = renderer->Clock();
    ASSERT_TRUE(clock);
    renderer->Run();
    std::thread feeder([&] { Feed(*renderer, 1, clock->Now() + kSecond / 10, 1000, 3.0); });
    // The clock against the test's watch, from once the sound has surely started (a second
    // in) to before it ends; a reading the test was preempted in the middle of is left out.
    std::this_thread::sleep_for(1s);
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    constexpr auto kReadingWithin = 200us;
    std::vector<double> ahead_ms;
    while (std::chrono::steady_clock::now() < until) {
        const auto before = std::chrono::steady_clock::now();
        const REFERENCE_TIME c = clock->Now();
        const auto after = std::chrono::steady_clock::now();
        if (after - before < kReadingWithin) {
            const double watch = std::chrono::duration<double, std::milli>(before.time_since_epoch()).count();
            ahead_ms.push_back(static_cast<double>(c) / (kSecond / 1000) - watch);
        }
        std::this_thread::sleep_for(1ms);
    }
    feeder.join();
    ASSERT_GT(ahead_ms.size(), 100u);
    const auto [least, most] = std::minmax_element(ahead_ms.begin(), ahead_ms.end());
    // The sound's own clock may run a little off the system's, and each timing report moves
    // it by a fraction of a millisecond; a stall of a piece is far more.
    EXPECT_LT(*most - *least, 3.0) << "the clock stalled or jumped against the system's while sound flowed";
}

TEST(AudioRenderer, AFlushForgetsTheSegmentAndItsEnd) {
    MonitorRecorder recorder;
    ASSERT_TRUE(recorder.WaitUntilRecording());
    RecordingEvents events;
    auto renderer = CreatePulseAudioRenderer();
    ASSERT_EQ(renderer->Connect({kRate, 2}, &events), S_OK);
    ReferenceClock* clock = renderer->Clock();
    renderer->Run();
    std::thread feeder([&] {
        Feed(*renderer, 1, clock->Now() + kSecond / 10, 1000, 3.0);
        renderer->EndOfStream(1);  // stale by now: must be ignored
    });
    std::this_thread::sleep_for(400ms);
    auto flushed_at = recorder.Samples().size();
    renderer->Flush(2);
    feeder.join();  // the flush frees a writer blocked on a full device
    AudioBuffer stale;
    stale.samples.assign(2000, 1000);
    stale.generation = 1;
    EXPECT_EQ(renderer->Write(stale), S_FALSE);
    std::this_thread::sleep_for(700ms);
    auto samples = recorder.Samples();
    std::vector<std::int16_t> after(samples.begin() + static_cast<long>(flushed_at), samples.end());
    auto sound = audio_test::FindSound(after);
    if (sound.found) {
        EXPECT_LT(static_cast<double>(sound.last) / audio_test::kMonitorRate, 0.4)
            << "the flushed segment went on playing";
    }
    std::lock_guard<std::mutex> lock(events.mutex);
    EXPECT_TRUE(events.ends.empty());
}

// The graph stops while its decoder is writing (a program closed at once after the file
// was opened): the writer is let go, and what it still hands over before the graph runs
// again is refused, not written into a corked stream that would never take it.
TEST(AudioRenderer, AStopFreesTheWriterAndRefusesWhatStillComesUntilTheGraphRunsAgain) {
    MonitorRecorder recorder;
    ASSERT_TRUE(recorder.WaitUntilRecording());
    RecordingEvents events;
    auto renderer = CreatePulseAudioRenderer();
    ASSERT_EQ(renderer->Connect({kRate, 2}, &events), S_OK);
    ReferenceClock* clock = renderer->Clock();
    renderer->Run();
    auto feeding = std::async(std::launch::async, [&] { Feed(*renderer, 1, clock->Now() + kSecond / 10, 1000, 6.0); });
    std::this_thread::sleep_for(400ms);
    renderer->Stop();
    EXPECT_EQ(feeding.wait_for(3s), std::future_status::ready) << "a stop left the writer blocked";

    // More than the stream holds: written into the stopped stream it would wait for good.
    auto late = std::async(std::launch::async, [&] {
        AudioBuffer b;
        b.samples = audio_test::Tone(1000, kRate, 2, 5.0);
        b.due = clock->Now();
        b.generation = 1;
        return renderer->Write(b);
    });
    const bool returned = late.wait_for(3s) == std::future_status::ready;
    EXPECT_TRUE(returned) << "a buffer of the stopped segment was written into the stopped stream";
    renderer->Flush(2);  // lets it go if it was
    const HRESULT late_result = late.get();
    if (returned) {
        EXPECT_EQ(late_result, S_FALSE);
    }
    feeding.wait();

    // Runs again as after any stop: flushed to the new segment, then run, and heard.
    renderer->Run();
    const auto heard_from = recorder.Samples().size();
    Feed(*renderer, 2, clock->Now() + kSecond / 10, 500, 0.5);
    std::this_thread::sleep_for(900ms);
    auto samples = recorder.Samples();
    std::vector<std::int16_t> after(samples.begin() + static_cast<long>(heard_from), samples.end());
    EXPECT_NEAR(audio_test::MeasureHz(after), 500, 10) << "nothing of the new run was heard after the stop";
}

// Rewinds as a loop makes them: a flush, then a new run due a moment from now.
class Rewinds {
public:
    explicit Rewinds(AudioRenderer& renderer) : renderer_(renderer), clock_(*renderer.Clock()) {}
    // Starts run `round`: `lead` from its first buffer (and the device's start delay after it,
    // as the graph leads, when `as_the_graph`), `seconds` of a tone. While it plays, `watch`
    // is called about every millisecond; returns the run's first due time.
    template <typename Watch>
    REFERENCE_TIME Play(Generation round, REFERENCE_TIME lead, bool as_the_graph, double seconds,
                        RecordingEvents& events, Watch watch) {
        if (round > 1) renderer_.Flush(round);
        std::promise<REFERENCE_TIME> due_told;
        std::thread feeder([&] {
            Feed(
                renderer_, round,
                [&] {
                    const REFERENCE_TIME due = clock_.Now() + lead + (as_the_graph ? renderer_.StartDelay() : 0);
                    due_told.set_value(due);
                    return due;
                },
                500, seconds);
            renderer_.EndOfStream(round);
        });
        const REFERENCE_TIME due = due_told.get_future().get();
        for (;;) {
            bool ended;
            {
                std::lock_guard<std::mutex> lock(events.mutex);
                ended = events.ends.size() >= round;
            }
            // Once more after the end, which may have come just after the last look.
            if (!watch(due) || ended) break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        feeder.join();
        return due;
    }

private:
    AudioRenderer& renderer_;
    ReferenceClock& clock_;
};

TEST(AudioRenderer, ClockHardlyWaitsForASlowDeviceAndNeverJumpsAhead) {
    // No monitor recorder here: the null sink then runs with its long default latency, where
    // it plays out up to two seconds it rendered ahead before it reaches a new stream, and
    // the server's timing for a new run settles a block later.
    RecordingEvents events;
    auto renderer = CreatePulseAudioRenderer();
    ASSERT_EQ(renderer->Connect({kRate, 2}, &events), S_OK) << "no sound server: run under with-desktop --sound";
    ReferenceClock* clock = renderer->Clock();
    events.clock = clock;
    renderer->Run();
    Rewinds rewinds(*renderer);
    for (Generation round = 1; round <= 4; ++round) {
        // The first run opens with half a second of silence, the others as a loop's rewind.
        const REFERENCE_TIME lead = round == 1 ? kSecond / 2 : kSecond / 100;
        // Each reading of the clock between two of the wall's, so that the watcher being put
        // off between them cannot pass for a jump: from one reading to the next, the clock
        // moved at most as long as from the wall before the first to the wall after the
        // second, and a quarter more while it catches up with the sound (its design).
        auto wall_before = std::chrono::steady_clock::now();
        REFERENCE_TIME last = clock->Now();
        const auto wall_start = wall_before;
        const REFERENCE_TIME clock_start = last;
        double worst_ms = 0;
        double held_ms = 0;  // the most the clock fell behind the wall since the run began
        const REFERENCE_TIME due = rewinds.Play(round, lead, false, 0.5, events, [&](REFERENCE_TIME) {
            auto now_before = std::chrono::steady_clock::now();
            REFERENCE_TIME now = clock->Now();
            auto now_after = std::chrono::steady_clock::now();
            const double span_ms = std::chrono::duration<double, std::milli>(now_after - wall_before).count();
            const double ahead = (now - last) / 1e4 - span_ms * (1.0 + 1.0 / kCatchUpDivisor);
            worst_ms = std::max(worst_ms, ahead);
            const double wall_ms = std::chrono::duration<double, std::milli>(now_before - wall_start).count();
            held_ms = std::max(held_ms, wall_ms - (now - clock_start) / 1e4);
            last = now;
            wall_before = now_before;
            return true;
        });
        EXPECT_LT(worst_ms, kJumpMs) << "run " << round << ": the clock jumped ahead, pictures timed on it turn late";
        // However slow the device is to start a run, the clock (and the pictures on it)
        // waits for it no longer than a gap the sound could leave unnoticed: the sound
        // joins the clock when the device gets to it.
        EXPECT_LT(held_ms, 45) << "run " << round << ": the clock waited for the sound device";
        // And the end was told when the clock passed it, not when the server got round to
        // it, even of a run the device had no time for at all.
        std::lock_guard<std::mutex> lock(events.mutex);
        ASSERT_EQ(events.end_clocks.size(), round);
        const double late_ms = (events.end_clocks.back() - (due + kSecond / 2)) / 1e4;
        EXPECT_GT(late_ms, -20) << "run " << round << " ended early";
        EXPECT_LT(late_ms, 20) << "run " << round << ": its end was told late";
    }
}

TEST(AudioRenderer, EveryRunAfterAFlushIsHeardWhenTheClockSays) {
    MonitorRecorder recorder;
    ASSERT_EQ(recorder.Error(), "");
    ASSERT_TRUE(recorder.WaitUntilRecording());
    RecordingEvents events;
    auto renderer = CreatePulseAudioRenderer();
    ASSERT_EQ(renderer->Connect({kRate, 2}, &events), S_OK);
    ReferenceClock* clock = renderer->Clock();
    renderer->Run();
    Rewinds rewinds(*renderer);
    constexpr int kRounds = 4;
    constexpr double kToneSeconds = 0.4;
    std::vector<double> starts, ends;  // by the recorder's watch, when the clock passed them
    for (Generation round = 1; round <= kRounds; ++round) {
        double started = -1, ended = -1;
        rewinds.Play(round, kSecond / 100, true, kToneSeconds, events, [&](REFERENCE_TIME due) {
            REFERENCE_TIME now = clock->Now();
            double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - recorder.start_).count();
            if (started < 0 && now >= due) started = at;
            if (ended < 0 && now >= due + static_cast<REFERENCE_TIME>(kToneSeconds * kSecond)) ended = at;
            return true;
        });
        starts.push_back(started);
        ends.push_back(ended);
        std::this_thread::sleep_for(200ms);  // a quiet stretch between the tones
    }
    std::this_thread::sleep_for(200ms);
    auto samples = recorder.Samples();
    size_t at = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("run " + std::to_string(round + 1));
        while (at < samples.size() && std::abs(samples[at]) < 2000) ++at;
        ASSERT_LT(at, samples.size()) << "the tone was not heard";
        const size_t first = at;
        size_t last = at;
        for (size_t quiet = 0; at < samples.size() && quiet < audio_test::kMonitorRate / 20; ++at) {
            if (std::abs(samples[at]) >= 2000) {
                last = at;
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        ASSERT_GE(starts[round], 0);
        ASSERT_GE(ends[round], 0);
        // Whole, and heard when the clock says (the monitor's own blocks blur it by a few ms).
        // A server that starts the run later than the clock waits for (a loaded machine) has
        // its start cut to the clock, by no more than the start may be late.
        const double heard = static_cast<double>(last - first) / audio_test::kMonitorRate;
        EXPECT_LT(heard, kToneSeconds + 0.01);
        EXPECT_GT(heard, kToneSeconds - 0.03);
        EXPECT_NEAR(recorder.SecondsOfSample(first), starts[round], 0.03);
        EXPECT_NEAR(recorder.SecondsOfSample(last), ends[round], 0.03);
    }
}

TEST(AudioRenderer, ASoundServerGoingAwayEndsTheSegmentAndLeavesTheClockRunning) {
    audio_test::PrivateSoundServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    audio_test::ScopedEnv address("PULSE_SERVER", server.Address().c_str());
    RecordingEvents events;
    auto renderer = CreatePulseAudioRenderer();
    ASSERT_EQ(renderer->Connect({kRate, 2}, &events), S_OK);
    ReferenceClock* clock = renderer->Clock();
    renderer->Run();
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        Feed(*renderer, 1, clock->Now() + kSecond / 10, 1000, 3.0);
        renderer->EndOfStream(1);
        fed = true;
    });
    std::this_thread::sleep_for(400ms);
    server.Kill();
    auto killed = std::chrono::steady_clock::now();
    for (int i = 0; i < 300 && !fed; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fed.load()) << "a write hung on the lost server";
    feeder.join();
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
        {
            std::lock_guard<std::mutex> lock(events.mutex);
            ended = !events.ends.empty();
        }
        if (!ended) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(ended) << "the segment never ended: a loop would stall here";
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count(), 2.0);
    REFERENCE_TIME c0 = clock->Now();
    std::this_thread::sleep_for(200ms);
    EXPECT_NEAR((clock->Now() - c0) / 1e7, 0.2, 0.03) << "the clock stopped with the sound";
}

TEST(AudioRenderer, WithoutASoundServerConnectFailsFastAndOffersNoClock) {
    audio_test::ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/pictorn-no-such-socket");
    RecordingEvents events;
    auto renderer = CreatePulseAudioRenderer();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(renderer->Connect({kRate, 2}, &events), VFW_E_NO_AUDIO_HARDWARE);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
    EXPECT_EQ(renderer->Clock(), nullptr);
}

}  // namespace
}  // namespace platform::media
