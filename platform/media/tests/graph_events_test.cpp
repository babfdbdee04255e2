// The event queue as the programs use it: notification, draining, completion waits, and
// the graph running on after a completion.
#include <chrono>
#include <thread>

#include "graph_fixture.h"

namespace media_test {
namespace {

// The poster is a plain function with no context argument, so what it records lives in one shared
// object. The mutex covers the list, as posts may arrive while a test is reading it.
struct Posted {
    std::mutex mutex;
    std::vector<std::vector<LONG_PTR>> messages;
};
Posted& Posts() {
    static Posted posted;
    return posted;
}
BOOL RecordPost(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    std::lock_guard<std::mutex> lock(Posts().mutex);
    Posts().messages.push_back(
        {reinterpret_cast<LONG_PTR>(hwnd), static_cast<LONG_PTR>(msg), static_cast<LONG_PTR>(wparam), lparam});
    return TRUE;
}

class EventTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        Posts().messages.clear();
        platform::media::SetMessagePoster(&RecordPost);
    }
    void TearDown() override {
        platform::media::SetMessagePoster(nullptr);
        MediaTest::TearDown();
    }
    // Sets the range in the graph's current time format: frames once that is chosen, otherwise
    // 100-nanosecond units. On a running graph this alone starts another play, which ends in its
    // own completion. A failed assertion leaves just this helper, and the calling test goes on.
    void PlayRange(Graph& graph, LONGLONG from, LONGLONG to) {
        ASSERT_EQ(S_OK, graph.seeking->SetPositions(&from, AM_SEEKING_AbsolutePositioning, &to,
                                                    AM_SEEKING_AbsolutePositioning));
    }
};

constexpr LONG kGraphEvent = 0x8001;

TEST_F(EventTest, EmptyQueueFailsAtOnce) {
    Graph graph;
    graph.Create(false);
    LONG code = 5;
    LONG_PTR p1 = 5, p2 = 5;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(E_ABORT, graph.events->GetEvent(&code, &p1, &p2, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_EQ(S_OK, graph.Render(ClipPath(ContainerClips()[0])));
    EXPECT_EQ(E_ABORT, graph.events->GetEvent(&code, &p1, &p2, 0));
    EXPECT_EQ(E_POINTER, graph.events->GetEvent(nullptr, &p1, &p2, 0));
}

TEST_F(EventTest, EveryQueuedEventPostsTheNotifyMessage) {
    Graph graph;
    graph.Create(true);
    // No window is created for this handle; the value just has to come back unchanged in the
    // recorded posts.
    HWND window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x5150));
    ASSERT_EQ(S_OK, graph.events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), kGraphEvent, 0));
    ASSERT_EQ(S_OK, graph.Render(ClipPath(ContainerClips()[2])));
    graph.StepInFrames();
    PlayRange(graph, 0, 0);
    ASSERT_EQ(S_OK, graph.control->Run());
    const int steps = 5;
    // Step n waits for the nth post, reads the completion of frame n - 1 and then seeks to frame
    // n. The fifth step seeks no further, so frames 0 to 4 give five posts.
    for (int frame = 1; frame <= steps; ++frame) {
        // The program drains on the message: wait for the post, then the queue holds the
        // event.
        for (int i = 0; i < 1000; ++i) {
            // The mutex is let go by hand during the sleep, or RecordPost could not add the
            // awaited message. It must be locked again before the scope ends, because the guard
            // unlocks it there.
            std::lock_guard<std::mutex> lock(Posts().mutex);
            if (Posts().messages.size() >= static_cast<size_t>(frame)) break;
            Posts().mutex.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Posts().mutex.lock();
        }
        // A timeout of 0 checks the order: the event has to be in the queue by the time its
        // message is posted.
        ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 0)) << "step " << frame;
        EXPECT_EQ(0, NextEvent(graph.events, 0));
        if (frame < steps) PlayRange(graph, frame, frame);
    }
    // Leaves 50 ms for a surplus post to arrive before the count is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> lock(Posts().mutex);
    ASSERT_EQ(static_cast<size_t>(steps), Posts().messages.size());
    for (const auto& message : Posts().messages) {
        EXPECT_EQ((std::vector<LONG_PTR>{0x5150, kGraphEvent, 0, 0}), message);
    }
}

TEST_F(EventTest, NoWindowNoPostsAndTheEventsWaitInTheQueue) {
    Graph graph;
    graph.Create(true);
    ASSERT_EQ(S_OK, graph.Render(ClipPath(ContainerClips()[0])));
    graph.StepInFrames();
    PlayRange(graph, 4, 4);
    ASSERT_EQ(S_OK, graph.control->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.events->WaitForCompletion(INFINITE, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    // The wait has reported the completion without taking it from the queue, so it can still be
    // read here.
    EXPECT_EQ(EC_COMPLETE, NextEvent(graph.events, 0));
    std::lock_guard<std::mutex> lock(Posts().mutex);
    EXPECT_TRUE(Posts().messages.empty());
}

TEST_F(EventTest, ClosedRendererWindowEndsTheWaitWithUserAbort) {
    // Replaces the factory that SetUp installed, so it has to come before the graph is made. It
    // also arms a single abort, sent when the first frame is presented.
    platform::media::SetRendererFactory(ClosingWindowFactory());
    Graph graph;
    graph.Create(false);
    ASSERT_EQ(S_OK, graph.Render(ClipPath(ContainerClips()[0])));
    ASSERT_EQ(S_OK, graph.control->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.events->WaitForCompletion(INFINITE, &code));
    EXPECT_EQ(EC_USERABORT, code);
    // loopplayer rewinds once more before it looks at the code; the abort stands.
    LONGLONG earliest = 0, latest = 0;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&earliest, AM_SEEKING_AbsolutePositioning, &latest,
                                                AM_SEEKING_AbsolutePositioning));
    // With no time to wait, the call still returns the abort: the seek neither cleared it nor put
    // a completion in its place.
    ASSERT_EQ(S_OK, graph.events->WaitForCompletion(0, &code));
    EXPECT_EQ(EC_USERABORT, code);
    EXPECT_EQ(EC_USERABORT, NextEvent(graph.events, 0));
}

