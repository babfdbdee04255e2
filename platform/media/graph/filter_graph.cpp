/*
 * Turns calls on the graph's COM interfaces into work for a streaming engine and an event queue,
 * and keeps the list of filters the program added. RenderFile collects the sample grabbers from
 * that list, builds a Playback with them and loads it into the engine, so a grabber has to be
 * added first to be used. The control calls then act on the engine, and the event calls read what
 * was reported to the queue. The mutex covers the filter list and building; control, event and
 * window calls do not take it.
 */
#include "graph/filter_graph.h"

#include <algorithm>
#include <new>

#include "graph/sample_grabber.h"
#include "kernel.h"
#include "log/media_log.h"
#include "media.h"

namespace platform::media {

FilterGraph::FilterGraph() = default;

FilterGraph::~FilterGraph() {
    // Every thread stops and is joined before anything they use goes away; nobody has to
    // call Stop first.
    engine_.Shutdown();
    for (IBaseFilter* filter : filters_) {
        // The filter is told that it has left while the graph still holds its reference, because
        // the Release after it may destroy the filter.
        filter->JoinFilterGraph(nullptr, nullptr);
        filter->Release();
    }
}

HRESULT FilterGraph::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // Each base interface brings an IUnknown of its own, so a direct cast to IUnknown would be
    // ambiguous. Going through IGraphBuilder also gives the same IUnknown pointer every time,
    // which COM uses to tell whether two interfaces belong to one object.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder) {
        *ppv = static_cast<IGraphBuilder*>(this);
    } else if (riid == IID_IMediaControl) {
        *ppv = static_cast<IMediaControl*>(this);
    } else if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx) {
        *ppv = static_cast<IMediaEventEx*>(this);
    } else if (riid == IID_IMediaSeeking) {
        *ppv = static_cast<IMediaSeeking*>(this);
    } else if (riid == IID_IVideoWindow) {
        *ppv = static_cast<IVideoWindow*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG FilterGraph::AddRef() { return refs_.Add(); }

ULONG FilterGraph::Release() {
    ULONG left = refs_.Drop();
    // The count is returned from a local, as no member may be touched after the delete.
    if (left == 0) delete this;
    return left;
}

// ---- Building ----

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (!filter) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    // Adding a filter twice succeeds but takes no second reference and keeps the first name, so
    // one RemoveFilter undoes both calls.
    if (std::find(filters_.begin(), filters_.end(), filter) != filters_.end()) return S_OK;
    // Joining comes before the reference and the list entry; a filter that refuses leaves the
    // graph as it was.
    HRESULT hr = filter->JoinFilterGraph(this, name);
    if (FAILED(hr)) return hr;
    filter->AddRef();
    filters_.push_back(filter);
    return S_OK;
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) {
    if (!filter) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(filters_.begin(), filters_.end(), filter);
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    // A filter the streams run through stays until the graph goes.
    const Playback* media = engine_.CurrentPlayback();
    if (media && media->grabber && static_cast<IBaseFilter*>(media->grabber) == filter) return VFW_E_WRONG_STATE;
    filter->JoinFilterGraph(nullptr, nullptr);
    filter->Release();
    filters_.erase(it);
    return S_OK;
}

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR) {
    if (!file) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    // One file a graph: its streams are already connected to the renderers.
    if (engine_.Loaded()) return VFW_E_WRONG_STATE;
    // The grabbers keep the order in which they were added, which matters because BuildPlayback
    // uses the first that accepts the video. Filters of other kinds are passed over.
    std::vector<SampleGrabber*> grabbers;
    for (IBaseFilter* filter : filters_) {
        if (auto* grabber = dynamic_cast<SampleGrabber*>(filter)) grabbers.push_back(grabber);
    }
    std::unique_ptr<Playback> playback;
    // A path too long for the program's buffer in its real form comes as the short aliases
    // the platform handed out for it.
    HRESULT hr = BuildPlayback(platform::kernel::LongPathOf(PathToUtf8(file)), grabbers, CurrentRendererFactory(),
                               engine_.VideoEvents(), engine_.AudioEvents(), &playback);
    if (FAILED(hr)) return hr;
    engine_.Load(std::move(playback));
    // Returns the builder's own code instead of S_OK, so that a partial render, which is a success
    // code too, reaches the program.
    return hr;
}

