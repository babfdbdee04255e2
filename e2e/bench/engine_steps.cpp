// The engine alone, the baseline of the frame stepper benchmark: framestepper's graph and its
// cycle (grabber buffering one frame, current and stop on the same frame, one frame on at each
// completion, back to the earliest after the latest, each frame copied out) on the headless
// renderers, so no window and no painting. After a second of warming up, counts the steps of
// `seconds` and prints
//   range <earliest> <latest>
//   steps <count> seconds <elapsed>
//   cpu <seconds of CPU time over those steps, all threads>
// Usage: e2e_engine_steps clip seconds
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media.h"
#include "own_cpu.h"
#include "platform_api.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kWarmUp{1};
// A completion that takes this long means the graph has stopped delivering.
constexpr LONG kCompletionTimeoutMs = 10000;
// The grabber's frames are bottom-up RGB24 rows padded to whole 32-bit words, as a DIB's.
constexpr LONGLONG kBytesPerPixel = 3;
constexpr LONGLONG kRowAlignment = 4;

class EngineStepper {
public:
    ~EngineStepper()
    {
        for (IUnknown* p : std::initializer_list<IUnknown*>{grabber_filter_, grabber_, seeking_, control_, events_,
                                                            builder_}) {
            if (p != nullptr) p->Release();
        }
    }

    bool Build(const std::string& path)
    {
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(&builder_))) ||
            FAILED(builder_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_))) ||
            FAILED(builder_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events_))) ||
            FAILED(builder_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_))) ||
            FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&grabber_filter_))) ||
            FAILED(grabber_filter_->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber_))) ||
            FAILED(builder_->AddFilter(grabber_filter_, u"Grabber"))) {
            return false;
        }
        AM_MEDIA_TYPE type{};
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_RGB24;
        type.formattype = FORMAT_VideoInfo;
        grabber_->SetMediaType(&type);
        std::u16string wide(path.begin(), path.end());
        if (FAILED(builder_->RenderFile(wide.c_str(), nullptr))) return false;
        AM_MEDIA_TYPE connected{};
        if (FAILED(grabber_->GetConnectedMediaType(&connected))) return false;
        const bool whole = connected.pbFormat != nullptr && connected.cbFormat >= sizeof(VIDEOINFOHEADER);
        if (whole) {
            const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader;
            const LONGLONG row =
                (header.biWidth * kBytesPerPixel + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
            bits_.resize(static_cast<size_t>(row * (header.biHeight < 0 ? -header.biHeight : header.biHeight)));
        }
        CoTaskMemFree(connected.pbFormat);
        if (!whole) return false;
        grabber_->SetBufferSamples(TRUE);
        grabber_->SetOneShot(TRUE);
        seeking_->SetTimeFormat(&TIME_FORMAT_FRAME);
        seeking_->GetAvailable(&earliest_, &latest_);
        current_ = earliest_;
        seeking_->SetPositions(&current_, AM_SEEKING_AbsolutePositioning, &current_, AM_SEEKING_AbsolutePositioning);
        return SUCCEEDED(control_->Run());
    }

    // Waits for the frame asked for, copies it and asks for the next one.
    bool Step()
    {
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        for (;;) {
            if (events_->GetEvent(&code, &p1, &p2, kCompletionTimeoutMs) != S_OK) return false;
            events_->FreeEventParams(code, p1, p2);
            if (code == EC_COMPLETE) break;
        }
        LONG size = static_cast<LONG>(bits_.size());
        grabber_->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(bits_.data()));
        current_ = current_ >= latest_ ? earliest_ : current_ + 1;
        seeking_->SetPositions(&current_, AM_SEEKING_AbsolutePositioning, &current_, AM_SEEKING_AbsolutePositioning);
        return true;
    }

    LONGLONG Earliest() const { return earliest_; }
    LONGLONG Latest() const { return latest_; }

private:
    IGraphBuilder* builder_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaEventEx* events_ = nullptr;
    IMediaSeeking* seeking_ = nullptr;
    IBaseFilter* grabber_filter_ = nullptr;
    ISampleGrabber* grabber_ = nullptr;
    std::vector<BYTE> bits_;
    LONGLONG earliest_ = 0;
    LONGLONG latest_ = 0;
    LONGLONG current_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s clip seconds\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::chrono::duration<double> span(std::atof(argv[2]));
    // The graph's classes, on the headless renderers: no window and no sound.
    platform::media::RegisterClasses();
    CoInitialize(nullptr);
    int result = 0;
    {
        EngineStepper stepper;
        if (!stepper.Build(path)) {
            std::fprintf(stderr, "the graph cannot step %s\n", path.c_str());
            result = 1;
        } else {
            const auto warm_until = Clock::now() + kWarmUp;
            while (result == 0 && Clock::now() < warm_until) {
                if (!stepper.Step()) result = 1;
            }
            long steps = 0;
            const double cpu_before = e2e::bench::OwnCpuSeconds();
            const auto start = Clock::now();
            while (result == 0 && Clock::now() - start < span) {
                if (stepper.Step()) {
                    ++steps;
                } else {
                    result = 1;
                }
            }
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (result != 0) std::fprintf(stderr, "the graph stopped delivering frames of %s\n", path.c_str());
            std::printf("range %lld %lld\nsteps %ld seconds %.6f\ncpu %.6f\n", static_cast<long long>(stepper.Earliest()),
                        static_cast<long long>(stepper.Latest()), steps, elapsed, e2e::bench::OwnCpuSeconds() - cpu_before);
        }
    }
    CoUninitialize();
    return result;
}