TEST_F(EventTest, RunningGraphPlaysAgainAfterEachCompletion) {
    // loopplayer's loop, a hundred times over a short range, on the file that seeks worst.
    for (const Clip& clip : {ContainerClips()[4], ContainerClips()[6]}) {
        SCOPED_TRACE(clip.name);
        ResetRecord();
        Graph graph;
        graph.Create(false);
        ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(clip))));
        LONGLONG frame1 = 0;
        // Frame 1 is turned into media time because this graph keeps the default format. The stop
        // is the start time of frame 1, and since the stop is included, each round draws frames 0
        // and 1.
        ASSERT_EQ(S_OK, graph.seeking->ConvertTimeFormat(&frame1, &TIME_FORMAT_MEDIA_TIME, 1, &TIME_FORMAT_FRAME));
        LONGLONG earliest = 0, latest = frame1;  // frames 0 and 1
        PlayRange(graph, earliest, latest);
        ASSERT_EQ(S_OK, graph.control->Run());
        const int runs = 100;
        for (int run = 0; run < runs; ++run) {
            LONG code = 0;
            ASSERT_EQ(S_OK, graph.events->WaitForCompletion(10000, &code)) << "run " << run;
            ASSERT_EQ(EC_COMPLETE, code);
            OAFilterState state = State_Stopped;
            // Completion leaves the graph running, which is why the PlayRange below starts the
            // next round without another Run.
            ASSERT_EQ(S_OK, graph.control->GetState(0, &state));
            ASSERT_EQ(State_Running, state);
            PlayRange(graph, earliest, latest);
        }
        std::lock_guard<std::mutex> lock(Recorded().mutex);
        // The last PlayRange starts a 101st round that may already have drawn something, so there
        // can be more than 200 frames and just the first 200 are compared.
        ASSERT_GE(Recorded().drawn.size(), static_cast<size_t>(2 * runs));
        std::vector<int> first_two(Recorded().drawn.begin(), Recorded().drawn.begin() + 2 * runs);
        std::vector<int> expected;
        for (int run = 0; run < runs; ++run) expected.insert(expected.end(), {0, 1});
        EXPECT_EQ(expected, first_two);
    }
}

TEST_F(EventTest, PauseHoldsThePictureAndStopStartsTheRangeAgain) {
    Graph graph;
    graph.Create(false);
    ASSERT_EQ(S_OK, graph.Render(ClipPath(ContainerClips()[3])));
    ASSERT_EQ(S_OK, graph.seeking->SetTimeFormat(&TIME_FORMAT_FRAME));
    PlayRange(graph, 10, 14);
    OAFilterState state = State_Running;
    ASSERT_EQ(S_OK, graph.control->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    ASSERT_EQ(S_OK, graph.control->Pause());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        // The inner scope frees the record before Run; while it is held, the recording renderer
        // cannot finish Present.
        std::lock_guard<std::mutex> lock(Recorded().mutex);
        EXPECT_TRUE(Recorded().drawn.empty()) << "a paused graph shows nothing new";
    }
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    ASSERT_EQ(S_OK, graph.control->Stop());
    ASSERT_EQ(S_OK, graph.control->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    LONG code = 0;
    EXPECT_EQ(VFW_E_WRONG_STATE, graph.events->WaitForCompletion(0, &code));
    // No seek comes between Stop and this Run, so the second 10 to 14 in the record shows that
    // stopping went back to the start of the range.
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    EXPECT_EQ((std::vector<int>{10, 11, 12, 13, 14, 10, 11, 12, 13, 14}), Recorded().drawn);
}

TEST_F(EventTest, GraphRunBeforeItsFilePlaysTheFile) {
    Graph graph;
    graph.Create(false);
    // Running an empty graph succeeds, and the file rendered afterwards joins a graph already
    // running, so it plays without a second Run.
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(S_OK, graph.Render(ClipPath(ContainerClips()[0])));
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.events->WaitForCompletion(10000, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    EXPECT_EQ(static_cast<size_t>(ContainerClips()[0].frames), Recorded().drawn.size());
}

TEST_F(EventTest, OneShotStepsRewindAHundredTimes) {
    Graph graph;
    graph.Create(true);
    ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(ContainerClips()[5]))));
    graph.StepInFrames();
    LONGLONG earliest = 0, latest = 0;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    PlayRange(graph, latest, latest);
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    for (int run = 0; run < 100; ++run) {
        ASSERT_TRUE(StepTo(graph, earliest)) << run;
        ASSERT_EQ(0, graph.GrabbedFrame());
        ASSERT_TRUE(StepTo(graph, latest)) << run;
        ASSERT_EQ(latest, graph.GrabbedFrame());
    }
    // The test has read 201 completions, one for the first run and 200 for the steps; a surplus
    // one could still turn up here.
    EXPECT_EQ(0, NextEvent(graph.events, 50));
}

}  // namespace
}  // namespace media_test
