// framestepper against the scripted platform: its life as calls, every failure, the frame
// format and capacity, the frame step over 64 bits and the painting.
#include "framestepper.h"
#include "program_checks.h"
#include "scripted.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using scripted::GraphEvent;
using scripted::Outcome;
using scripted::Script;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using namespace program_checks;

namespace {

// Ties the window procedure to its name, so that the recorded RegisterClassA call can be compared
// as text with "MainWndProc" in it. Each test passes its script through here before changing it.
Script Named(Script script) { return NamedWindowProc(std::move(script), &MainWndProc); }

// The order of ReleaseDirectShow: the grabber's two interfaces, the three obtained from the graph,
// then the graph itself. Tests compare it as a sequence, so a reordered teardown fails them.
const std::vector<std::string> kReleases = {"IBaseFilter::Release()",   "ISampleGrabber::Release()",
                                            "IMediaSeeking::Release()", "IMediaControl::Release()",
                                            "IMediaEventEx::Release()", "IGraphBuilder::Release()"};

// The calls of a start in which nothing fails, from CoInitialize to Run. Order matters: the
// grabber is in the graph with its type set before RenderFile, and the format block is freed
// before the bitmap is made. The clip is 320 x 240 at 24 bits, so a row takes 960 bytes and the
// frame 960 * 240 = 230400. The seek to 0 is the earliest frame, used as both current and stop
// position.
const std::vector<std::string> kStartup = {
    "CoInitialize(0)",
    "LoadCursorA(0,#32512)",
    "RegisterClassA({0x1003,MainWndProc,0,0,HINSTANCE#1,0,HCURSOR#1,6,0,\"Pictorn 3\"})",
    "CreateWindowExA(0x00000000,\"Pictorn 3\",\"Pictorn 3\",0x00cf0000,-2147483648,-2147483648,640,480,0,0,"
    "HINSTANCE#1,0)",
    "ShowWindow(HWND#1,10)",
    "UpdateWindow(HWND#1)",
    "CoCreateInstance(CLSID_FilterGraph,0,1,IID_IGraphBuilder)",
    "IGraphBuilder::QueryInterface(IID_IMediaControl)",
    "IGraphBuilder::QueryInterface(IID_IMediaEventEx)",
    "IGraphBuilder::QueryInterface(IID_IMediaSeeking)",
    "CoCreateInstance(CLSID_SampleGrabber,0,1,IID_IBaseFilter)",
    "IBaseFilter::QueryInterface(IID_ISampleGrabber)",
    "IGraphBuilder::AddFilter(IBaseFilter#grabber,\"Grabber\")",
    "ISampleGrabber::SetMediaType({MEDIATYPE_Video,MEDIASUBTYPE_RGB24,0,0,0,FORMAT_VideoInfo,0,0,0})",
    "IMediaEventEx::SetNotifyWindow(HWND#1,0x8001,0)",
    "GetCurrentDirectoryA(260)",
    "GetOpenFileNameA(owner=HWND#1)",
    R"(MultiByteToWideChar(0,0,"C:\\Videos\\clip.avi\x00",-1,260))",
    R"(IGraphBuilder::RenderFile("C:\\Videos\\clip.avi",0))",
    "ISampleGrabber::GetConnectedMediaType()",
    "CoTaskMemFree(block#1)",
    "CreateDIBSection(0,{40,320,240,1,24,0,230400,0,0,0,0},0,0,0)",
    "ISampleGrabber::SetBufferSamples(1)",
    "ISampleGrabber::SetOneShot(1)",
    "IMediaSeeking::SetTimeFormat(TIME_FORMAT_FRAME)",
    "IMediaSeeking::GetAvailable()",
    "IMediaSeeking::SetPositions(0,1,0,1)",
    "IMediaControl::Run()",
};

// The calls that one EC_COMPLETE (event code 1) causes: its parameters are freed before StepFrame
// runs, then the frame is copied, the window invalidated and the graph sought on. The position is
// the frame asked for next, not the one just copied.
std::vector<std::string> Step(const std::string& position)
{
    return {"IMediaEventEx::FreeEventParams(1,0,0)", "ISampleGrabber::GetCurrentBuffer(230400,DIB#1)",
            "InvalidateRect(HWND#1,0,0)", "IMediaSeeking::SetPositions(" + position + ",1," + position + ",1)"};
}

// One turn of the message loop. The argument is the message with its wParam and lParam as the
// record prints them, such as "0x8001,0,0" for WM_GRAPH_EVENT.
std::vector<std::string> Dispatched(const std::string& message)
{
    return {"GetMessageA(0,0,0)", "TranslateMessage(HWND#1," + message + ")",
            "DispatchMessageA(HWND#1," + message + ")"};
}

// A drain asks for events until none is left, so each one ends with a GetEvent that yields
// nothing. That is why this call stands both before and after a step.
const char kGet[] = "IMediaEventEx::GetEvent(0)";

} // namespace

