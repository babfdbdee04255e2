// CLSID_SampleGrabber: a filter the program puts into the graph before RenderFile; the graph
// routes a video stream through it when its media type fits, and it keeps the samples for
// GetCurrentBuffer: the decoded picture itself, converted to the connected RGB24 straight
// into the caller's buffer when asked for, on threads of its own.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "com.h"
#include "convert/video_converter.h"
#include "platform_api.h"
#include "renderer.h"

namespace platform::media {

class SampleGrabber final : public IBaseFilter, public ISampleGrabber {
public:
    SampleGrabber();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout_ms, FILTER_STATE* state) override;
    // IBaseFilter
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    // ISampleGrabber
    HRESULT STDMETHODCALLTYPE SetOneShot(BOOL one_shot) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE SetBufferSamples(BOOL buffer_them) override;
    HRESULT STDMETHODCALLTYPE GetCurrentBuffer(LONG* size, LONG* buffer) override;

    // The graph's side, called while building and from the streaming thread.
    // Whether RGB24 video of this size fits the media type the program asked for.
    bool Accepts(const VideoFormat& format) const;
    void Connect(const VideoFormat& format);
    void Disconnect();
    // A sample on its way to the renderer, `decoded` the picture it was made from (one the
    // converter has said it can convert). In one-shot mode the first sample of a segment
    // passes and ends the stream; any later one of that segment is refused.
    enum class Grab { kPass, kPassAndEnd, kRefuse };
    Grab Receive(const VideoFrame& frame, const DecodedPicture& decoded);

private:
    ~SampleGrabber() = default;

    platform::com::RefCount refs_;
    mutable std::mutex mutex_;
    FILTER_STATE state_ = State_Stopped;
    IFilterGraph* graph_ = nullptr;  // not held: the graph holds us
    bool one_shot_ = false;
    bool buffering_ = false;
    bool type_set_ = false;
    GUID major_ = GUID_NULL;
    GUID subtype_ = GUID_NULL;
    GUID format_type_ = GUID_NULL;
    LONG wanted_width_ = 0;
    LONG wanted_height_ = 0;
    bool connected_ = false;
    VideoFormat format_;
    DecodedPicture kept_;
    bool shot_taken_ = false;
    Generation shot_generation_ = 0;

    // The conversion for GetCurrentBuffer, one caller at a time, made at Connect; held apart
    // from `mutex_` so that the streaming thread never waits for a conversion.
    std::mutex converting_;
    std::unique_ptr<VideoConverter> converter_;
};

}  // namespace platform::media
