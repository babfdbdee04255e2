/*
 * Sits between the decoder and the renderer as a COM filter: the program sets what it wants, the
 * graph offers a format through Accepts and then fixes it with Connect, and Receive sees the
 * frames that pass. With buffering on, Receive keeps a handle to the latest decoded picture, and
 * GetCurrentBuffer turns it into RGB24 only when asked. `mutex_` guards the settings, connection
 * and kept picture, while `converting_` guards use of the converter. Code that needs both takes
 * `converting_` first.
 */
#include "graph/sample_grabber.h"
#include "file/media_time.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "media.h"

namespace platform::media {

SampleGrabber::SampleGrabber() = default;

HRESULT SampleGrabber::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // Both base interfaces derive from IUnknown, so the cast has to choose one. Answering IUnknown
    // through IBaseFilter each time gives callers the single identity pointer COM requires.
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter) {
        *ppv = static_cast<IBaseFilter*>(this);
    } else if (riid == IID_ISampleGrabber) {
        *ppv = static_cast<ISampleGrabber*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG SampleGrabber::AddRef() { return refs_.Add(); }

ULONG SampleGrabber::Release() {
    ULONG left = refs_.Drop();
    // The count is returned from a local because `refs_` is gone once the object deletes itself.
    if (left == 0) delete this;
    return left;
}

HRESULT SampleGrabber::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_SampleGrabber;
    return S_OK;
}

// Stop, Pause and Run only record the state that GetState reports; Receive does not look at it.
HRESULT SampleGrabber::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State_Stopped;
    return S_OK;
}

HRESULT SampleGrabber::Pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State_Paused;
    return S_OK;
}

HRESULT SampleGrabber::Run(REFERENCE_TIME) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State_Running;
    return S_OK;
}

HRESULT SampleGrabber::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *state = state_;
    return S_OK;
}

HRESULT SampleGrabber::JoinFilterGraph(IFilterGraph* graph, LPCWSTR) {
    std::lock_guard<std::mutex> lock(mutex_);
    graph_ = graph;
    return S_OK;
}

HRESULT SampleGrabber::SetOneShot(BOOL one_shot) {
    std::lock_guard<std::mutex> lock(mutex_);
    one_shot_ = one_shot != FALSE;
    return S_OK;
}

// Copies what it needs, so no pointer into the caller's structure is kept. The size is cleared
// first: a later call without a usable format block lifts an earlier size limit.
HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    type_set_ = true;
    major_ = type->majortype;
    subtype_ = type->subtype;
    format_type_ = type->formattype;
    wanted_width_ = 0;
    wanted_height_ = 0;
    // A format block, when given and whole, can pin the frame size.
    if (type->formattype == FORMAT_VideoInfo && type->pbFormat && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        VIDEOINFOHEADER vih;
        std::memcpy(&vih, type->pbFormat, sizeof vih);
        wanted_width_ = vih.bmiHeader.biWidth;
        wanted_height_ = vih.bmiHeader.biHeight;
    }
    return S_OK;
}

// Until a media type is set, any format fits; afterwards a GUID_NULL field or a zero dimension
// means no preference. A connected grabber refuses further streams.
bool SampleGrabber::Accepts(const VideoFormat& format) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connected_) return false;
    if (!type_set_) return true;
    if (major_ != GUID_NULL && major_ != MEDIATYPE_Video) return false;
    if (subtype_ != GUID_NULL && subtype_ != MEDIASUBTYPE_RGB24) return false;
    if (format_type_ != GUID_NULL && format_type_ != FORMAT_VideoInfo) return false;
    if (wanted_width_ && wanted_width_ != format.width) return false;
    // Only bottom-up rows are made: a negative height asked for cannot be met.
    if (wanted_height_ && wanted_height_ != format.height) return false;
    return true;
}

// The lock order is safe beside GetCurrentBuffer, which lets go of `mutex_` before it takes
// `converting_`.
void SampleGrabber::Connect(const VideoFormat& format) {
    std::lock_guard<std::mutex> converting(converting_);
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = true;
    format_ = format;
    // No pool: every conversion goes into the caller's memory.
    converter_ =
        std::make_unique<VideoConverter>(format.width, format.height, 0, ConverterThreads(format.width, format.height));
}

void SampleGrabber::Disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = false;
    kept_.reset();
}