// Compares the whole record of one run, so an added, missing or reordered call fails it.
TEST(FrameStepper, StepsFrameByFrameWrapsPaintsAndClosesInOrder)
{
    Script script = Named(Script());
    // Two frames, 0 and 1. Stage 3 seeks to 0; the first completion seeks to 1, the second reaches
    // 2, which is past the latest, and goes back to 0, and the third seeks to 1 again.
    script.earliest = 0;
    script.latest = 1;
    script.messages = {scripted::Events({{EC_COMPLETE, 0, 0}}), scripted::Events({{EC_COMPLETE, 0, 0}}),
                       scripted::Message(WM_PAINT), scripted::Events({{EC_COMPLETE, 0, 0}}),
                       scripted::Message(WM_CLOSE)};
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    std::vector<std::string> expected = kStartup;
    expected = Then(Then(Then(Then(expected, Dispatched("0x8001,0,0")), {kGet}), Step("1")), {kGet});
    expected = Then(Then(Then(Then(expected, Dispatched("0x8001,0,0")), {kGet}), Step("0")), {kGet});
    // The destination is the client area, 624 x 441 inside the 640 x 480 window, and the source is
    // the whole 320 x 240 frame. HDC#1 comes from BeginPaint and HDC#2 is the memory context that
    // holds the bitmap. The steps before only invalidate; this paint comes from the WM_PAINT in
    // the script.
    expected = Then(
        Then(expected, Dispatched("WM_PAINT,0,0")),
        {"BeginPaint(HWND#1)", "GetClientRect(HWND#1)", "CreateCompatibleDC(0)", "SelectObject(HDC#2,HBITMAP#1)",
         "StretchBlt(HDC#1,0,0,624,441,HDC#2,0,0,320,240,0x00cc0020)", "DeleteDC(HDC#2)", "EndPaint(HWND#1,HDC#1)"});
    expected = Then(Then(Then(Then(expected, Dispatched("0x8001,0,0")), {kGet}), Step("1")), {kGet});
    // MainWndProc does not handle WM_CLOSE: the default procedure destroys the window, WM_DESTROY
    // posts the quit message, and the next GetMessageA ends the loop. Only then does the teardown
    // begin, with the bitmap first.
    expected = Then(Then(expected, Dispatched("WM_CLOSE,0,0")),
                    {"DefWindowProcA(HWND#1,WM_CLOSE,0,0)", "send(HWND#1,WM_DESTROY,0,0)", "PostQuitMessage(0)",
                     "GetMessageA(0,0,0)", "DeleteObject(HBITMAP#1)"});
    expected = Then(Then(expected, kReleases), {"CoUninitialize()"});
    EXPECT_THAT(Brief(out), ElementsAreArray(expected));
}

// One startup call that fails, and what the program must still do and must not do after it.
struct StageFailure {
    const char* name;
    // Changes the script before the run, either by failing a call or by altering the connected
    // format.
    std::function<void(Script&)> arrange;
    // The text of the error box, which differs by the stage that failed.
    const char* box;
    // Only interfaces obtained before the failure belong here; pointers that are still null bring
    // no Release call.
    std::vector<std::string> releases; // after the bitmap's deletion
    // Calls that come after the failing one in the startup order. A count of zero shows that the
    // stage stopped at once.
    std::vector<std::string> absent;
};

class FrameStepperStageFailure : public ::testing::TestWithParam<StageFailure> {};

