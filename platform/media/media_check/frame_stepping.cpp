#include "frame_stepping.h"

#include <cstring>
#include <random>

#include "frame_number.h"

namespace media_check {

namespace {

// A step decodes at most a GOP: anything slower is a graph that lost its way.
constexpr LONG kStepTimeoutMs = 10000;
// RGB24 rows as the grabber connects them.
constexpr int kRowAlignment = 4;

class SteppingGraph {
public:
    ~SteppingGraph() {
        // The grabber first, as framestepper releases it; the last Release stops the graph.
        for (IUnknown* p : {static_cast<IUnknown*>(grabber_filter_), static_cast<IUnknown*>(grabber_),
                            static_cast<IUnknown*>(seeking_), static_cast<IUnknown*>(control_),
                            static_cast<IUnknown*>(events_), static_cast<IUnknown*>(builder_)})
            if (p) p->Release();
    }

    // Stage 2 and 3 of framestepper; the failed stage, or empty.
    std::string Build(const std::string& path) {
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      reinterpret_cast<void**>(&builder_));
        if (FAILED(hr)) return HresultText("CoCreateInstance(FilterGraph)", hr);
        builder_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
        builder_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events_));
        builder_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_));
        hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&grabber_filter_));
        if (FAILED(hr)) return HresultText("CoCreateInstance(SampleGrabber)", hr);
        grabber_filter_->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber_));
        builder_->AddFilter(grabber_filter_, u"Grabber");
        AM_MEDIA_TYPE type;
        std::memset(&type, 0, sizeof type);
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_RGB24;
        type.formattype = FORMAT_VideoInfo;
        grabber_->SetMediaType(&type);
        std::u16string wide(path.begin(), path.end());
        hr = builder_->RenderFile(wide.c_str(), nullptr);
        if (FAILED(hr)) return HresultText("RenderFile", hr);
        AM_MEDIA_TYPE connected;
        std::memset(&connected, 0, sizeof connected);
        hr = grabber_->GetConnectedMediaType(&connected);
        if (FAILED(hr)) return HresultText("GetConnectedMediaType", hr);
        bool whole = connected.pbFormat && connected.cbFormat >= sizeof(VIDEOINFOHEADER);
        if (whole) header_ = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader;
        CoTaskMemFree(connected.pbFormat);
        if (!whole) return "GetConnectedMediaType: no VIDEOINFOHEADER";
        stride_ = (header_.biWidth * kBytesPerPixel + kRowAlignment - 1) & ~(kRowAlignment - 1);
        bits_.resize(static_cast<size_t>(stride_) * header_.biHeight);
        grabber_->SetBufferSamples(TRUE);
        grabber_->SetOneShot(TRUE);
        hr = seeking_->SetTimeFormat(&TIME_FORMAT_FRAME);
        if (FAILED(hr)) return HresultText("SetTimeFormat(FRAME)", hr);
        LONGLONG earliest = 0;
        hr = seeking_->GetAvailable(&earliest, &latest_);
        if (FAILED(hr)) return HresultText("GetAvailable", hr);
        return "";
    }

    LONGLONG Latest() const { return latest_; }

    // The number the picture of `frame` shows; kNoPicture when the step did not end in time
    // or ended otherwise (then `end` says how: 0 for a time-out).
    int StepTo(LONGLONG frame, EventTally& tally, LONG* end) {
        seeking_->SetPositions(&frame, AM_SEEKING_AbsolutePositioning, &frame, AM_SEEKING_AbsolutePositioning);
        if (!running_) {
            control_->Run();
            running_ = true;
        }
        *end = tally.WaitForEnd(events_, kStepTimeoutMs);
        if (*end != EC_COMPLETE) return kNoPicture;
        LONG size = static_cast<LONG>(bits_.size());
        if (FAILED(grabber_->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(bits_.data())))) return kNoPicture;
        return DrawnFrameNumber(bits_.data(), header_.biWidth, header_.biHeight, stride_);
    }

private:
    IGraphBuilder* builder_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaEventEx* events_ = nullptr;
    IMediaSeeking* seeking_ = nullptr;
    IBaseFilter* grabber_filter_ = nullptr;
    ISampleGrabber* grabber_ = nullptr;
    BITMAPINFOHEADER header_{};
    int stride_ = 0;
    std::vector<BYTE> bits_;
    LONGLONG latest_ = -1;
    bool running_ = false;
};

std::string StuckText(const char* phase, LONGLONG frame, LONG end) {
    return std::string(phase) + " at frame " + std::to_string(frame) + ": " +
           (end == 0 ? "no EC_COMPLETE in " + std::to_string(kStepTimeoutMs / kMillisecondsPerSecond) + " s" : EventName(end));
}

}  // namespace

SteppingResult StepThrough(const std::string& path, unsigned seed) {
    SteppingResult result;
    SteppingGraph graph;
    result.failure = graph.Build(path);
    if (!result.failure.empty()) return result;
    result.frames = graph.Latest() + 1;
    LONG end = 0;
    LONGLONG from = kNoFrame;
    int before = kNoPicture;
    for (LONGLONG frame = 0; frame <= graph.Latest(); ++frame) {
        int drawn = graph.StepTo(frame, result.events, &end);
        if (drawn == frame) {
            ++result.right;
        } else {
            result.wrong.push_back({frame, drawn, from, before});
        }
        from = frame;
        before = drawn;
        if (drawn == kNoPicture) {
            result.stuck = StuckText("step", frame, end);
            break;
        }
    }
    if (result.frames <= 0) return result;
    std::mt19937 random(seed);
    std::uniform_int_distribution<LONGLONG> pick(0, graph.Latest());
    for (int i = 0; i < kRandomSeeks; ++i) {
        LONGLONG target = pick(random);
        int drawn = graph.StepTo(target, result.events, &end);
        ++result.seeks;
        if (drawn == target) {
            ++result.seeks_right;
        } else {
            result.wrong_seeks.push_back({target, drawn, from, before});
        }
        from = target;
        before = drawn;
        if (drawn == kNoPicture) {
            if (result.stuck.empty()) result.stuck = StuckText("seek", target, end);
            break;
        }
    }
    return result;
}

}  // namespace media_check
