/*
 * Builds a filter graph step by step, stopping at the first call that does not give S_OK, and
 * holds its interfaces as raw pointers until Release. Create comes first, then Render, which
 * connects the filters. ConnectedPicture then sizes the buffer that Grab fills, and StepInFrames
 * sets the units in which PlaySegment counts. Those three, Grab included, use the grabber and need
 * a graph created with it.
 */
#include "graph_handles.h"

#include <cstring>

#include "media.h"

namespace pictorn_testing {

namespace {

// On the direct path `clsid` only tells the graph from the rest: whatever is not CLSID_FilterGraph
// gets a sample grabber.
HRESULT Make(ClassSource source, REFCLSID clsid, REFIID riid, void** ppv) {
    if (source == ClassSource::kClassTable) return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
    if (IsEqualGUID(clsid, CLSID_FilterGraph)) return platform::media::CreateFilterGraph(nullptr, riid, ppv);
    return platform::media::CreateSampleGrabber(nullptr, riid, ppv);
}

// Nulling the pointer lets Release run by hand and again in the destructor without giving up a
// reference twice.
template <typename T>
void ReleaseOnce(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

HRESULT GraphHandles::Create(bool with_grabber, ClassSource source) {
    failed_call = nullptr;
    HRESULT hr = S_OK;
    // Each call while those before it gave S_OK; the first that did not is named.
    auto call = [&](const char* name, auto&& make) {
        // Once `hr` is not S_OK the later lambdas are not run, so none of them uses a pointer that
        // was not obtained. If IMediaEventEx is refused, `builder` and `control` stay set and
        // `seeking` stays null.
        if (hr == S_OK && (hr = make()) != S_OK) failed_call = name;
    };
    call("CoCreateInstance(FilterGraph)",
         [&] { return Make(source, CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&builder)); });
    call("QueryInterface(IMediaControl)",
         [&] { return builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)); });
    call("QueryInterface(IMediaEventEx)",
         [&] { return builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events)); });
    call("QueryInterface(IMediaSeeking)",
         [&] { return builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)); });
    if (!with_grabber) return hr;
    call("CoCreateInstance(SampleGrabber)",
         [&] { return Make(source, CLSID_SampleGrabber, IID_IBaseFilter, reinterpret_cast<void**>(&grabber_filter)); });
    call("QueryInterface(ISampleGrabber)",
         [&] { return grabber_filter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber)); });
    call("AddFilter(Grabber)", [&] { return builder->AddFilter(grabber_filter, u"Grabber"); });
    // The type is set before Render, because it limits what the grabber accepts when the graph
    // connects it.
    call("SetMediaType(RGB24)", [&] {
        // Only uncompressed 24-bit RGB; no format block, so any frame size and rate.
        AM_MEDIA_TYPE type;
        std::memset(&type, 0, sizeof type);
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_RGB24;
        type.formattype = FORMAT_VideoInfo;
        return grabber->SetMediaType(&type);
    });
    return hr;
}

HRESULT GraphHandles::Render(const std::string& path) {
    // With -1 as the length the count includes the terminator: "a.avi" gives 6. The first call
    // measures, the second converts.
    int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        failed_call = "MultiByteToWideChar";
        return E_INVALIDARG;
    }
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    HRESULT hr = builder->RenderFile(wide.c_str(), nullptr);
    // Success codes other than S_OK go back to the caller without being named as a failure.
    if (FAILED(hr)) failed_call = "RenderFile";
    return hr;
}

HRESULT GraphHandles::StepInFrames() {
    HRESULT buffer = grabber->SetBufferSamples(TRUE);
    HRESULT one_shot = grabber->SetOneShot(TRUE);
    HRESULT frames = seeking->SetTimeFormat(&TIME_FORMAT_FRAME);
    if (buffer != S_OK) failed_call = "SetBufferSamples";
    else if (one_shot != S_OK) failed_call = "SetOneShot";
    else if (frames != S_OK) failed_call = "SetTimeFormat(FRAME)";
    return buffer != S_OK ? buffer : one_shot != S_OK ? one_shot : frames;
}

HRESULT GraphHandles::PlaySegment(LONGLONG current, LONGLONG stop) {
    return seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
}

// The time left is worked out anew for each event, so passed-over events do not stretch the limit:
// with 500 ms and an unrelated event after 200, the next wait is 300. Parameters are freed before
// the code is judged, for ending events too.
LONG GraphHandles::WaitForEnd(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        LONG code;
        LONG_PTR param1, param2;
        if (events->GetEvent(&code, &param1, &param2, static_cast<LONG>(left.count())) != S_OK) return 0;
        events->FreeEventParams(code, param1, param2);
        if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) return code;
    }
}

HRESULT GraphHandles::ConnectedPicture(GrabbedPicture* picture) {
    AM_MEDIA_TYPE type;
    std::memset(&type, 0, sizeof type);
    HRESULT hr = grabber->GetConnectedMediaType(&type);
    if (FAILED(hr)) {
        failed_call = "GetConnectedMediaType";
        return hr;
    }
    picture->has_header = type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER);
    // Without a header, `header` and `stride` keep what they held, so the caller checks has_header
    // first.
    if (picture->has_header) {
        std::memcpy(&picture->header, &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader,
                    sizeof picture->header);
        // A width of 2 has 6 bytes of pixels and a stride of 8; a width of 160 has 480 and needs
        // no padding.
        picture->stride = Rgb24RowBytes(picture->header.biWidth);
    }
    // The format block belongs to the caller, and is freed only after the header has been copied
    // out of it.
    CoTaskMemFree(type.pbFormat);
    picture->bits.assign(type.lSampleSize > 0 ? type.lSampleSize : 0, 0);
    return S_OK;
}

// `size` tells the grabber how much room there is, so `bits` must already have its length from
// ConnectedPicture.
HRESULT GraphHandles::Grab(GrabbedPicture* picture) {
    LONG size = static_cast<LONG>(picture->bits.size());
    return grabber->GetCurrentBuffer(&size, reinterpret_cast<LONG*>(picture->bits.data()));
}

void GraphHandles::Release() {
    // The programs' own order: grabber first, the graph last.
    ReleaseOnce(grabber_filter);
    ReleaseOnce(grabber);
    ReleaseOnce(seeking);
    ReleaseOnce(control);
    ReleaseOnce(events);
    ReleaseOnce(builder);
}

}  // namespace pictorn_testing