TEST_P(FrameStepperStageFailure, ShowsItsBoxAndTearsDownBitmapFirstThenInOrder)
{
    const StageFailure& c = GetParam();
    Script script = Named(Script());
    c.arrange(script);
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    // Everything from the box to the end is compared, so the box must come before the teardown.
    // DeleteObject gets 0 in each case because none gets as far as a bitmap: g_hFrameBitmap is
    // still NULL, or CreateDIBSection has just returned 0.
    EXPECT_THAT(out.From("MessageBoxA"),
                ElementsAreArray(Then({Box(c.box), "DeleteObject(0)"}, Then(c.releases, {"CoUninitialize()"}))));
    // Added to each case's own list: after a failed stage the graph is never run and the message
    // loop never entered.
    for (const std::string& call : Then(c.absent, {"IMediaControl::Run", "GetMessageA"})) {
        EXPECT_EQ(out.Count(call), 0) << call;
    }
}

// What is left to release when the grabber could not be created: the graph and the three
// interfaces queried from it.
const std::vector<std::string> kGraphFour = {"IMediaSeeking::Release()", "IMediaControl::Release()",
                                             "IMediaEventEx::Release()", "IGraphBuilder::Release()"};

// The block is there, but its format GUID is not FORMAT_VideoInfo, so its bytes may not be read as
// a VIDEOINFOHEADER.
void NotVideoInfo(Script& s) { s.connected.formattype = FORMAT_WaveFormatEx; }
// One byte short of the smallest size TakeFrameFormat accepts, which pins the lower bound of its
// cbFormat test.
void ShortBlock(Script& s) { s.connected.cbFormat = sizeof(VIDEOINFOHEADER) - 1; }
// No block at all, so there is nothing to free either; its case therefore lists CoTaskMemFree
// among the absent calls.
void NoBlock(Script& s) { s.connected.null_format = true; }

