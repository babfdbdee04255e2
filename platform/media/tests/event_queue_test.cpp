// The graph's event queue on its own: events in the order they came, the window message each
// one posts (and those it does not), which end a completion wait reports and what a new
// segment forgets, the bound on a queue nobody reads, and waits let go from another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graph/event_queue.h"
#include "media.h"

namespace platform::media {
namespace {

constexpr UINT kGraphEvent = WM_APP + 1;
// IMediaEventEx::SetNotifyFlags' AM_MEDIAEVENT_NONOTIFY: no window message.
constexpr LONG kNoNotify = 0x01;

struct Post {
    HWND hwnd;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    bool operator==(const Post& other) const {
        return hwnd == other.hwnd && msg == other.msg && wparam == other.wparam && lparam == other.lparam;
    }
};
// RecordPost is a plain function with no object behind it, so what it records has to live at
// namespace scope. The mutex covers every access made while the poster is installed, because a
// post may come from whichever thread queues an event.
std::mutex posts_mutex;
std::vector<Post> posts;

BOOL RecordPost(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    std::lock_guard<std::mutex> lock(posts_mutex);
    posts.push_back({hwnd, msg, wparam, lparam});
    return TRUE;
}

class EventQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the recorder goes in, so nothing left by an earlier test is counted and
        // no lock is needed yet.
        posts.clear();
        SetMessagePoster(&RecordPost);
    }
    void TearDown() override { SetMessagePoster(nullptr); }
    size_t PostCount() {
        std::lock_guard<std::mutex> lock(posts_mutex);
        return posts.size();
    }
    // The next event's code and parameters, or E_ABORT's zeros.
    std::vector<LONG_PTR> Next(LONG timeout_ms = 0) {
        // All three start at -1, a value the tests never expect back, so the zeros they compare
        // with on E_ABORT must have been written by Get itself.
        LONG code = -1;
        LONG_PTR param1 = -1, param2 = -1;
        HRESULT hr = events_.Get(&code, &param1, &param2, timeout_ms);
        return {hr, code, param1, param2};
    }

    EventQueue events_;
    // Not a real window: the value is only handed through to RecordPost and compared there, which
    // is enough because no message is really sent.
    const HWND window_ = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x5150));
};

TEST_F(EventQueueTest, EventsComeOutInTheOrderQueuedThenAnEmptyQueueFailsAtOnce) {
    events_.Queue(EC_PAUSED, 0, 0);
    events_.Queue(EC_ERRORABORT, E_FAIL, 7);
    events_.Queue(EC_COMPLETE, S_OK, 0);
    EXPECT_EQ((std::vector<LONG_PTR>{S_OK, EC_PAUSED, 0, 0}), Next());
    EXPECT_EQ((std::vector<LONG_PTR>{S_OK, EC_ERRORABORT, E_FAIL, 7}), Next());
    EXPECT_EQ((std::vector<LONG_PTR>{S_OK, EC_COMPLETE, S_OK, 0}), Next());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ((std::vector<LONG_PTR>{E_ABORT, 0, 0, 0}), Next(0));
    // Ten seconds is far more than an immediate return needs, so a slow machine passes, while a
    // Get that blocked despite its zero timeout would not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    LONG code = 0;
    LONG_PTR param = 0;
    // The queue is empty by now, so getting E_POINTER instead of E_ABORT shows that the null
    // pointer is noticed before the lack of events.
    EXPECT_EQ(E_POINTER, events_.Get(&code, nullptr, &param, 0));
}

TEST_F(EventQueueTest, EachEventPostsTheWindowItsMessageUnlessItAskedForNone) {
    const LONG_PTR instance = 0x77;
    events_.Queue(EC_PAUSED, 0, 0);  // before any window: no post
    EXPECT_EQ(0u, PostCount());
    // A window that asks while events wait hears of them at once, once.
    events_.SetNotifyWindow(reinterpret_cast<OAHWND>(window_), kGraphEvent, instance);
    events_.Queue(EC_COMPLETE, S_OK, 0);
    events_.Queue(EC_USERABORT, 0, 0);
    events_.SetNotifyFlags(kNoNotify);
    EXPECT_EQ(kNoNotify, events_.NotifyFlags());
    events_.Queue(EC_COMPLETE, S_OK, 0);
    events_.SetNotifyFlags(0);
    events_.Queue(EC_ERRORABORT, E_FAIL, 0);
    events_.SetNotifyWindow(0, 0, 0);
    events_.Queue(EC_COMPLETE, S_OK, 0);
    // Four posts: one when the window is set while EC_PAUSED waits, one each for EC_COMPLETE and
    // EC_USERABORT, and one for EC_ERRORABORT after the flags are cleared. The events queued under
    // kNoNotify and after the window is removed add none. The posts are identical because they
    // carry only the instance value, not the event's code.
    const Post expected{window_, kGraphEvent, 0, instance};
    // PostCount takes this same non-recursive mutex, so it must not be called from here on.
    std::lock_guard<std::mutex> lock(posts_mutex);
    EXPECT_EQ((std::vector<Post>{expected, expected, expected, expected}), posts);
}

