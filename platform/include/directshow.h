// The DirectShow run time: the filter graph manager, its control, event, seeking and
// video window interfaces, and the sample grabber filter.
#pragma once

#include "com_base.h"
#include "win32_gdi.h"

// Counts units of 100 nanoseconds, so one second is 10,000,000.
typedef LONGLONG REFERENCE_TIME;
// An integer as wide as a pointer, so a window handle passes through it by cast without loss.
typedef LONG_PTR OAHWND;
typedef LONG_PTR OAEVENT;
// Carries the FILTER_STATE values as a plain LONG.
typedef LONG OAFilterState;

// Automation's true has all bits set and differs from TRUE, which is 1; test such values against
// OAFALSE.
#define OATRUE (-1)
#define OAFALSE (0)

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Event codes.
#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_TIME 0x04
#define EC_REPAINT 0x05
#define EC_STREAM_ERROR_STOPPED 0x06
#define EC_STREAM_ERROR_STILLPLAYING 0x07
#define EC_ERROR_STILLPLAYING 0x08
#define EC_VIDEO_SIZE_CHANGED 0x0A
#define EC_SHUTTING_DOWN 0x0C
#define EC_CLOCK_CHANGED 0x0D
#define EC_PAUSED 0x0E
#define EC_WINDOW_DESTROYED 0x15

// Seeking flags and capabilities.
#define AM_SEEKING_NoPositioning 0x0
#define AM_SEEKING_AbsolutePositioning 0x1
#define AM_SEEKING_RelativePositioning 0x2
// The low two bits hold one value, not two flags: 3 means incremental, not absolute and relative
// together. Mask with AM_SEEKING_PositioningBitsMask before comparing; 0x9 & 0x3 = 0x1 is absolute
// positioning, with ReturnTime as the remaining 0x8.
#define AM_SEEKING_IncrementalPositioning 0x3
#define AM_SEEKING_PositioningBitsMask 0x3
// From here on the flags are single bits above the mask, to be combined with a positioning value.
#define AM_SEEKING_SeekToKeyFrame 0x4
#define AM_SEEKING_ReturnTime 0x8
#define AM_SEEKING_Segment 0x10
#define AM_SEEKING_NoFlush 0x20

// The capabilities are a separate set of bits that reuses the same numbers: 0x1 here is not
// AM_SEEKING_AbsolutePositioning.
#define AM_SEEKING_CanSeekAbsolute 0x1
#define AM_SEEKING_CanSeekForwards 0x2
#define AM_SEEKING_CanSeekBackwards 0x4
#define AM_SEEKING_CanGetCurrentPos 0x8
#define AM_SEEKING_CanGetStopPos 0x10
#define AM_SEEKING_CanGetDuration 0x20
#define AM_SEEKING_CanPlayBackwards 0x40

// Result codes of the run time.
#define VFW_S_PARTIAL_RENDER MAKE_HRESULT_VALUE(0x00040242)
// The VFW_S_ codes have the top bit clear, so SUCCEEDED accepts them though a stream was left out.
// Code that needs all streams must compare with S_OK.
#define VFW_S_VIDEO_NOT_RENDERED MAKE_HRESULT_VALUE(0x00040257)
#define VFW_S_AUDIO_NOT_RENDERED MAKE_HRESULT_VALUE(0x00040258)
// The VFW_E_ codes have the top bit set and so turn negative as an HRESULT, which is what FAILED
// tests.
#define VFW_E_INVALIDMEDIATYPE MAKE_HRESULT_VALUE(0x80040200)
#define VFW_E_NO_ACCEPTABLE_TYPES MAKE_HRESULT_VALUE(0x80040207)
#define VFW_E_NOT_CONNECTED MAKE_HRESULT_VALUE(0x80040209)
#define VFW_E_NOT_FOUND MAKE_HRESULT_VALUE(0x80040216)
#define VFW_E_CANNOT_CONNECT MAKE_HRESULT_VALUE(0x80040217)
#define VFW_E_CANNOT_RENDER MAKE_HRESULT_VALUE(0x80040218)
#define VFW_E_WRONG_STATE MAKE_HRESULT_VALUE(0x80040227)
#define VFW_E_TYPE_NOT_ACCEPTED MAKE_HRESULT_VALUE(0x8004022A)
#define VFW_E_INVALID_FILE_FORMAT MAKE_HRESULT_VALUE(0x8004022F)
#define VFW_E_UNKNOWN_FILE_TYPE MAKE_HRESULT_VALUE(0x80040240)
#define VFW_E_NO_AUDIO_HARDWARE MAKE_HRESULT_VALUE(0x80040256)
#define VFW_E_UNSUPPORTED_STREAM MAKE_HRESULT_VALUE(0x80040265)