// The cases follow the startup order, one failing call after another, and the expected releases
// grow with the interfaces obtained. When the query for IMediaEventEx fails, the control interface
// and the graph are released; when the one for IMediaSeeking fails, the event interface joins
// them. From AddFilter on all six are held. A call added to the startup needs a case here, and may
// change the absent call of the case before it.
INSTANTIATE_TEST_SUITE_P(
    Stages, FrameStepperStageFailure,
    ::testing::Values(
        StageFailure{
            "CoInitialize", [](Script& s) { s.Fail("CoInitialize", E_FAIL); }, kStage1, {}, {"RegisterClassA"}},
        StageFailure{"RegisterClass", [](Script& s) { s.Fail("RegisterClassA", 0); }, kStage1, {}, {"CreateWindowExA"}},
        StageFailure{"CreateWindow",
                     [](Script& s) { s.Fail("CreateWindowExA", 0); },
                     kStage1,
                     {},
                     {"ShowWindow", "CoCreateInstance"}},
        StageFailure{"CreateGraph",
                     [](Script& s) { s.Fail("CoCreateInstance(CLSID_FilterGraph", E_FAIL); },
                     kStage2,
                     {},
                     {"QueryInterface"}},
        StageFailure{"QueryMediaControl",
                     [](Script& s) { s.Fail("IGraphBuilder::QueryInterface(IID_IMediaControl", E_NOINTERFACE); },
                     kStage2,
                     {"IGraphBuilder::Release()"},
                     {"IID_IMediaEventEx"}},
        StageFailure{"QueryMediaEventEx",
                     [](Script& s) { s.Fail("IGraphBuilder::QueryInterface(IID_IMediaEventEx", E_NOINTERFACE); },
                     kStage2,
                     {"IMediaControl::Release()", "IGraphBuilder::Release()"},
                     {"IID_IMediaSeeking"}},
        StageFailure{"QueryMediaSeeking",
                     [](Script& s) { s.Fail("IGraphBuilder::QueryInterface(IID_IMediaSeeking", E_NOINTERFACE); },
                     kStage2,
                     {"IMediaControl::Release()", "IMediaEventEx::Release()", "IGraphBuilder::Release()"},
                     {"CLSID_SampleGrabber"}},
        StageFailure{"CreateGrabber",
                     [](Script& s) { s.Fail("CoCreateInstance(CLSID_SampleGrabber", REGDB_E_CLASSNOTREG); },
                     kStage2,
                     kGraphFour,
                     {"IID_ISampleGrabber"}},
        StageFailure{"QuerySampleGrabber",
                     [](Script& s) { s.Fail("IBaseFilter::QueryInterface(IID_ISampleGrabber", E_NOINTERFACE); },
                     kStage2,
                     Then({"IBaseFilter::Release()"}, kGraphFour),
                     {"AddFilter"}},
        StageFailure{"AddFilter",
                     [](Script& s) { s.Fail("IGraphBuilder::AddFilter", E_FAIL); },
                     kStage2,
                     kReleases,
                     {"SetMediaType"}},
        StageFailure{"SetMediaType",
                     [](Script& s) { s.Fail("ISampleGrabber::SetMediaType", E_FAIL); },
                     kStage2,
                     kReleases,
                     {"SetNotifyWindow"}},
        StageFailure{"SetNotifyWindow",
                     [](Script& s) { s.Fail("IMediaEventEx::SetNotifyWindow", E_FAIL); },
                     kStage2,
                     kReleases,
                     {"GetCurrentDirectoryA"}},
        StageFailure{"NoCurrentDirectory",
                     [](Script& s) { s.Fail("GetCurrentDirectoryA", 0); },
                     kStage3,
                     kReleases,
                     {"GetOpenFileNameA"}},
        StageFailure{"DialogCancelled",
                     [](Script& s) { s.Fail("GetOpenFileNameA", FALSE); },
                     kStage3,
                     kReleases,
                     {"RenderFile"}},
        StageFailure{"RenderFile",
                     [](Script& s) { s.Fail("IGraphBuilder::RenderFile", VFW_E_CANNOT_RENDER); },
                     kStage3,
                     kReleases,
                     {"GetConnectedMediaType"}},
        StageFailure{"NotConnected",
                     [](Script& s) { s.Fail("ISampleGrabber::GetConnectedMediaType", VFW_E_NOT_CONNECTED); },
                     kStage3,
                     kReleases,
                     {"CoTaskMemFree", "CreateDIBSection"}},
        // A block that is not a whole VIDEOINFOHEADER is not read, but freed all the same.
        StageFailure{"FormatNotVideoInfo", NotVideoInfo, kStage3, kReleases, {"CreateDIBSection"}},
        StageFailure{"FormatBlockTooShort", ShortBlock, kStage3, kReleases, {"CreateDIBSection"}},
        StageFailure{"NoFormatBlock", NoBlock, kStage3, kReleases, {"CreateDIBSection", "CoTaskMemFree"}},
        StageFailure{
            "NoBitmap", [](Script& s) { s.Fail("CreateDIBSection", 0); }, kStage3, kReleases, {"SetBufferSamples"}}),
    [](const ::testing::TestParamInfo<StageFailure>& info) { return std::string(info.param.name); });

// Covers the two refused formats that do carry a block. The block must be freed straight after the
// media type is read, ahead of the error box and the teardown, because TakeFrameFormat frees it
// whether or not it accepts the format.
TEST(FrameStepper, FreesTheFormatBlockBeforeCreatingTheBitmap)
{
    for (auto arrange : {NotVideoInfo, ShortBlock}) {
        Script script = Named(Script());
        arrange(script);
        Outcome out = scripted::RunWinMain(script);
        EXPECT_THAT(out.From("ISampleGrabber::GetConnectedMediaType"),
                    ElementsAre("ISampleGrabber::GetConnectedMediaType()", "CoTaskMemFree(block#1)", Box(kStage3),
                                "DeleteObject(0)", kReleases[0], kReleases[1], kReleases[2], kReleases[3], kReleases[4],
                                kReleases[5], "CoUninitialize()"));
    }
}

// A call at the end of BuildFilterGraph whose result is ignored, so that its failure must not fail
// the stage.
struct UnexaminedCase {
    const char* name;
    const char* failing;
    const char* seek; // the seek that stage 3 issues
};

