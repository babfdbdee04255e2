/*
 * Runs a media graph without screen or sound device and lets a test see what came out of it. SetUp
 * clears one shared record and installs a factory whose renderers write each picture and sound
 * buffer to it under its mutex. A Graph holds the interfaces a test drives: create it, render a
 * file, switch to frame stepping if wanted, set a range and run. Results are then read from the
 * record, or from the grabber's buffer when the graph was created with one.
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

// The graph makes its renderers itself and a test never holds them, so they report through this
// single static object.
Record& Recorded() {
    static Record record;
    return record;
}

// Also sets the pending aborts to zero, so it must run before ClosingWindowFactory and not after
// it.
void ResetRecord() {
    Record& r = Recorded();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.drawn.clear();
    r.numbered.clear();
    r.monitored = 0;
    r.audio_samples = 0;
    r.user_aborts_to_send = 0;
    r.video_format = {};
}

namespace {

class RecordingVideo : public HeadlessVideoRenderer {
public:
    HRESULT Connect(const platform::media::VideoFormat& format, RendererEvents* events) override {
        // Present needs the size and row length to read the pictures. It uses this copy, since the
        // shared one is overwritten by the next connection or reset.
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
            // `drawn` takes the number read from the pixels and `numbered` the one the graph gave
            // the frame. Keeping both lets a test tell a wrong picture from a wrong count.
            r.drawn.push_back(FrameIndexOf(frame.pixels->Data(), format_.width, format_.height, format_.stride));
            r.numbered.push_back(frame.frame_number);
            if (frame.monitor) ++r.monitored;
            if (r.user_aborts_to_send > 0) {
                --r.user_aborts_to_send;
                abort = true;
            }
        }
        // Sent after the lock is released: the call leads back into the graph, and anything there
        // that reached the record would block on a mutex this thread already held.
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
        // Counts just the buffers the base class took with S_OK. The result is passed on
        // unchanged, so recording does not alter playback.
        if (hr == S_OK) r.audio_samples += static_cast<long long>(buffer.samples.size());
        return hr;
    }
};

class NoSoundAudio : public HeadlessAudioRenderer {
public:
    // Fails as a machine without a sound card would, while the video side still records.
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
    // Arms one abort, which the first picture shown uses up. Later pictures and later graphs get
    // none unless this is called again.
    Recorded().user_aborts_to_send = 1;
    return RecordingFactory();
}

// Each pointer obtained here holds its own reference, given back in Release. A failed ASSERT
// leaves the function early, with the remaining pointers not fetched.
void Graph::Create(bool with_grabber) {
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&builder)));
    ASSERT_EQ(S_OK, builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)));
    ASSERT_EQ(S_OK, builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events)));
    ASSERT_EQ(S_OK, builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
    if (!with_grabber) return;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&grabber_filter)));
    ASSERT_EQ(S_OK, grabber_filter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber)));
    // The grabber and its wanted type are set before any file is rendered, since the connection is
    // made then. RGB24 is the layout FrameIndexOf reads.
    ASSERT_EQ(S_OK, builder->AddFilter(grabber_filter, u"Grabber"));
    AM_MEDIA_TYPE type;
    std::memset(&type, 0, sizeof type);
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.formattype = FORMAT_VideoInfo;
    ASSERT_EQ(S_OK, grabber->SetMediaType(&type));
}

HRESULT Graph::Render(const std::string& path) {
    std::u16string wide = Utf16(path);
    return builder->RenderFile(wide.c_str(), nullptr);
}

// Needs a graph created with a grabber. With one-shot on, a run ends after a single sample, which
// buffering keeps for GrabbedFrame.
void Graph::StepInFrames() {
    ASSERT_EQ(S_OK, grabber->SetBufferSamples(TRUE));
    ASSERT_EQ(S_OK, grabber->SetOneShot(TRUE));
    ASSERT_EQ(S_OK, seeking->SetTimeFormat(&TIME_FORMAT_FRAME));
}

// Returns -1 when the grabber is not connected or holds no sample. The number is read from the
// grabbed pixels, so it tells which picture really arrived.
int Graph::GrabbedFrame() {
    AM_MEDIA_TYPE type;
    if (FAILED(grabber->GetConnectedMediaType(&type))) return -1;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, type.pbFormat, sizeof vih);
    // The format block belongs to the caller, so it is freed once the header has been copied out,
    // before any later return.
    CoTaskMemFree(type.pbFormat);
    std::vector<BYTE> pixels(type.lSampleSize);
    LONG size = static_cast<LONG>(pixels.size());
    if (grabber->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(pixels.data())) != S_OK) return -1;
    int stride = Rgb24RowBytes(vih.bmiHeader.biWidth);
    return FrameIndexOf(pixels.data(), vih.bmiHeader.biWidth, vih.bmiHeader.biHeight, stride);
}

void Graph::Release() {
    // The programs' own order: grabber first, the graph last.
    for (IUnknown** p : {reinterpret_cast<IUnknown**>(&grabber_filter), reinterpret_cast<IUnknown**>(&grabber),
                         reinterpret_cast<IUnknown**>(&seeking), reinterpret_cast<IUnknown**>(&control),
                         reinterpret_cast<IUnknown**>(&events), reinterpret_cast<IUnknown**>(&builder)}) {
        // Skips pointers that were never fetched, such as the grabber's in a graph without one.
        // Clearing them makes a second call do nothing.
        if (*p) (*p)->Release();
        *p = nullptr;
    }
}

// Returns 0 when no event comes within the timeout. The parameters are freed here because some
// events carry allocated ones, so callers see the code alone.
LONG NextEvent(IMediaEventEx* events, LONG timeout_ms) {
    LONG code;
    LONG_PTR p1, p2;
    if (events->GetEvent(&code, &p1, &p2, timeout_ms) != S_OK) return 0;
    events->FreeEventParams(code, p1, p2);
    return code;
}

// Expects a running graph that counts in frames. Any first event other than a completion within
// ten seconds counts as failure, so the queue should be empty beforehand.
bool StepTo(Graph& graph, LONGLONG frame) {
    LONGLONG current = frame, stop = frame;
    if (graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                    AM_SEEKING_AbsolutePositioning) != S_OK)
        return false;
    return NextEvent(graph.events, 10000) == EC_COMPLETE;
}

std::string TestNameOf(const std::string& file_name) {
    std::string name = file_name;
    // Test names may hold only letters, digits and underscores: "a-1.avi" becomes "a_1_avi". The
    // cast is needed because isalnum is undefined for negative char values.
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                    '_');
    return name;
}

std::string ClipTestName(const ::testing::TestParamInfo<Clip>& info) { return TestNameOf(info.param.name); }

void MediaTest::SetUp() {
    ResetRecord();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // The classes must be registered before Graph::Create can ask COM for them by their ids.
    platform::media::RegisterClasses();
    platform::media::SetRendererFactory(RecordingFactory());
}

void MediaTest::TearDown() {
    platform::media::SetRendererFactory({});
    CoUninitialize();
}

}  // namespace media_test
