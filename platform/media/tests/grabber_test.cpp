// The sample grabber's own rules, as the real filter has them.
#include "graph_fixture.h"

namespace media_test {
namespace {

class GrabberTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        graph_.Create(true);
    }
    // A stepped graph holding frame 9 of the padded-row clip.
    void GrabFrameNine() {
        ASSERT_EQ(S_OK, graph_.Render(ClipPath(ContainerClips()[1])));
        graph_.StepInFrames();
        // One variable serves as both current and stop, so the range is the single frame 9. No
        // ReturnTime flag is given, so nothing is written back to it. The positions count frames
        // because StepInFrames came first.
        LONGLONG frame = 9;
        ASSERT_EQ(S_OK, graph_.seeking->SetPositions(&frame, AM_SEEKING_AbsolutePositioning, &frame,
                                                     AM_SEEKING_AbsolutePositioning));
        ASSERT_EQ(S_OK, graph_.control->Run());
        ASSERT_EQ(EC_COMPLETE, NextEvent(graph_.events, 10000));
    }
    Graph graph_;
};

// 162 pixels of 3 bytes make 486, padded to a multiple of four as 488 bytes a row, times 120 rows:
// 58560 bytes.
constexpr LONG kFrameBytes = 488 * 120;

TEST_F(GrabberTest, CurrentBufferFollowsTheRealRules) {
    LONG size = 0;
    EXPECT_EQ(E_POINTER, graph_.grabber->GetCurrentBuffer(nullptr, nullptr));
    // The error follows the grabber's state: an invalid argument with buffering off, a wrong state
    // with buffering on but no sample yet. Both checks therefore have to come before
    // GrabFrameNine.
    EXPECT_EQ(E_INVALIDARG, graph_.grabber->GetCurrentBuffer(&size, nullptr)) << "not buffering";
    ASSERT_EQ(S_OK, graph_.grabber->SetBufferSamples(TRUE));
    EXPECT_EQ(VFW_E_WRONG_STATE, graph_.grabber->GetCurrentBuffer(&size, nullptr)) << "nothing yet";
    GrabFrameNine();

    // The size needed, when no pixels are given.
    size = 0;
    ASSERT_EQ(S_OK, graph_.grabber->GetCurrentBuffer(&size, nullptr));
    EXPECT_EQ(kFrameBytes, size);

    struct Case {
        // Capacity goes in through the size argument. A refusal leaves it as it was, while a
        // successful copy replaces it with the bytes written: 62656 becomes 58560.
        LONG capacity;
        HRESULT expected;
        LONG size_after;
    } cases[] = {
        {kFrameBytes - 1, E_OUTOFMEMORY, kFrameBytes - 1},
        {0, E_OUTOFMEMORY, 0},
        {kFrameBytes, S_OK, kFrameBytes},
        {kFrameBytes + 4096, S_OK, kFrameBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        // A guard band after the capacity catches a copy that overruns it.
        std::vector<BYTE> memory(static_cast<size_t>(c.capacity) + 64, 0xEE);
        size = c.capacity;
        // Even for capacity 0 the vector has 64 bytes, so the pointer is not null and the call is
        // a copy into too little room, not a question about the size.
        EXPECT_EQ(c.expected, graph_.grabber->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(memory.data())));
        EXPECT_EQ(c.size_after, size);
        for (size_t i = static_cast<size_t>(c.capacity); i < memory.size(); ++i) ASSERT_EQ(0xEE, memory[i]);
        if (c.expected == S_OK) {
            // The buffer was filled with 0xEE, so the zeros at 486 and 487, the two bytes after
            // the first row's pixels, must have come from the copy.
            EXPECT_EQ(9, FrameIndexOf(memory.data(), 162, 120, 488));
            // Row padding is part of the sample and defined.
            EXPECT_EQ(0, memory[486]);
            EXPECT_EQ(0, memory[487]);
        }
    }

    // Stopping to buffer drops the copy.
    ASSERT_EQ(S_OK, graph_.grabber->SetBufferSamples(FALSE));
    EXPECT_EQ(E_INVALIDARG, graph_.grabber->GetCurrentBuffer(&size, nullptr));
    ASSERT_EQ(S_OK, graph_.grabber->SetBufferSamples(TRUE));
    // Buffering again does not bring frame 9 back; the grabber waits for a new sample.
    EXPECT_EQ(VFW_E_WRONG_STATE, graph_.grabber->GetCurrentBuffer(&size, nullptr));
}

TEST_F(GrabberTest, ConnectedTypeNeedsAConnectionAndAPlaceToGo) {
    AM_MEDIA_TYPE type;
    EXPECT_EQ(E_POINTER, graph_.grabber->GetConnectedMediaType(nullptr));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, graph_.grabber->GetConnectedMediaType(&type));
    EXPECT_EQ(E_POINTER, graph_.grabber->SetMediaType(nullptr));
    CLSID clsid;
    ASSERT_EQ(S_OK, graph_.grabber_filter->GetClassID(&clsid));
    EXPECT_EQ(CLSID_SampleGrabber, clsid);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(E_NOINTERFACE,
              graph_.grabber_filter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&unknown)));
    EXPECT_EQ(nullptr, unknown);
}

// StepInFrames is left out here, so one-shot is not asked for: frames 30 to 34 all pass, both ends
// included, and the grabber is left holding the last.
TEST_F(GrabberTest, WithoutOneShotEverySampleOfTheRangeIsKeptInTurn) {
    ASSERT_EQ(S_OK, graph_.Render(ClipPath(ContainerClips()[0])));
    ASSERT_EQ(S_OK, graph_.grabber->SetBufferSamples(TRUE));
    // The time format must be set before the positions, which would otherwise be read as
    // 100-nanosecond units.
    ASSERT_EQ(S_OK, graph_.seeking->SetTimeFormat(&TIME_FORMAT_FRAME));
    LONGLONG current = 30, stop = 34;
    ASSERT_EQ(S_OK, graph_.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                 AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph_.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph_.events, 10000));
    EXPECT_EQ(34, graph_.GrabbedFrame());
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    EXPECT_EQ((std::vector<int>{30, 31, 32, 33, 34}), Recorded().drawn);
}

TEST_F(GrabberTest, CreationRefusesAggregation) {
    IUnknown* outer = graph_.builder;
    // The pointer starts as a non-null marker, so finding it null shows that the refused creation
    // cleared it.
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_SampleGrabber, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                      reinterpret_cast<void**>(&object)));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_FilterGraph, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                      reinterpret_cast<void**>(&object)));
}

}  // namespace
}  // namespace media_test
