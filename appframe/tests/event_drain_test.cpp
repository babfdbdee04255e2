// The event drain shared by the windowed programs: what it takes, frees and reacts to.
#include "appframe.h"
#include "scripted.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using scripted::GraphEvent;
using scripted::Outcome;
using scripted::Script;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

std::vector<bool> g_reactions; // what each reaction returns, in turn
size_t g_reaction = 0;

// Answers from the list in turn and with true once the list is used up, so a case that leaves its
// list empty still goes on after EC_COMPLETE. The note places each reaction among the logged
// interface calls, which lets a case check that the event was freed before the reaction ran.
bool Reaction()
{
    bool goOn = g_reaction < g_reactions.size() ? g_reactions[g_reaction] : true;
    ++g_reaction;
    scripted::Note(goOn ? "reaction, go on" : "reaction, stop");
    return goOn;
}

// One drain: the events waiting, the reaction's answers, an optional failure to arrange, and the
// exact log and faults expected. With `nullEvents` the events are still queued, but the drain gets
// a null pointer and must leave them alone.
struct DrainCase {
    const char* name;
    bool nullEvents;
    std::vector<GraphEvent> queued;
    std::vector<bool> reactions;
    std::function<void(Script&)> arrange;
    std::vector<std::string> calls; // from the drain on
    std::vector<std::string> faults;
};

class EventDrain : public ::testing::TestWithParam<DrainCase> {};

TEST_P(EventDrain, TakesFreesAndReacts)
{
    const DrainCase& c = GetParam();
    Script script;
    // A case that gives nullptr has an empty std::function, and calling that would throw.
    if (c.arrange) {
        c.arrange(script);
    }
    Outcome out = scripted::RunBody(script, [&c] {
        CoInitialize(NULL);
        IMediaEventEx* events = nullptr;
        // The interface is created even for the null case, because the release at the end of the
        // body goes through this pointer whichever argument the drain was given.
        CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IMediaEventEx,
                         reinterpret_cast<void**>(&events));
        scripted::QueueGraphEvents(c.queued);
        g_reactions = c.reactions;
        // Marks where the compared part of the log begins; the set-up calls above it are cut away
        // below.
        scripted::Note("drain");
        LRESULT result = DrainGraphEvents(c.nullEvents ? nullptr : events, Reaction);
        scripted::Note("result " + std::to_string(result));
        events->Release();
        return 0;
    });
    // Has to stop the test here: a run that broke off may lack the marker, and erasing from an
    // empty list is undefined.
    ASSERT_TRUE(out.finished) << out.abnormal;
    std::vector<std::string> drained = out.From("note: drain");
    // Drops the marker itself, so that the list starts with the drain's first call.
    drained.erase(drained.begin());
    drained.pop_back(); // the test's own release
    EXPECT_THAT(drained, ElementsAreArray(c.calls));
    EXPECT_THAT(out.faults, ElementsAreArray(c.faults));
}

// The 0 is the time-out, so every expected fetch also checks that the drain does not wait.
const char kGet[] = "IMediaEventEx::GetEvent(0)";
const char kResult[] = "note: result 0";

// In the log EC_COMPLETE is 1, EC_USERABORT 2, EC_ERRORABORT 3 and EC_PAUSED 14. A drain that
// empties the queue shows one GetEvent more than there were events: three events give four calls,
// the last of which fails and ends the loop. ReactionStopsTheDrain has no such last call, since
// the loop breaks with the second EC_COMPLETE still queued. FailedGetEventEndsTheDrain fails the
// second fetch, so the waiting EC_COMPLETE is neither freed nor reacted to; the drain treats that
// error just like an empty queue.
INSTANTIATE_TEST_SUITE_P(
    All, EventDrain,
    ::testing::Values(DrainCase{"NoEventInterface", true, {{EC_COMPLETE, 0, 0}}, {}, nullptr, {kResult}, {}},
                      DrainCase{"EmptyQueue", false, {}, {}, nullptr, {kGet, kResult}, {}},
                      DrainCase{"ThreeOtherEvents",
                                false,
                                {{EC_PAUSED, 1, 2}, {EC_USERABORT, 3, 4}, {EC_ERRORABORT, -5, 6}},
                                {},
                                nullptr,
                                {kGet, "IMediaEventEx::FreeEventParams(14,1,2)", kGet,
                                 "IMediaEventEx::FreeEventParams(2,3,4)", kGet,
                                 "IMediaEventEx::FreeEventParams(3,-5,6)", kGet, kResult},
                                {}},
                      DrainCase{"SeveralCompletions",
                                false,
                                {{EC_COMPLETE, 7, 8}, {EC_PAUSED, 0, 0}, {EC_COMPLETE, 9, 10}},
                                {true, true},
                                nullptr,
                                {kGet, "IMediaEventEx::FreeEventParams(1,7,8)", "note: reaction, go on", kGet,
                                 "IMediaEventEx::FreeEventParams(14,0,0)", kGet,
                                 "IMediaEventEx::FreeEventParams(1,9,10)", "note: reaction, go on", kGet, kResult},
                                {}},
                      DrainCase{"ReactionStopsTheDrain",
                                false,
                                {{EC_COMPLETE, 0, 0}, {EC_COMPLETE, 0, 0}},
                                {false},
                                nullptr,
                                {kGet, "IMediaEventEx::FreeEventParams(1,0,0)", "note: reaction, stop", kResult},
                                {}},
                      DrainCase{"FailedGetEventEndsTheDrain",
                                false,
                                {{EC_PAUSED, 0, 0}, {EC_COMPLETE, 0, 0}},
                                {},
                                [](Script& s) { s.Fail("IMediaEventEx::GetEvent", E_UNEXPECTED, 2); },
                                {kGet, "IMediaEventEx::FreeEventParams(14,0,0)", kGet, kResult},
                                {}},
                      // A failed free is not looked at: the drain goes on, the event stays unfreed.
                      DrainCase{"FailedFreeIsIgnored",
                                false,
                                {{EC_COMPLETE, 0, 0}},
                                {},
                                [](Script& s) { s.Fail("IMediaEventEx::FreeEventParams", E_FAIL, 0); },
                                {kGet, "IMediaEventEx::FreeEventParams(1,0,0)", "note: reaction, go on", kGet, kResult},
                                {"event (1,0,0) taken but never freed"}}),
    [](const ::testing::TestParamInfo<DrainCase>& info) { return std::string(info.param.name); });

} // namespace
