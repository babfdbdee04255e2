/*
 * Runs the media tests on a graph whose renderers are swapped for ones that note what reaches
 * them. The base fixture clears the record, starts COM, registers the classes and installs a
 * recording factory, all before a test makes its graph. The renderers write to one shared record
 * under its mutex, and tests lock the same mutex to read it. Completion travels through the event
 * queue instead: helpers set a range and wait for its event before the grabber is asked for its
 * frame.
 */
#include "graph_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace media_test {

using platform::media::AudioFormat;
using platform::media::HeadlessAudioRenderer;
using platform::media::HeadlessVideoRenderer;
using platform::media::RendererEvents;
using platform::media::RendererFactory;
using platform::media::VideoFrame;

Record& Recorded() {
    static Record record;
    return record;
}

// Clears field by field, since a mutex cannot be assigned. It also disarms a pending user abort,
// so ClosingWindowFactory has to be called after this.
void ResetRecord() {
    Record& r = Recorded();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.drawn.clear();
    r.numbered.clear();
    r.watched = 0;
    r.audio_samples = 0;
    r.user_aborts_to_send = 0;
    r.video_format = {};
}

namespace {

class RecordingVideo : public HeadlessVideoRenderer {
public:
    // Present needs the width, height and stride to read the frame number from the pixels, so the
    // format is kept here as well as in the record.
    HRESULT Connect(const platform::media::VideoFormat& format, RendererEvents* events) override {
        format_ = format;
        {
            Record& r = Recorded();
            std::lock_guard<std::mutex> lock(r.mutex);
            r.video_format = format;
        }
        return HeadlessVideoRenderer::Connect(format, events);
    }
    void Present(const VideoFrame& frame) override {
        HeadlessVideoRenderer::Present(frame);
        bool abort = false;
        {
            Record& r = Recorded();
            std::lock_guard<std::mutex> lock(r.mutex);
            r.drawn.push_back(FrameIndexOf(frame.pixels->Data(), format_.width, format_.height, format_.stride));
            r.numbered.push_back(frame.frame_number);
            if (frame.watch_only) ++r.watched;
            if (r.user_aborts_to_send > 0) {
                --r.user_aborts_to_send;
                abort = true;
            }
        }
        // Sent after the lock is released, so that nothing the graph does in answer can block on
        // the record.
        if (abort) events_->UserAbort();
    }

private:
    platform::media::VideoFormat format_;
};

class RecordingAudio : public HeadlessAudioRenderer {
public:
    HRESULT Write(const platform::media::AudioBuffer& buffer) override {
        HRESULT hr = HeadlessAudioRenderer::Write(buffer);
        Record& r = Recorded();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (hr == S_OK) r.audio_samples += static_cast<long long>(buffer.samples.size());
        return hr;
    }
};

class NoSoundAudio : public HeadlessAudioRenderer {
public:
    HRESULT Connect(const AudioFormat&, RendererEvents*) override { return VFW_E_NO_AUDIO_HARDWARE; }
};

}  // namespace

RendererFactory RecordingFactory() {
    RendererFactory factory;
    factory.create_video = [] { return std::unique_ptr<platform::media::VideoRenderer>(new RecordingVideo); };
    factory.create_audio = [] { return std::unique_ptr<platform::media::AudioRenderer>(new RecordingAudio); };
    return factory;
}

RendererFactory NoSoundFactory() {
    RendererFactory factory = RecordingFactory();
    factory.create_audio = [] { return std::unique_ptr<platform::media::AudioRenderer>(new NoSoundAudio); };
    return factory;
}

RendererFactory ClosingWindowFactory() {
    // The abort is armed when the factory is made, not when a renderer is, and the first presented
    // frame uses it up.
    Recorded().user_aborts_to_send = 1;
    return RecordingFactory();
}

void Graph::Create(bool with_grabber) {
    HRESULT hr = GraphHandles::Create(with_grabber);
    ASSERT_EQ(S_OK, hr) << failed_call;
}

void Graph::StepInFrames() {
    HRESULT hr = GraphHandles::StepInFrames();
    ASSERT_EQ(S_OK, hr) << failed_call;
}

void Graph::StartStepping(const std::string& path, LONGLONG first, LONGLONG* latest) {
    ASSERT_FALSE(path.empty());
    // A fatal assertion returns only from the function it is in; this wrapper makes a failed
    // Create stop here too.
    ASSERT_NO_FATAL_FAILURE(Create(true));
    ASSERT_TRUE(SUCCEEDED(Render(path)));
    ASSERT_NO_FATAL_FAILURE(StepInFrames());
    if (latest) {
        LONGLONG earliest = -1;
        ASSERT_EQ(S_OK, seeking->GetAvailable(&earliest, latest));
        ASSERT_EQ(0, earliest);
    }
    LONGLONG current = first, stop = first;
    ASSERT_EQ(S_OK,
              seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(events, 10000));
}

int Graph::GrabbedFrame() {
    pictorn_testing::GrabbedPicture picture;
    if (FAILED(ConnectedPicture(&picture)) || !picture.has_header) return -1;
    if (Grab(&picture) != S_OK) return -1;
    return FrameIndexOf(picture.bits.data(), picture.header.biWidth, picture.header.biHeight, picture.stride);
}

LONG NextEvent(IMediaEventEx* events, LONG timeout_ms) {
    LONG code;
    LONG_PTR p1, p2;
    // 0 can stand for no event because DirectShow's own event codes start at 1. A timeout and any
    // other failure look the same to the caller.
    if (events->GetEvent(&code, &p1, &p2, timeout_ms) != S_OK) return 0;
    events->FreeEventParams(code, p1, p2);
    return code;
}

bool StepTo(Graph& graph, LONGLONG frame) {
    if (graph.PlaySegment(frame, frame) != S_OK) return false;
    // Takes whatever event is next, so the queue must be empty beforehand: a completion left from
    // an earlier step would count as this one's.
    return NextEvent(graph.events, 10000) == EC_COMPLETE;
}

// For example, clip-1.avi becomes clip_1_avi, since GoogleTest accepts letters, digits and
// underscores in parameter names. The cast matters because isalnum is undefined for negative char
// values.
std::string TestNameOf(const std::string& file_name) {
    std::string name = file_name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

std::string ClipTestName(const ::testing::TestParamInfo<Clip>& info) { return TestNameOf(info.param.name); }

void MediaTest::SetUp() {
    ResetRecord();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    platform::media::RegisterClasses();
    platform::media::SetRendererFactory(RecordingFactory());
}

void MediaTest::TearDown() {
    platform::media::SetRendererFactory({});
    CoUninitialize();
}

}  // namespace media_test