struct CompletionCase {
    std::string name;
    std::vector<LONG> codes;  // 0: Rearm (a new segment)
    HRESULT hr;
    LONG code;
};

TEST_F(EventQueueTest, TheWaitReportsTheFirstEndAnAbortOverridesACompletionANewSegmentForgetsOnlyCompletions) {
    const std::vector<CompletionCase> cases = {
        {"nothing ended", {EC_PAUSED}, E_ABORT, 0},
        {"a completion", {EC_PAUSED, EC_COMPLETE}, S_OK, EC_COMPLETE},
        {"the first end wins", {EC_USERABORT, EC_ERRORABORT, EC_COMPLETE}, S_OK, EC_USERABORT},
        {"an abort overrides a completion", {EC_COMPLETE, EC_ERRORABORT}, S_OK, EC_ERRORABORT},
        {"a new segment forgets the completion", {EC_COMPLETE, 0}, E_ABORT, 0},
        {"and hears the next", {EC_COMPLETE, 0, EC_COMPLETE}, S_OK, EC_COMPLETE},
        {"but not an abort: the window stays closed", {EC_USERABORT, 0}, S_OK, EC_USERABORT},
    };
    for (const CompletionCase& c : cases) {
        // A fresh queue for each case, since an abort outlives Rearm and would otherwise decide
        // the cases after it.
        EventQueue events;
        size_t queued = 0;
        for (LONG code : c.codes) {
            if (code == 0) {
                events.Rearm();
                continue;
            }
            events.Queue(code, 0, 0);
            ++queued;
        }
        LONG code = -1;
        EXPECT_EQ(c.hr, events.WaitForCompletion(0, &code)) << c.name;
        EXPECT_EQ(c.code, code) << c.name;
        // The wait takes nothing out of the queue.
        LONG next = 0;
        LONG_PTR param1 = 0, param2 = 0;
        size_t left = 0;
        while (events.Get(&next, &param1, &param2, 0) == S_OK) ++left;
        // Rearm forgets an end but removes no event: {EC_COMPLETE, 0, EC_COMPLETE} still leaves
        // two to read.
        EXPECT_EQ(queued, left) << c.name;
    }
}

TEST_F(EventQueueTest, AQueueNobodyReadsKeepsItsNewestEvents) {
    // Has to exceed kMaxQueued, or nothing would be dropped. Each event carries its index in
    // param1, so a gap or a wrong order shows.
    constexpr LONG_PTR kQueued = 1100;
    for (LONG_PTR i = 0; i < kQueued; ++i) events_.Queue(EC_PAUSED, i, 0);
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    ASSERT_EQ(S_OK, events_.Get(&code, &param1, &param2, 0));
    // With a bound of N, events 0 to 1100 - N - 1 are gone and the oldest one left is number 1100
    // - N.
    EXPECT_EQ(kQueued - static_cast<LONG_PTR>(EventQueue::kMaxQueued), param1);
    LONG_PTR last = param1;
    while (events_.Get(&code, &param1, &param2, 0) == S_OK) {
        ASSERT_EQ(last + 1, param1);
        last = param1;
    }
    EXPECT_EQ(kQueued - 1, last);
}

TEST_F(EventQueueTest, WaitsAreLetGoByAnEventFromAnotherThread) {
    std::thread streaming([this] {
        events_.Queue(EC_PAUSED, 1, 2);
        events_.Queue(EC_COMPLETE, S_OK, 0);
    });
    // INFINITE becomes -1 as a LONG. The checks before the join are EXPECTs because an ASSERT
    // would return early and destroy a thread that is still joinable, which ends the process.
    EXPECT_EQ((std::vector<LONG_PTR>{S_OK, EC_PAUSED, 1, 2}), Next(static_cast<LONG>(INFINITE)));
    LONG code = 0;
    EXPECT_EQ(S_OK, events_.WaitForCompletion(static_cast<LONG>(INFINITE), &code));
    EXPECT_EQ(EC_COMPLETE, code);
    streaming.join();
    // A timed wait that nothing ends runs out.
    events_.Rearm();
    // Without the Rearm the completion seen above would be reported again at once. Its event is
    // still unread in the queue, yet the wait times out, so unread events alone do not satisfy it.
    EXPECT_EQ(E_ABORT, events_.WaitForCompletion(20, &code));
}

}  // namespace
}  // namespace platform::media