class FrameStepperUnexamined : public ::testing::TestWithParam<UnexaminedCase> {};

TEST_P(FrameStepperUnexamined, StageThreeStillSucceeds)
{
    Script script = Named(Script());
    // Neither end of the range is 1, the value the position variables start with. A seek to 4 thus
    // shows that GetAvailable was used, and a seek to 1 that it wrote nothing.
    script.earliest = 4;
    script.latest = 8;
    script.Fail(GetParam().failing, E_FAIL);
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    EXPECT_THAT(out.Matching("MessageBoxA"), IsEmpty());
    EXPECT_EQ(out.Count("IMediaControl::Run()"), 1);
    // No completion is scripted, so the seek of stage 3 is the only one. It is recorded even where
    // SetPositions itself is the failing call.
    EXPECT_THAT(out.Matching("IMediaSeeking::SetPositions"), ElementsAre(GetParam().seek));
}

INSTANTIATE_TEST_SUITE_P(
    Stage3, FrameStepperUnexamined,
    ::testing::Values(
        UnexaminedCase{"SetBufferSamples", "ISampleGrabber::SetBufferSamples", "IMediaSeeking::SetPositions(4,1,4,1)"},
        UnexaminedCase{"SetOneShot", "ISampleGrabber::SetOneShot", "IMediaSeeking::SetPositions(4,1,4,1)"},
        UnexaminedCase{"SetTimeFormat", "IMediaSeeking::SetTimeFormat", "IMediaSeeking::SetPositions(4,1,4,1)"},
        // Nothing written: the range stays 1 to 1.
        UnexaminedCase{"GetAvailable", "IMediaSeeking::GetAvailable", "IMediaSeeking::SetPositions(1,1,1,1)"},
        UnexaminedCase{"SetPositions", "IMediaSeeking::SetPositions", "IMediaSeeking::SetPositions(4,1,4,1)"}),
    [](const ::testing::TestParamInfo<UnexaminedCase>& info) { return std::string(info.param.name); });

// A range of frames and the seeks that a number of completions must produce in it.
struct StepCase {
    const char* name;
    LONGLONG earliest;
    LONGLONG latest;
    int completions;
    std::vector<std::string> seeks; // stage 3's, then one per completion
};

class FrameStepperStep : public ::testing::TestWithParam<StepCase> {};

// Checks the arithmetic of StepFrame: add one over 64 bits, then return to the earliest frame if
// the result is greater than the latest.
TEST_P(FrameStepperStep, AdvancesOverSixtyFourBitsAndWrapsAfterTheLatest)
{
    const StepCase& c = GetParam();
    Script script = Named(Script());
    script.earliest = c.earliest;
    script.latest = c.latest;
    // All completions in one drain: each one copies, invalidates, steps and seeks.
    script.messages = {
        scripted::Events(std::vector<GraphEvent>(static_cast<size_t>(c.completions), {EC_COMPLETE, 0, 0}))};
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    std::vector<std::string> seeks;
    for (const std::string& p : c.seeks) {
        // Current and stop position are the same frame, each with the absolute positioning flag 1,
        // so that a run delivers just that frame.
        seeks.push_back("IMediaSeeking::SetPositions(" + p + ",1," + p + ",1)");
    }
    EXPECT_THAT(out.Matching("IMediaSeeking::SetPositions"), ElementsAreArray(seeks));
    EXPECT_EQ(out.Count("ISampleGrabber::GetCurrentBuffer"), c.completions);
    EXPECT_EQ(out.Count("InvalidateRect(HWND#1,0,0)"), c.completions);
    // One GetEvent for each completion, and a last one that finds the queue empty and ends the
    // drain.
    EXPECT_EQ(out.Count("IMediaEventEx::GetEvent(0)"), c.completions + 1);
}

