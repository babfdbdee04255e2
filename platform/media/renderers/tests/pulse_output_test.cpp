// The playback stream against a real PulseAudio server with a null sink: what is written is
// heard at the right pitch, flush drops, cork holds, the position runs with the sound, and a
// missing server fails fast.
#include "renderers/pulse/pulse_output.h"
#include "file/media_time.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio_test_support.h"
#include "private_sound_server.h"

namespace platform::media {
namespace {

using audio_test::MeasureHz;
using audio_test::MonitorRecorder;
using namespace std::chrono_literals;

// The tests drive one playback stream through its public calls and judge it from two sides. The
// stream itself tells its state through Position, Latency, Playing, Failed and the callback given
// to Drain, while a MonitorRecorder, started before the sound, tells what the sink really played.
// A stream opens corked, so it plays only after SetPaused(false). Writes that are expected to
// block run on a second thread, and the test frees them with Flush or Cancel before it joins.
// Tests that need another server set PULSE_SERVER before they open the stream.
constexpr int kTimeoutMs = 1500;

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A gtest ASSERT can only be used in a function returning void, so a failed open is recorded with
// EXPECT and null is returned. Callers must check the pointer before using it.
std::unique_ptr<PulseOutput> OpenOrFail(const PcmFormat& format) {
    std::string error;
    auto out = PulseOutput::Open(format, "pulse-output-test", kTimeoutMs, &error);
    EXPECT_TRUE(out) << "no sound server (run under with-desktop --sound): " << error;
    return out;
}

// Polls every 5 ms and looks once more after the deadline, so a condition that comes true during
// the last sleep still counts. The predicate therefore runs at least once, even with a limit of
// zero.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

struct ToneCase {
    PcmSample sample;
    int rate;
    int channels;
    double hz;
};

class TonePitch : public ::testing::TestWithParam<ToneCase> {};

TEST_P(TonePitch, IsHeardOnTheMonitorAtItsPitchAndLength) {
    const ToneCase c = GetParam();
    MonitorRecorder recorder;
    ASSERT_EQ(recorder.Error(), "");
    ASSERT_TRUE(recorder.WaitUntilRecording()) << "the null sink's monitor gives nothing";
    auto out = OpenOrFail({c.rate, c.channels, c.sample});
    ASSERT_TRUE(out);
    const double seconds = 1.0;
    // Write counts frames, not samples: one second at 48000 Hz is 48000 frames, which in stereo is
    // 96000 samples.
    const int frames = static_cast<int>(seconds * c.rate);
    // Uncorked before the write because this same thread does both: a corked stream takes only a
    // limited amount, and a blocked write would leave nobody to start it.
    out->SetPaused(false);
    bool written;
    if (c.sample == PcmSample::kS16) {
        auto tone = audio_test::Tone(c.hz, c.rate, c.channels, seconds);
        written = out->Write(tone.data(), frames);
    } else {
        auto tone = audio_test::ToneFloat(c.hz, c.rate, c.channels, seconds);
        written = out->Write(tone.data(), frames);
    }
    ASSERT_TRUE(written);
    out->FlushResampler();
    std::atomic<bool> drained{false};
    // The callback is a plain function with a void pointer, so the lambda captures nothing and
    // receives the flag as its argument. The flag is atomic because the test polls it while the
    // callback may set it from another thread.
    out->Drain([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &drained);
    ASSERT_TRUE(WaitFor([&] { return drained.load(); }, 5s)) << "the end of the stream was never reported";
    std::this_thread::sleep_for(300ms);  // the monitor lags the sink a little

    auto samples = recorder.Samples();
    EXPECT_NEAR(MeasureHz(samples), c.hz, c.hz * 0.01);
    auto sound = audio_test::FindSound(samples);
    ASSERT_TRUE(sound.found);
    // Sample indexes divided by the monitor's rate give seconds, so the one-second tone must
    // measure between 0.95 and 1.05 s, whatever rate it was written at.
    EXPECT_NEAR(static_cast<double>(sound.last - sound.first) / audio_test::kMonitorRate, seconds, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Formats, TonePitch,
                         ::testing::Values(ToneCase{PcmSample::kS16, 44100, 1, 1000},
                                           ToneCase{PcmSample::kS16, 48000, 2, 1000},
                                           ToneCase{PcmSample::kFloat, 48000, 2, 440},
                                           ToneCase{PcmSample::kS16, 22050, 2, 1000},
                                           ToneCase{PcmSample::kFloat, 8000, 1, 600}));

TEST(PulseOutput, FlushDropsWhatIsQueuedAndCancelsTheDrain) {
    MonitorRecorder recorder;
    ASSERT_EQ(recorder.Error(), "");
    ASSERT_TRUE(recorder.WaitUntilRecording()) << "the null sink's monitor gives nothing";
    auto out = OpenOrFail({48000, 2, PcmSample::kS16});
    ASSERT_TRUE(out);
    auto tone = audio_test::Tone(1000, 48000, 2, 3.0);
    std::atomic<bool> drained{false};
    std::thread writer([&] {
        out->Write(tone.data(), 48000 * 3);  // blocks: more than the server keeps
    });
    // Gives the writer time to fill the corked stream, so that there is queued sound for the flush
    // to drop.
    std::this_thread::sleep_for(100ms);
    out->SetPaused(false);
    std::this_thread::sleep_for(300ms);
    // Asked for while the writer is still busy, so the flush has a pending drain to cancel.
    out->Drain([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &drained);
    out->Flush();
    writer.join();  // the flush must free the blocked writer
    std::this_thread::sleep_for(800ms);
    auto sound = audio_test::FindSound(recorder.Samples());
    ASSERT_TRUE(sound.found);
    double heard = static_cast<double>(sound.last - sound.first) / audio_test::kMonitorRate;
    // Playback runs for about 300 ms before the flush. The limit leaves room for delays, yet is
    // far below the 3 s of the whole tone.
    EXPECT_LT(heard, 0.7) << "queued sound played on after the flush";
    EXPECT_FALSE(drained.load());

    // The stream goes on after a flush.
    auto more = audio_test::Tone(700, 48000, 2, 0.5);
    // Marks where the recording stands now, so the pitch below is measured without the earlier
    // 1000 Hz tone.
    auto before = recorder.Samples().size();
    // There is no second SetPaused(false): a flush must leave a running stream running, or this
    // half second would never be heard.
    ASSERT_TRUE(out->Write(more.data(), 24000));
    out->Drain([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &drained);
    ASSERT_TRUE(WaitFor([&] { return drained.load(); }, 3s));
    std::this_thread::sleep_for(300ms);
    auto all = recorder.Samples();
    std::vector<std::int16_t> after(all.begin() + static_cast<long>(before), all.end());
    EXPECT_NEAR(MeasureHz(after), 700, 7);
}

TEST(PulseOutput, CancelFreesABlockedWriterAndLaterWritesWork) {
    auto out = OpenOrFail({48000, 2, PcmSample::kS16});
    ASSERT_TRUE(out);
    auto tone = audio_test::Tone(1000, 48000, 2, 2.0);
    // -1 means the write has not returned, 0 that it was refused and 1 that it was taken.
    std::atomic<int> result{-1};
    std::thread writer([&] { result = out->Write(tone.data(), 96000) ? 1 : 0; });  // corked: blocks
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(result.load(), -1) << "a corked stream took two seconds of sound";
    out->Cancel();
    writer.join();
    EXPECT_EQ(result.load(), 0);
    out->Flush();
    out->SetPaused(false);
    EXPECT_TRUE(out->Write(tone.data(), 48000));
}

TEST(PulseOutput, PositionFollowsPlaybackAndHoldsWhileCorked) {
    auto out = OpenOrFail({48000, 2, PcmSample::kS16});
    ASSERT_TRUE(out);
    auto tone = audio_test::Tone(1000, 48000, 2, 4.0);
    std::thread writer([&] { out->Write(tone.data(), 48000 * 4); });
    std::this_thread::sleep_for(50ms);
    out->SetPaused(false);
    ASSERT_TRUE(WaitFor([&] { return out->Playing(); }, 2s)) << "playback never started";
    std::this_thread::sleep_for(200ms);

    REFERENCE_TIME p0 = 0, p1 = 0, latency = 0;
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(out->Position(&p0));
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(out->Position(&p1));
    double wall = SecondsSince(t0);
    // Positions count 100 ns units, so a difference of 10,000,000 is one second.
    EXPECT_NEAR((p1 - p0) / 1e7, wall, 0.03);
    ASSERT_TRUE(out->Latency(&latency));
    EXPECT_GT(latency, 0);
    EXPECT_LT(latency, platform::media::kUnitsPerSecond) << "more than a second queued";

    out->SetPaused(true);
    // Lets the cork take effect before the first reading, so sound still running out is not
    // counted against the hold.
    std::this_thread::sleep_for(100ms);
    REFERENCE_TIME c0 = 0, c1 = 0;
    ASSERT_TRUE(out->Position(&c0));
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(out->Position(&c1));
    EXPECT_FALSE(out->Playing());
    // 200,000 units are 20 ms; a position that ran on through the 400 ms sleep would have moved by
    // about 4,000,000.
    EXPECT_LT(c1 - c0, 200000) << "the position ran on while corked";
    // The stream is corked with part of the four seconds unwritten, so without this flush the join
    // could wait forever.
    out->Flush();
    writer.join();
}

TEST(PulseOutput, LatencyForetellsWhenADeviceThatRenderedAheadReachesTheStream) {
    // Without a recorder the null sink idles in blocks of up to two seconds and plays a new
    // stream only once its block is out: the latency must count that, or a clock on it
    // would wait for the sound, or run ahead of it, for as long.
    auto out = OpenOrFail({48000, 2, PcmSample::kS16});
    ASSERT_TRUE(out);
    auto tone = audio_test::Tone(1000, 48000, 2, 4.0);
    out->SetPaused(false);
    ASSERT_TRUE(out->Write(tone.data(), 1920));  // less than the server takes before it plays
    ASSERT_TRUE(WaitFor(
        [&] {
            REFERENCE_TIME ignored = 0;
            return out->Latency(&ignored);
        },
        1s))
        << "the server never told its timing";
    // Read afresh instead of keeping the value from the poll, so that the forecast and the moment
    // it was asked for belong together.
    REFERENCE_TIME latency = 0;
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(out->Latency(&latency));
    // Goes on where the first 1920 frames (40 ms) ended: the pointer moves by two samples a frame,
    // and 190,080 frames remain.
    std::thread writer([&] { out->Write(tone.data() + 1920 * 2, 48000 * 4 - 1920); });
    EXPECT_TRUE(WaitFor([&] { return out->Playing(); }, 3s)) << "playback never started";
    const double started = SecondsSince(asked);
    // The device may start to read the stream a little before the time foretold (a null
    // sink takes back the last part of what it rendered ahead, 90 to 200 ms here), and
    // never well after it.
    const double foretold = latency / 1e7;
    // With a latency of 12,000,000 units, 1.2 s is foretold and playback must begin between 0.95
    // and 1.26 s after the question.
    EXPECT_GT(started, foretold - 0.25) << "foretold " << foretold << " s";
    EXPECT_LT(started, foretold + 0.06) << "foretold " << foretold << " s";
    out->Flush();
    writer.join();
}

TEST(PulseOutput, AServerThatComesBackGetsANewStreamInANewEpoch) {
    audio_test::PrivateSoundServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    audio_test::ScopedEnv address("PULSE_SERVER", server.Address().c_str());
    auto out = OpenOrFail({48000, 2, PcmSample::kS16});
    ASSERT_TRUE(out);
    out->SetPaused(false);
    server.Kill();
    ASSERT_TRUE(WaitFor([&] { return out->Failed(); }, 5s)) << "the lost server went unnoticed";
    const PulseOutput::Epoch lost = out->CurrentEpoch();
    auto tone = audio_test::Tone(600, 48000, 2, 1.0);
    // While the server is lost a write must return false at once, not block until a new stream
    // exists.
    EXPECT_FALSE(out->Write(tone.data(), 48000)) << "a write to the lost server";

    ASSERT_TRUE(server.Start()) << server.Error();
    ASSERT_TRUE(WaitFor([&] { return !out->Failed(); }, 10s)) << "no new stream 10 s after the server came back";
    EXPECT_NE(out->CurrentEpoch(), lost) << "what was written for the lost stream would still be taken";
    // Exactly one stream of this process may exist, so reconnecting must not leave a second one
    // behind.
    EXPECT_EQ(server.PlaybackStreamsOf(getpid()), 1);
    MonitorRecorder recorder(server.Address());
    ASSERT_EQ(recorder.Error(), "");
    ASSERT_TRUE(recorder.WaitUntilRecording());
    // The stream was uncorked only before the server was killed, so hearing this tone also shows
    // that the new stream took over the running state.
    ASSERT_TRUE(out->Write(tone.data(), 48000));
    std::atomic<bool> drained{false};
    out->Drain([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &drained);
    ASSERT_TRUE(WaitFor([&] { return drained.load(); }, 5s)) << "the new stream never played out";
    std::this_thread::sleep_for(300ms);
    EXPECT_NEAR(MeasureHz(recorder.Samples()), 600, 6) << "the new stream is not heard, or not at its pitch";
}

TEST(PulseOutput, NoServerFailsFast) {
    audio_test::ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/pictorn-no-such-socket");
    auto start = std::chrono::steady_clock::now();
    std::string error;
    auto out = PulseOutput::Open({44100, 2, PcmSample::kS16}, "no-server", kTimeoutMs, &error);
    EXPECT_FALSE(out);
    EXPECT_NE(error, "");
    // Below the 1.5 s timeout passed to Open, so the failure cannot have come from waiting it out.
    EXPECT_LT(SecondsSince(start), 1.0);
}

TEST(PulseOutput, ServerThatNeverAnswersTimesOut) {
    // A socket that listens but never speaks: the connection is made, the handshake never ends.
    std::string path = "/tmp/pictorn-silent-" + std::to_string(getpid()) + ".sock";
    // bind fails if the path already exists, so a leftover socket is removed first. The process id
    // keeps simultaneous runs apart.
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Nothing ever calls accept: the kernel completes connections into the backlog, so the client
    // connects and then waits for a reply.
    ASSERT_EQ(listen(fd, 4), 0);
    std::string server_address = "unix:" + path;
    audio_test::ScopedEnv server("PULSE_SERVER", server_address.c_str());
    auto start = std::chrono::steady_clock::now();
    std::string error;
    auto out = PulseOutput::Open({44100, 2, PcmSample::kS16}, "silent-server", 300, &error);
    double took = SecondsSince(start);
    close(fd);
    unlink(path.c_str());
    EXPECT_FALSE(out);
    EXPECT_NE(error.find("did not answer"), std::string::npos) << error;
    // The lower bound shows that Open really waited for most of its 300 ms instead of failing to
    // connect, and the upper one that it gave up.
    EXPECT_GE(took, 0.25);
    EXPECT_LT(took, 1.5);
}

}  // namespace
}  // namespace platform::media