// On success the caller owns the format block in `pbFormat` and must free it with CoTaskMemFree.
// The failing paths return before `type` is written.
HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connected_) return VFW_E_NOT_CONNECTED;
    auto* vih = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (!vih) return E_OUTOFMEMORY;
    std::memset(vih, 0, sizeof *vih);
    ULONG frame_bytes = static_cast<ULONG>(format_.stride) * static_cast<ULONG>(format_.height);
    vih->rcSource = {0, 0, format_.width, format_.height};
    vih->rcTarget = {0, 0, format_.width, format_.height};
    vih->AvgTimePerFrame = format_.average_frame_time;
    if (format_.average_frame_time > 0) {
        long long bits = static_cast<long long>(frame_bytes) * 8 * kUnitsPerSecond / format_.average_frame_time;
        // The field has 32 bits, so large video is capped: 3840x2160 at 25 frames per second is
        // 24,883,200 bytes a frame, or 4,976,640,000 bits a second, above the limit of
        // 4,294,967,295.
        vih->dwBitRate = bits > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(bits);
    }
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = format_.width;
    vih->bmiHeader.biHeight = format_.height;  // positive: rows bottom-up
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 24;
    vih->bmiHeader.biCompression = BI_RGB;
    vih->bmiHeader.biSizeImage = frame_bytes;
    std::memset(type, 0, sizeof *type);
    type->majortype = MEDIATYPE_Video;
    type->subtype = MEDIASUBTYPE_RGB24;
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    type->lSampleSize = frame_bytes;
    type->formattype = FORMAT_VideoInfo;
    type->pUnk = nullptr;
    type->cbFormat = sizeof(VIDEOINFOHEADER);
    type->pbFormat = reinterpret_cast<BYTE*>(vih);
    return S_OK;
}

// Turning buffering off drops the kept picture at once, so after turning it on again there is
// nothing to fetch until the next Receive.
HRESULT SampleGrabber::SetBufferSamples(BOOL buffer_them) {
    std::lock_guard<std::mutex> lock(mutex_);
    buffering_ = buffer_them != FALSE;
    if (!buffering_) kept_.reset();
    return S_OK;
}

// Meant to be called twice: a null `buffer` yields the size needed (921,600 bytes for 640x480),
// then `size` carries the capacity in. A short buffer fails with `size` unchanged.
HRESULT SampleGrabber::GetCurrentBuffer(LONG* size, LONG* buffer) {
    if (!size) return E_POINTER;
    DecodedPicture kept;
    LONG needed = 0;
    {
        // Taking a handle of its own under the lock keeps the picture alive if Receive replaces it
        // or Disconnect drops it during the conversion.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!buffering_) return E_INVALIDARG;
        if (!kept_) return VFW_E_WRONG_STATE;
        kept = kept_;
        needed = static_cast<LONG>(format_.stride * format_.height);
    }
    if (!buffer) {
        *size = needed;
        return S_OK;
    }
    if (*size < needed) return E_OUTOFMEMORY;
    // The kept picture is never written again (a new one replaces the pointer), so the
    // conversion needs only its own lock.
    std::lock_guard<std::mutex> converting(converting_);
    if (!converter_ || !converter_->ConvertInto(kept.get(), reinterpret_cast<BYTE*>(buffer))) return E_UNEXPECTED;
    *size = needed;
    return S_OK;
}

SampleGrabber::Grab SampleGrabber::Receive(const VideoFrame& frame, const DecodedPicture& decoded) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tested before the picture is kept, so a refused frame cannot replace the shot. If generation
    // 3 gave the shot, its later frames are refused and the first of generation 4 passes.
    // `shot_taken_` is needed because `shot_generation_` starts at 0, which alone would look like
    // a shot already taken in generation 0.
    if (one_shot_ && shot_taken_ && shot_generation_ == frame.generation) return Grab::kRefuse;
    if (buffering_) kept_ = decoded;
    if (!one_shot_) return Grab::kPass;
    shot_taken_ = true;
    shot_generation_ = frame.generation;
    return Grab::kPassAndEnd;
}

HRESULT CreateSampleGrabber(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* grabber = new (std::nothrow) SampleGrabber;
    if (!grabber) return E_OUTOFMEMORY;
    HRESULT hr = grabber->QueryInterface(riid, ppv);
    // Gives up the creating reference, leaving the caller the one QueryInterface added. If the
    // interface was refused, this destroys the object.
    grabber->Release();
    return hr;
}

}  // namespace platform::media