// In SingleFrame 7 + 1 = 8 is past the latest, so each step returns to 7. CarryIntoTheUpperHalf
// goes from 0xFFFFFFFF to 0x100000000, where a 32-bit sum would give 0. In WrapComparesAllBits the
// second step reaches 0x100000001 against a latest of 0x100000000: the upper halves are equal, so
// the lower ones must decide. SignedRange passes -2, -1 and 0, then 1 exceeds 0 and it starts
// again at -2, which an unsigned comparison would get wrong.
INSTANTIATE_TEST_SUITE_P(
    Steps, FrameStepperStep,
    ::testing::Values(
        StepCase{"ThreeFrames", 0, 2, 4, {"0", "1", "2", "0", "1"}},
        StepCase{"SingleFrame", 7, 7, 3, {"7", "7", "7", "7"}},
        StepCase{"CarryIntoTheUpperHalf",
                 0xFFFFFFFFLL,
                 0x100000001LL,
                 3,
                 {"4294967295", "4294967296", "4294967297", "4294967295"}},
        StepCase{"WrapComparesAllBits", 0xFFFFFFFFLL, 0x100000000LL, 2, {"4294967295", "4294967296", "4294967295"}},
        StepCase{"SignedRange", -2, 0, 3, {"-2", "-1", "0", "-2"}}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// An event other than EC_COMPLETE, a failed seek, a failed copy and a notification without events
// must each leave the stepping intact.
TEST(FrameStepper, OtherEventsAndFailuresDoNotStopTheCycle)
{
    Script script = Named(Script());
    script.earliest = 0;
    script.latest = 9;
    // The first message brings three events to a single drain; the second is a bare notification
    // with nothing queued behind it.
    script.messages = {scripted::Events({{EC_COMPLETE, 0, 0}, {EC_ERRORABORT, 5, 6}, {EC_COMPLETE, 0, 0}}),
                       scripted::Message(WM_GRAPH_EVENT)};
    script.Fail("IMediaSeeking::SetPositions", E_FAIL, 2); // the first step's seek
    // The first copy succeeds and the second step's copy fails. That step must still invalidate
    // and seek.
    script.Fail("ISampleGrabber::GetCurrentBuffer", E_FAIL, 2);
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    std::vector<std::string> expected = Then(Dispatched("0x8001,0,0"), {kGet});
    // EC_ERRORABORT, code 3, has its parameters freed like any event but causes no step: no copy,
    // repaint or seek follows it.
    expected = Then(Then(expected, Step("1")), {kGet, "IMediaEventEx::FreeEventParams(3,5,6)", kGet});
    // The seek to 1 failed, yet this one goes to 2. StepFrame advances g_llCurrent before it seeks
    // and does not take that back on failure.
    expected = Then(Then(expected, Step("2")), {kGet});
    // The empty drain makes one GetEvent call and no step. The script then has no messages left,
    // so the next GetMessageA ends the loop and the teardown follows.
    expected = Then(Then(expected, Dispatched("0x8001,0,0")), {kGet, "GetMessageA(0,0,0)", "DeleteObject(HBITMAP#1)"});
    EXPECT_THAT(out.From("GetMessageA"), ElementsAreArray(Then(Then(expected, kReleases), {"CoUninitialize()"})));
}

// A frame size, the sample size the connection reports for it, and the buffer sizes the grabber
// must then be offered.
struct CapacityCase {
    const char* name;
    LONG width;
    LONG height;
    // Unsigned as in AM_MEDIA_TYPE, but FrameCapacity reads it as a signed LONG, so values from
    // 0x80000000 up count as negative.
    ULONG lSampleSize;
    LONG keptSample; // what the grabber holds; -1 for one frame
    std::vector<std::string> copies;
};

class FrameStepperCapacity : public ::testing::TestWithParam<CapacityCase> {};

// Covers both places that bound the size: FrameCapacity, once when the graph is built, and
// CopyFrame, before each copy.
TEST_P(FrameStepperCapacity, NeverExceedsTheBitmapsPixelMemory)
{
    const CapacityCase& c = GetParam();
    Script script = Named(Script());
    script.connected = scripted::Rgb24(c.width, c.height);
    // Set after the format is assigned, since that assignment replaces the whole connected type,
    // this field included.
    script.connected.lSampleSize = c.lSampleSize;
    script.sample_bytes = c.keptSample;
    // Two completions, because GetCurrentBuffer may change the size variable it is given. Only the
    // second copy shows whether a changed size is bounded again.
    script.messages = {scripted::Events({{EC_COMPLETE, 0, 0}, {EC_COMPLETE, 0, 0}})};
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out); // no fault: no copy was offered more room than the bitmap has
    EXPECT_THAT(out.Matching("GetCurrentBuffer"), ElementsAreArray(c.copies));
}

// A 320 x 240 frame takes 230400 bytes, so a sample size of 300000 is cut to that. Sizes of 0 and
// 0x80000000, the latter negative as a LONG, mean the whole bitmap. In PaddedRowsTopDown three
// rows of 16 bytes make 48, below the reported 100, so 48 is offered. In GrabberAsksForMore the
// first copy leaves 300000 in g_lFrameBufferSize, and CopyFrame lowers it to 230400 before the
// second.
INSTANTIATE_TEST_SUITE_P(
    Capacity, FrameStepperCapacity,
    ::testing::Values(
        CapacityCase{
            "OneFrame",
            320,
            240,
            230400,
            -1,
            {"ISampleGrabber::GetCurrentBuffer(230400,DIB#1)", "ISampleGrabber::GetCurrentBuffer(230400,DIB#1)"}},
        CapacityCase{
            "LargerSampleSizeIsCapped",
            320,
            240,
            300000,
            -1,
            {"ISampleGrabber::GetCurrentBuffer(230400,DIB#1)", "ISampleGrabber::GetCurrentBuffer(230400,DIB#1)"}},
        CapacityCase{
            "ZeroSampleSizeTakesTheBitmap",
            320,
            240,
            0,
            -1,
            {"ISampleGrabber::GetCurrentBuffer(230400,DIB#1)", "ISampleGrabber::GetCurrentBuffer(230400,DIB#1)"}},
        CapacityCase{
            "NegativeSampleSizeTakesTheBitmap",
            320,
            240,
            0x80000000u,
            -1,
            {"ISampleGrabber::GetCurrentBuffer(230400,DIB#1)", "ISampleGrabber::GetCurrentBuffer(230400,DIB#1)"}},
        // Rows of 5 pixels take 15 bytes, made up to 16; top-down frames count |biHeight| rows.
        CapacityCase{"PaddedRowsTopDown",
                     5,
                     -3,
                     100,
                     -1,
                     {"ISampleGrabber::GetCurrentBuffer(48,DIB#1)", "ISampleGrabber::GetCurrentBuffer(48,DIB#1)"}},
        // A smaller capacity is kept as given; the grabber refuses it and leaves it as it was,
        // so the next copy is offered the same.
        CapacityCase{"SmallerSampleSizeKept",
                     320,
                     240,
                     1000,
                     -1,
                     {"ISampleGrabber::GetCurrentBuffer(1000,DIB#1)", "ISampleGrabber::GetCurrentBuffer(1000,DIB#1)"}},
        // A grabber that asks for more than the bitmap holds is still offered the bitmap only.
        CapacityCase{
            "GrabberAsksForMore",
            320,
            240,
            230400,
            300000,
            {"ISampleGrabber::GetCurrentBuffer(230400,DIB#1)", "ISampleGrabber::GetCurrentBuffer(230400,DIB#1)"}}),
    [](const ::testing::TestParamInfo<CapacityCase>& info) { return std::string(info.param.name); });

// OnPaint treats neither an empty client area nor a negative height as a special case: both reach
// StretchBlt as they are.
TEST(FrameStepper, PaintsAZeroClientAreaWithZeroSizesAndTopDownFramesAsTheyCome)
{
    Script script = Named(Script());
    script.connected = scripted::Rgb24(64, -48);
    // The client area is emptied from within the message loop, after startup and just before the
    // paint. OnPaint asks for the rectangle at each paint, so it sees the new size.
    script.messages = {scripted::Action([] { scripted::SetClientRect({0, 0, 0, 0}); }), scripted::Message(WM_PAINT)};
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    // The height keeps its sign in the header, while the image size is counted in positive rows:
    // 64 * 3 = 192 bytes a row, times 48 = 9216.
    EXPECT_THAT(out.Matching("CreateDIBSection"),
                ElementsAre("CreateDIBSection(0,{40,64,-48,1,24,0,9216,0,0,0,0},0,0,0)"));
    // The destination is 0 x 0, and the source height is biHeight with its sign, -48.
    EXPECT_THAT(out.Matching("StretchBlt"), ElementsAre("StretchBlt(HDC#1,0,0,0,0,HDC#2,0,0,64,-48,0x00cc0020)"));
}

// One message sent straight to MainWndProc, with the calls it must make and the value it must
// return.
struct ProcCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<std::string> calls;
    LRESULT result;
};