// Classes, interfaces, media types and time formats.
DEFINE_PLATFORM_GUID(CLSID_FilterGraph, 0xE436EBB3, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_PLATFORM_GUID(CLSID_SampleGrabber, 0xC1F400A0, 0x3F08, 0x11D3, 0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37);
// The identifiers from here to IID_IMediaEventEx differ only in their first field, so a slip in
// that field can name another valid interface.
DEFINE_PLATFORM_GUID(IID_IMediaFilter, 0x56A86899, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_PLATFORM_GUID(IID_IBaseFilter, 0x56A86895, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_PLATFORM_GUID(IID_IFilterGraph, 0x56A8689F, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_PLATFORM_GUID(IID_IGraphBuilder, 0x56A868A9, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_PLATFORM_GUID(IID_IMediaControl, 0x56A868B1, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_PLATFORM_GUID(IID_IVideoWindow, 0x56A868B4, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_PLATFORM_GUID(IID_IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_PLATFORM_GUID(IID_IMediaEventEx, 0x56A868C0, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_PLATFORM_GUID(IID_IMediaSeeking, 0x36B73880, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
DEFINE_PLATFORM_GUID(IID_ISampleGrabber, 0x6B652FFF, 0x11FE, 0x4FCE, 0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F);
DEFINE_PLATFORM_GUID(MEDIATYPE_Video, 0x73646976, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DEFINE_PLATFORM_GUID(MEDIATYPE_Audio, 0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
DEFINE_PLATFORM_GUID(MEDIASUBTYPE_RGB24, 0xE436EB7D, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_PLATFORM_GUID(MEDIASUBTYPE_RGB32, 0xE436EB7E, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
// A format identifier in AM_MEDIA_TYPE::formattype tells what pbFormat points to; with this one it
// is a VIDEOINFOHEADER. Check it before casting.
DEFINE_PLATFORM_GUID(FORMAT_VideoInfo, 0x05589F80, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
DEFINE_PLATFORM_GUID(FORMAT_WaveFormatEx, 0x05589F81, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
// The same value as GUID_NULL, so the two compare equal.
DEFINE_PLATFORM_GUID(TIME_FORMAT_NONE, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
DEFINE_PLATFORM_GUID(TIME_FORMAT_FRAME, 0x7B785570, 0x8C82, 0x11CF, 0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6);
// Positions in this format are in REFERENCE_TIME units.
DEFINE_PLATFORM_GUID(TIME_FORMAT_MEDIA_TIME, 0x7B785574, 0x8C82, 0x11CF, 0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6);

// Describes the data on a connection: major type and subtype name the kind of data, and formattype
// with the block behind pbFormat gives the details. Copying the struct copies the pointers only,
// so two copies then share one format block and one pUnk reference.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    // Meaningful when bFixedSizeSamples is set.
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    // The size of the block at pbFormat in bytes; check that it covers the header before reading
    // through the pointer.
    ULONG cbFormat;
    // Allocated with CoTaskMemAlloc; whoever owns the media type releases it with CoTaskMemFree.
    BYTE* pbFormat;
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    // The duration of a frame, not a rate: 333,667 units are about 29.97 frames a second.
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
// Two RECTs of 16 bytes, two DWORDs of 4 and a REFERENCE_TIME of 8 make 48. Format blocks are read
// through this struct, so a change of width or padding must stop the build.
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48, "the header starts 48 bytes in");

// Needed here because IBaseFilter names the graph before the graph's own interface, which in turn
// names IBaseFilter.
struct IFilterGraph;

// Only the methods that the programs and the platform use are declared, each interface's
// in the relative order that the run time gives them.
struct IMediaFilter : IPersist {
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    // tStart is the reference clock's time at which the stream's time zero falls, unlike
    // IMediaControl::Run, which takes no time.
    virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;

protected:
    ~IMediaFilter() = default;
};

// Inherits the slots of IUnknown, IPersist and IMediaFilter in that order, so GetClassID comes
// before Stop and JoinFilterGraph comes last.
struct IBaseFilter : IMediaFilter {
    // The graph calls this when a filter is added or removed, with a null graph on removal;
    // applications use AddFilter and RemoveFilter instead.
    virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) = 0;

protected:
    ~IBaseFilter() = default;
};

struct IFilterGraph : IUnknown {
    // The graph takes its own reference to the filter, so the caller still releases the one it
    // holds.
    virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* pFilter, LPCWSTR pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* pFilter) = 0;

protected:
    ~IFilterGraph() = default;
};

struct IGraphBuilder : IFilterGraph {
    // Takes a UTF-16 path; the play list argument is reserved and must be null. Success can be
    // partial, reported by the VFW_S_ codes.
    virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;

protected:
    ~IGraphBuilder() = default;
};

// Controls the graph as a whole. Run and Pause may return S_FALSE while filters are still changing
// state; GetState can then wait for the change to finish.
struct IMediaControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Run() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // The timeout is in milliseconds, and the state received is one of the FILTER_STATE values.
    virtual HRESULT STDMETHODCALLTYPE GetState(LONG msTimeout, OAFilterState* pfs) = 0;

protected:
    ~IMediaControl() = default;
};

struct IMediaEvent : IUnknown {
    // The handle stays the graph's property; the caller must not close it.
    virtual HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* hEvent) = 0;
    // Takes the next event off the queue, waiting up to msTimeout milliseconds; E_ABORT means that
    // none came. The parameters may own memory, so each event fetched needs a FreeEventParams
    // call.
    virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                                               LONG msTimeout) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG msTimeout, LONG* pEvCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG lEvCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG lEvCode) = 0;
    // Expects the code and both parameters just as GetEvent gave them, since the code decides what
    // there is to free.
    virtual HRESULT STDMETHODCALLTYPE FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;

protected:
    ~IMediaEvent() = default;
};

struct IMediaEventEx : IMediaEvent {
    // Has the graph post lMsg to the window when events arrive, with lInstanceData as the
    // message's LPARAM. One message may stand for several events, so the receiver calls GetEvent
    // until it fails. A null window ends the notifications, which should happen before the window
    // or the instance data goes away.
    virtual HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNotifyFlags(LONG lNoNotifyFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNotifyFlags(LONG* lplNoNotifyFlags) = 0;

protected:
    ~IMediaEventEx() = default;
};

// Durations and positions are in the current time format, so the same number means frames or
// 100-nanosecond units depending on SetTimeFormat.
struct IMediaSeeking : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* pCapabilities) = 0;
    // Unlike GetCapabilities, reads the mask as well: the caller passes the bits it wants and gets
    // back those that are present.
    virtual HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* pCapabilities) = 0;
    // Answers no with S_FALSE, which SUCCEEDED also accepts; compare with S_OK. The same holds for
    // IsUsingTimeFormat.
    virtual HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* pFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* pFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* pFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* pFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* pFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* pDuration) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* pStop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* pCurrent) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat,
                                                        LONGLONG Source, const GUID* pSourceFormat) = 0;
    // Each position has its own flags: to move to a point and keep the stop position, pass
    // AM_SEEKING_AbsolutePositioning for the first and AM_SEEKING_NoPositioning for the second.
    // The pointers are not const because AM_SEEKING_ReturnTime writes the resulting times back.
    virtual HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                                   DWORD dwStopFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRate(double dRate) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRate(double* pdRate) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* pllPreroll) = 0;

protected:
    ~IMediaSeeking() = default;
};

struct IVideoWindow : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG WindowStyle) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WindowStyle(LONG* WindowStyle) = 0;
    // Takes OATRUE or OAFALSE, not TRUE.
    virtual HRESULT STDMETHODCALLTYPE put_Visible(LONG Visible) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Visible(LONG* pVisible) = 0;
    // Makes the video window a child of the given window. Hide it and set the owner back to 0
    // before the graph is released or the owner destroyed.
    virtual HRESULT STDMETHODCALLTYPE put_Owner(OAHWND Owner) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Owner(OAHWND* Owner) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;

protected:
    ~IVideoWindow() = default;
};

struct ISampleGrabber : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetOneShot(BOOL OneShot) = 0;
    // Restricts which types the grabber accepts, so it must be set before the grabber is
    // connected.
    virtual HRESULT STDMETHODCALLTYPE SetMediaType(const AM_MEDIA_TYPE* pType) = 0;
    // Fills the caller's struct with a format block that the caller must then free.
    virtual HRESULT STDMETHODCALLTYPE GetConnectedMediaType(AM_MEDIA_TYPE* pType) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBufferSamples(BOOL BufferThem) = 0;
    // Needs SetBufferSamples(TRUE) beforehand. A first call with a null pBuffer gives the size, a
    // second one copies the data. The size is in bytes although the pointer is to LONG.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) = 0;

protected:
    ~ISampleGrabber() = default;
};
