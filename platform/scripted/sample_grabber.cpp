// The scripted sample grabber: a filter that keeps one sample and hands out copies of it.
#include "com_object.h"

namespace scripted::detail {

namespace {

// A scripted failure decides the answer; otherwise the caller's default applies. Methods that do
// nothing but log pass a temporary Record straight in.
HRESULT Result(const Record& r, HRESULT otherwise = S_OK)
{
    return r.failed ? static_cast<HRESULT>(r.result) : otherwise;
}

// The format block appears only as an address, so its contents cannot be checked through the log.
std::string MediaTypeText(const AM_MEDIA_TYPE* mt)
{
    if (mt == nullptr) {
        return "null";
    }
    return "{" +
           Join({Guid(mt->majortype), Guid(mt->subtype), Num(mt->bFixedSizeSamples), Num(mt->bTemporalCompression),
                 Num(mt->lSampleSize), Guid(mt->formattype), Ptr(mt->pUnk), Num(mt->cbFormat), Ptr(mt->pbFormat)}) +
           "}";
}

// The bytes of the sample the grabber keeps: one frame of the connected format.
LONG KeptSampleBytes()
{
    const Script& script = S().script;
    // Zero counts as a set size; only a negative value selects the computed frame.
    if (script.sample_bytes >= 0) {
        return script.sample_bytes;
    }
    const BITMAPINFOHEADER& h = script.connected.format.bmiHeader;
    // For 320 by 240, a row is (960 + 3) / 4 * 4 = 960 bytes and the sample 960 * 240 = 230400.
    // The 64-bit type keeps the products and the negated height from overflowing on the way.
    LONGLONG row = (static_cast<LONGLONG>(h.biWidth) * 3 + 3) / 4 * 4;
    LONGLONG rows = h.biHeight < 0 ? -static_cast<LONGLONG>(h.biHeight) : h.biHeight;
    return static_cast<LONG>(row * rows);
}

// Control calls are logged and answered but change no state, so GetState reports State_Stopped
// even after Run.
struct Filter final : IBaseFilter {
    SCRIPTED_IUNKNOWN("IBaseFilter");
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override
    {
        Record r("IBaseFilter::GetClassID", "");
        if (!r.failed && pClassID != nullptr) {
            *pClassID = CLSID_SampleGrabber;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return Result(Record("IBaseFilter::Stop", "")); }
    HRESULT STDMETHODCALLTYPE Pause() override { return Result(Record("IBaseFilter::Pause", "")); }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override
    {
        return Result(Record("IBaseFilter::Run", Num(tStart)));
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override
    {
        Record r("IBaseFilter::GetState", Num(dwMilliSecsTimeout));
        if (!r.failed && State != nullptr) {
            *State = State_Stopped;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override
    {
        return Result(Record("IBaseFilter::JoinFilterGraph", Join({Ptr(pGraph), WStr(pName)})));
    }
};

struct Grabber final : ISampleGrabber {
    SCRIPTED_IUNKNOWN("ISampleGrabber");
    HRESULT STDMETHODCALLTYPE SetOneShot(BOOL OneShot) override
    {
        return Result(Record("ISampleGrabber::SetOneShot", Num(OneShot)));
    }
    HRESULT STDMETHODCALLTYPE SetMediaType(const AM_MEDIA_TYPE* pType) override
    {
        return Result(Record("ISampleGrabber::SetMediaType", MediaTypeText(pType)));
    }
    // The caller's structure is cleared and filled from the script. The format block is task
    // memory that passes to the caller, and Report records a fault if it is still not freed when
    // the body returns.
    HRESULT STDMETHODCALLTYPE GetConnectedMediaType(AM_MEDIA_TYPE* pType) override
    {
        Record r("ISampleGrabber::GetConnectedMediaType", "");
        if (r.failed) {
            return static_cast<HRESULT>(r.result);
        }
        if (pType == nullptr) {
            return E_POINTER;
        }
        const ConnectedType& c = S().script.connected;
        std::memset(pType, 0, sizeof(*pType));
        pType->majortype = c.majortype;
        pType->subtype = c.subtype;
        pType->bFixedSizeSamples = TRUE;
        pType->bTemporalCompression = FALSE;
        pType->lSampleSize = c.lSampleSize;
        pType->formattype = c.formattype;
        pType->pUnk = nullptr;
        pType->cbFormat = c.cbFormat;
        // With null_format set, pbFormat stays null while cbFormat still gives the scripted size,
        // so a caller that looks only at the size is caught out.
        if (!c.null_format) {
            BYTE* block = static_cast<BYTE*>(TaskAlloc(c.cbFormat));
            // Bounded on both sides: a cbFormat of 40 copies just the first 40 bytes, and one
            // larger than the header stops at the end of c.format.
            std::memcpy(block, &c.format, std::min<size_t>(c.cbFormat, sizeof(c.format)));
            pType->pbFormat = block;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetBufferSamples(BOOL BufferThem) override
    {
        return Result(Record("ISampleGrabber::SetBufferSamples", Num(BufferThem)));
    }
    // Capacity in, bytes copied out. A capacity short of the sample fails and stays as given,
    // as with the real grabber.
    HRESULT STDMETHODCALLTYPE GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) override
    {
        // Logs the capacity as it came in, before a success overwrites it with the sample size.
        Record r("ISampleGrabber::GetCurrentBuffer", Join({pBufferSize ? Num(*pBufferSize) : "null", Ptr(pBuffer)}));
        if (r.failed) {
            return static_cast<HRESULT>(r.result);
        }
        if (pBufferSize == nullptr) {
            return E_POINTER;
        }
        LONG sample = KeptSampleBytes();
        // Without a buffer this is a size query, and the capacity passed in plays no part.
        if (pBuffer == nullptr) {
            *pBufferSize = sample;
            return S_OK;
        }
        // The copy may only land in memory that the program owns.
        size_t room = 0;
        bool known = false;
        // The pointer may lie inside a bitmap as well as at its start, and only the bytes from
        // there on count as room: 960 bytes into 230400 leaves 229440.
        for (const auto& [start, dib] : S().dibs) {
            const BYTE* b = static_cast<const BYTE*>(start);
            const BYTE* p = reinterpret_cast<const BYTE*>(pBuffer);
            if (p >= b && p < b + dib.size) {
                known = true;
                room = dib.size - static_cast<size_t>(p - b);
                // A deleted bitmap is still found because DeleteObject keeps its entry and memory;
                // the copy then goes ahead with the fault on record.
                if (dib.deleted) {
                    Fault("GetCurrentBuffer into the pixel memory of a deleted bitmap");
                }
            }
        }
        if (!known) {
            Fault("GetCurrentBuffer into memory that is no bitmap's");
            return E_POINTER;
        }
        // Judges the capacity the program claims, even when the sample itself would fit. The sign
        // is tested first, as a negative value cast to size_t would turn huge. The fault does not
        // end the call.
        if (*pBufferSize < 0 || static_cast<size_t>(*pBufferSize) > room) {
            Fault("GetCurrentBuffer capacity " + Num(*pBufferSize) + " exceeds the " +
                  Num(static_cast<LONGLONG>(room)) + " bytes of the bitmap");
        }
        // Too small a capacity leaves both the buffer and *pBufferSize as they were.
        if (*pBufferSize < sample) {
            return E_OUTOFMEMORY;
        }
        // Limited to the room as well as the sample, so an overstated capacity ends as a recorded
        // fault and not as an overrun of the heap.
        size_t bytes = std::min(room, static_cast<size_t>(sample));
        // A uniform nonzero fill, not a picture: copied bytes stand out from the zeros of a new
        // bitmap.
        std::memset(pBuffer, 0x5A, bytes);
        *pBufferSize = sample;
        return S_OK;
    }
};

// One COM object with two interfaces, each with reference counts of its own, so Report can tell
// which of them was released too seldom or too often.
struct SampleGrabber final : ComObject {
    Filter filter;
    Grabber grabber;

    SampleGrabber()
    {
        // Owner and counts must be in place before a pointer is handed out, since both parts
        // depend on them for reference counting. The names are tied to the addresses, so the log
        // shows them instead of raw pointers.
        filter.owner = this;
        filter.refs = NewInterface("IBaseFilter");
        NameObject(static_cast<IUnknown*>(&filter), "IBaseFilter#grabber");
        grabber.owner = this;
        grabber.refs = NewInterface("ISampleGrabber");
        NameObject(static_cast<IUnknown*>(&grabber), "ISampleGrabber#grabber");
    }
    // IUnknown leads to the filter whichever interface is asked, as COM requires one identity per
    // object. The filter also answers for its base interfaces IPersist and IMediaFilter. Null
    // means that the interface is not supported.
    IUnknown* Find(REFIID riid) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IMediaFilter) ||
            IsEqualIID(riid, IID_IBaseFilter)) {
            return &filter;
        }
        if (IsEqualIID(riid, IID_ISampleGrabber)) {
            return &grabber;
        }
        return nullptr;
    }
    // There are only two parts, so whatever is not the filter is taken to be the grabber.
    InterfaceRefs* RefsOf(IUnknown* part) override { return part == &filter ? filter.refs : grabber.refs; }
};

} // namespace

// Every call builds a new object with fresh counts, though the log names of its two interfaces are
// the same each time.
HRESULT CreateSampleGrabber(REFIID riid, void** ppv)
{
    SampleGrabber* grabber = new SampleGrabber;
    return grabber->Hand(riid, ppv);
}

} // namespace scripted::detail