class FrameStepperProcedureBeforeTheGraph : public ::testing::TestWithParam<ProcCase> {};

// Straight after stage 1: the window exists; no interface and no bitmap do yet.
TEST_P(FrameStepperProcedureBeforeTheGraph, HandlesItsMessagesAndPassesOnTheRest)
{
    const ProcCase& c = GetParam();
    Script script = Named(Script());
    // A value MainWndProc does not return by itself, since the messages it handles here give 0. A
    // result of -77 thus shows that the default procedure's answer was passed back unchanged.
    script.def_window_proc_result = -77;
    // Runs this body in place of WinMain. InitApplication creates the window and sets g_hWnd,
    // which the direct call below needs, while the DirectShow pointers are still NULL.
    Outcome out = scripted::RunBody(script, [&c] {
        InitApplication(scripted::ModuleHandle(), SW_SHOW);
        // The two notes enclose the call in the record, so the comparison leaves out what
        // InitApplication did and takes in the returned value.
        scripted::Note("call");
        LRESULT r = MainWndProc(g_hWnd, c.message, c.wParam, c.lParam);
        scripted::Note("result " + std::to_string(r));
        return 0;
    });
    // Fatal, because the record of a body that broke off would lack the result and make the
    // comparison below misleading.
    ASSERT_TRUE(out.finished) << out.abnormal;
    EXPECT_THAT(out.From("note: call"),
                ElementsAreArray(Then(Then({"note: call"}, c.calls), {"note: result " + std::to_string(c.result)})));
}

