// CLSID_FilterGraph: the filter graph manager. One object answers IGraphBuilder,
// IMediaControl, IMediaEventEx, IMediaSeeking and IVideoWindow; the streaming engine does
// the playing, the event queue the reporting.
#pragma once

#include <mutex>
#include <vector>

#include "com.h"
#include "engine/streaming_engine.h"
#include "graph/event_queue.h"
#include "platform_api.h"

namespace platform::media {

// The interfaces share one reference count and one set of state, so a program may hold any of them
// and release them in any order. Calls that can block, such as GetEvent and WaitForCompletion, run
// without mutex_ and therefore do not hold up AddFilter or RenderFile on another thread.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaSeeking,
                          public IVideoWindow {
public:
    FilterGraph();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IFilterGraph, IGraphBuilder
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    // VFW_E_NOT_FOUND for a filter that was not added, VFW_E_WRONG_STATE for the grabber the
    // loaded file plays through. Otherwise the graph gives up its reference, so the caller needs
    // one of its own to go on using the filter.
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) override;
    // `playlist` is ignored. Once a file is loaded, another call returns VFW_E_WRONG_STATE; after
    // a failed build nothing is loaded, and the program may try again.
    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playlist) override;
    HRESULT STDMETHODCALLTYPE Abort() override;

    // IMediaControl
    HRESULT STDMETHODCALLTYPE Run() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE GetState(LONG timeout_ms, OAFilterState* state) override;

    // IMediaEvent, IMediaEventEx
    HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* handle) override;
    // With a timeout of 0 this polls: E_ABORT and zeroed outputs mean that the queue was empty.
    HRESULT STDMETHODCALLTYPE GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) override;
    // VFW_E_WRONG_STATE at once, with `code` set to 0, unless a file is loaded and the graph is
    // running.
    HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG timeout_ms, LONG* code) override;
    HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG code) override;
    HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG code) override;
    HRESULT STDMETHODCALLTYPE FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override;
    HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instance) override;
    HRESULT STDMETHODCALLTYPE SetNotifyFlags(LONG flags) override;
    HRESULT STDMETHODCALLTYPE GetNotifyFlags(LONG* flags) override;

    // IMediaSeeking
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    // `capabilities` goes in as the set asked about and comes back as the part the graph has.
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    // A null format stands for the one in use at the time of the call.
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                                const GUID* source_format) override;
    // Both pointers may be read and written, as their flags say; a pointer whose flags ask for
    // neither may be null.
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop,
                                           DWORD stop_flags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override;

    // IVideoWindow, handed on to the video renderer's window
    HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG style) override;
    HRESULT STDMETHODCALLTYPE get_WindowStyle(LONG* style) override;
    HRESULT STDMETHODCALLTYPE put_Visible(LONG visible) override;
    HRESULT STDMETHODCALLTYPE get_Visible(LONG* visible) override;
    HRESULT STDMETHODCALLTYPE put_Owner(OAHWND owner) override;
    HRESULT STDMETHODCALLTYPE get_Owner(OAHWND* owner) override;
    HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;

private:
    // Private, so that the graph can only be created on the heap and ends through Release; a graph
    // on the stack would not compile.
    ~FilterGraph();
    VideoWindow& Window();
    // `format` is dereferenced unchecked: callers rule out null first.
    bool KnownFormat(const GUID* format) const;

    platform::com::RefCount refs_;
    std::mutex mutex_;                   // the filter list and building
    std::vector<IBaseFilter*> filters_;  // each holds a reference
    EventQueue events_;
    // Has to stay below events_. Members are destroyed in reverse order, so the engine, which
    // holds a pointer to the queue, goes before the queue does.
    StreamingEngine engine_{&events_};
};

}  // namespace platform::media