// Sets nothing and stops nothing; the call only reports success.
HRESULT FilterGraph::Abort() { return S_OK; }

// ---- Control ----

HRESULT FilterGraph::Run() { return engine_.Run(); }
HRESULT FilterGraph::Pause() { return engine_.Pause(); }
HRESULT FilterGraph::Stop() { return engine_.Stop(); }

// The timeout is ignored: the engine's present state is returned at once.
HRESULT FilterGraph::GetState(LONG, OAFilterState* state) {
    if (!state) return E_POINTER;
    *state = engine_.State();
    return S_OK;
}

// ---- Events ----

HRESULT FilterGraph::GetEventHandle(OAEVENT* handle) {
    if (!handle) return E_POINTER;
    *handle = 0;
    return E_NOTIMPL;
}

// Unlike WaitForCompletion this has no check of the graph's state, so events left in the queue can
// still be read after Stop.
HRESULT FilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) {
    return events_.Get(code, param1, param2, timeout_ms);
}

HRESULT FilterGraph::WaitForCompletion(LONG timeout_ms, LONG* code) {
    if (!code) return E_POINTER;
    // An empty or stopped graph would wait for ever.
    if (!engine_.Loaded() || engine_.State() != State_Running) {
        *code = 0;
        return VFW_E_WRONG_STATE;
    }
    return events_.WaitForCompletion(timeout_ms, code);
}

HRESULT FilterGraph::CancelDefaultHandling(LONG) { return S_OK; }
HRESULT FilterGraph::RestoreDefaultHandling(LONG) { return S_OK; }

// No event of this graph carries allocated parameters.
HRESULT FilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT FilterGraph::SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instance) {
    events_.SetNotifyWindow(hwnd, msg, instance);
    return S_OK;
}

HRESULT FilterGraph::SetNotifyFlags(LONG flags) {
    events_.SetNotifyFlags(flags);
    return S_OK;
}

HRESULT FilterGraph::GetNotifyFlags(LONG* flags) {
    if (!flags) return E_POINTER;
    *flags = events_.NotifyFlags();
    return S_OK;
}

// ---- The video window ----

VideoWindow& FilterGraph::Window() { return WindowOf(engine_.Video()); }

// These calls look the window up through the engine each time and keep no pointer to it, so they
// follow the engine when RenderFile gives it a file.
HRESULT FilterGraph::put_WindowStyle(LONG style) { return Window().PutWindowStyle(style); }
HRESULT FilterGraph::get_WindowStyle(LONG* style) { return Window().GetWindowStyle(style); }
HRESULT FilterGraph::put_Visible(LONG visible) { return Window().PutVisible(visible); }
HRESULT FilterGraph::get_Visible(LONG* visible) { return Window().GetVisible(visible); }
HRESULT FilterGraph::put_Owner(OAHWND owner) { return Window().PutOwner(owner); }
HRESULT FilterGraph::get_Owner(OAHWND* owner) { return Window().GetOwner(owner); }

HRESULT FilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
    return Window().SetWindowPosition(left, top, width, height);
}

HRESULT FilterGraph::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
    return Window().GetWindowPosition(left, top, width, height);
}

HRESULT CreateFilterGraph(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The graph cannot become part of an outer object. The result was cleared above, so this and
    // the later failures leave the caller with null.
    if (outer) return CLASS_E_NOAGGREGATION;
    InstallMediaLog();
    auto* graph = new (std::nothrow) FilterGraph;
    if (!graph) return E_OUTOFMEMORY;
    HRESULT hr = graph->QueryInterface(riid, ppv);
    // Drops the reference the object was created with. After a successful QueryInterface the
    // caller's reference remains; after E_NOINTERFACE none does, and the graph deletes itself
    // here.
    graph->Release();
    return hr;
}

}  // namespace platform::media