// A graph event makes no call at all while the event interface is NULL, and returns 0. A paint
// without a bitmap still calls BeginPaint and EndPaint, which validate the window; without them
// Windows would go on sending WM_PAINT. The last two cases carry distinct parameters to show that
// both reach the default procedure unchanged: 0x02000300 is 33555200 and 0x00050006 is 327686 in
// the record.
INSTANTIATE_TEST_SUITE_P(
    Messages, FrameStepperProcedureBeforeTheGraph,
    ::testing::Values(
        ProcCase{"GraphEventWithoutEvents", WM_GRAPH_EVENT, 0, 0, {}, 0},
        ProcCase{"PaintWithoutBitmap", WM_PAINT, 0, 0, {"BeginPaint(HWND#1)", "EndPaint(HWND#1,HDC#1)"}, 0},
        ProcCase{"Destroy", WM_DESTROY, 0, 0, {"PostQuitMessage(0)"}, 0},
        ProcCase{"SizeIsNotHandled",
                 WM_SIZE,
                 SIZE_MAXIMIZED,
                 0x02000300,
                 {"DefWindowProcA(HWND#1,WM_SIZE,2,33555200)"},
                 -77},
        ProcCase{
            "MouseIsNotHandled", WM_MOUSEMOVE, 1, 0x00050006, {"DefWindowProcA(HWND#1,WM_MOUSEMOVE,1,327686)"}, -77}),
    [](const ::testing::TestParamInfo<ProcCase>& info) { return std::string(info.param.name); });

// The show command given to WinMain must reach ShowWindow as it is: SW_SHOWMINNOACTIVE is 7,
// unlike the 10 in kStartup.
TEST(FrameStepper, AppliesTheShowCommandToTheMainWindow)
{
    Script script = Named(Script());
    script.show_command = SW_SHOWMINNOACTIVE;
    // Ends the run at stage 2, after the window has been shown, as nothing later matters to this
    // test.
    script.Fail("CoCreateInstance", E_FAIL);
    Outcome out = scripted::RunWinMain(script);
    ExpectCleanEnd(out);
    EXPECT_THAT(out.Matching("ShowWindow"), ElementsAre("ShowWindow(HWND#1,7)"));
}
