// The scripted filter graph manager: one object, six interfaces, and the graph's event queue.
#include "com_object.h"

namespace scripted::detail {

namespace {

// Turns a recorded call into the value the method returns. A failure set on the record wins over
// what the method itself would say: with failed set, result comes back even where otherwise is
// S_FALSE or E_NOTIMPL. A temporary Record passed here lives until the return value has been
// worked out.
HRESULT Result(const Record& r, HRESULT otherwise = S_OK)
{
    return r.failed ? static_cast<HRESULT>(r.result) : otherwise;
}

// Positions come as pointers that may be null, meaning the caller leaves that one alone; the text
// keeps null apart from a real position of 0.
std::string Position(const LONGLONG* p) { return p == nullptr ? "null" : Num(*p); }

// Building the graph has no effect on this object: each call is recorded with its arguments and
// answered with S_OK unless the record says it failed. Filters are neither kept nor referenced
// here, and no file is opened.
struct Builder final : IGraphBuilder {
    SCRIPTED_IUNKNOWN("IGraphBuilder");
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override
    {
        return Result(Record("IGraphBuilder::AddFilter", Join({Ptr(pFilter), WStr(pName)})));
    }
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* pFilter) override
    {
        return Result(Record("IGraphBuilder::RemoveFilter", Ptr(pFilter)));
    }
    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override
    {
        return Result(Record("IGraphBuilder::RenderFile", Join({WStr(lpcwstrFile), WStr(lpcwstrPlayList)})));
    }
    HRESULT STDMETHODCALLTYPE Abort() override { return Result(Record("IGraphBuilder::Abort", "")); }
};

// Run, Pause and Stop keep no state between them, so a change in one of them does not show in
// GetState.
struct Control final : IMediaControl {
    SCRIPTED_IUNKNOWN("IMediaControl");
    HRESULT STDMETHODCALLTYPE Run() override { return Result(Record("IMediaControl::Run", "")); }
    HRESULT STDMETHODCALLTYPE Pause() override { return Result(Record("IMediaControl::Pause", "")); }
    HRESULT STDMETHODCALLTYPE Stop() override { return Result(Record("IMediaControl::Stop", "")); }
    // The state is State_Running whatever was called before, even after Stop, and the time-out is
    // recorded but not waited for. A failed call leaves the caller's variable as it was, a rule
    // the other methods here with out values keep too.
    HRESULT STDMETHODCALLTYPE GetState(LONG msTimeout, OAFilterState* pfs) override
    {
        Record r("IMediaControl::GetState", Num(msTimeout));
        if (!r.failed && pfs != nullptr) {
            *pfs = State_Running;
        }
        return Result(r);
    }
};

// IMediaEvent and IMediaEventEx are parts of their own, so that each counts its references;
// both read the one queue of the graph.
struct Events final : IMediaEventEx {
    // The name is given at construction because one type serves two interfaces. It is the prefix
    // of each recorded call, so GetEvent through one part reads IMediaEvent::GetEvent and through
    // the other IMediaEventEx::GetEvent.
    explicit Events(const char* name) : name(name) {}
    const char* name;
    SCRIPTED_IUNKNOWN(name);
    std::string Name(const char* method) const { return std::string(name) + "::" + method; }

    HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* hEvent) override
    {
        Record r(Name("GetEventHandle"), "");
        if (!r.failed && hEvent != nullptr) {
            *hEvent = 0;
        }
        // There is no handle to wait on: the caller gets 0 and E_NOTIMPL, unless the record
        // carries a failure of its own, which is returned instead.
        return Result(r, E_NOTIMPL);
    }
    // Takes the oldest event off the queue and never blocks: msTimeout is only recorded. The
    // failure check comes before the queue is touched, so a call that fails loses no event and the
    // next one still finds it.
    HRESULT STDMETHODCALLTYPE GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override
    {
        Record r(Name("GetEvent"), Num(msTimeout));
        if (r.failed) {
            return static_cast<HRESULT>(r.result);
        }
        State& s = S();
        if (s.graph_queue.empty()) {
            // An empty queue ends the usual loop of GetEvent until it fails. The out values are
            // not written in that case.
            return E_ABORT;
        }
        GraphEvent e = s.graph_queue.front();
        s.graph_queue.pop_front();
        *lEventCode = e.code;
        *lParam1 = e.param1;
        *lParam2 = e.param2;
        // The event is remembered until FreeEventParams gives it back with the same code and
        // parameters, so what is left in taken are events the caller has not freed.
        s.taken.push_back(e);
        return S_OK;
    }
    // Completes at once with the event at the front of the queue, whatever its code. That event
    // does not go into taken, so unlike one from GetEvent it is not expected back in
    // FreeEventParams.
    HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG msTimeout, LONG* pEvCode) override
    {
        Record r(Name("WaitForCompletion"), Num(msTimeout));
        if (r.failed) {
            return static_cast<HRESULT>(r.result);
        }
        State& s = S();
        // Nothing more will ever come: the wait gives up, as one with a time-out would.
        if (s.graph_queue.empty()) {
            return E_ABORT;
        }
        *pEvCode = s.graph_queue.front().code;
        s.graph_queue.pop_front();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG lEvCode) override
    {
        return Result(Record(Name("CancelDefaultHandling"), Num(lEvCode)));
    }
    HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG lEvCode) override
    {
        return Result(Record(Name("RestoreDefaultHandling"), Num(lEvCode)));
    }
    // Pairs each call with an event GetEvent handed out, by code and both parameters. A failed
    // call returns before the search, so the event stays in taken and can still be freed later.
    HRESULT STDMETHODCALLTYPE FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override
    {
        Record r(Name("FreeEventParams"), Join({Num(lEvCode), Num(lParam1), Num(lParam2)}));
        if (r.failed) {
            return static_cast<HRESULT>(r.result);
        }
        std::vector<GraphEvent>& taken = S().taken;
        for (auto it = taken.begin(); it != taken.end(); ++it) {
            if (it->code == lEvCode && it->param1 == lParam1 && it->param2 == lParam2) {
                // Only the first match goes: if the same event was taken twice, two calls are
                // needed to clear both. The erase makes the iterator invalid, so the loop must be
                // left right here.
                taken.erase(it);
                return Result(r);
            }
        }
        // Reached when no taken event matches, for instance on a second free of an event taken
        // once, or when one parameter differs. It is reported as a fault, while the value returned
        // below remains S_OK, since r.failed was ruled out above.
        Fault(Name("FreeEventParams") + "(" + Join({Num(lEvCode), Num(lParam1), Num(lParam2)}) +
              ") for an event not taken");
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override
    {
        HWND window = reinterpret_cast<HWND>(hwnd);
        Record r(Name("SetNotifyWindow"), Join({Ptr(window), Hex(static_cast<DWORD>(lMsg), 4), Num(lInstanceData)}));
        if (r.failed) {
            return static_cast<HRESULT>(r.result);
        }
        // Window, message and data are stored together and only after the failure check, so a
        // failed call leaves the earlier registration whole. Both event parts write the same three
        // fields, so the last call through either one counts.
        State& s = S();
        s.notify_window = window;
        s.notify_message = static_cast<UINT>(lMsg);
        s.notify_data = lInstanceData;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetNotifyFlags(LONG lNoNotifyFlags) override
    {
        return Result(Record(Name("SetNotifyFlags"), Num(lNoNotifyFlags)));
    }
    HRESULT STDMETHODCALLTYPE GetNotifyFlags(LONG* lplNoNotifyFlags) override
    {
        Record r(Name("GetNotifyFlags"), "");
        if (!r.failed && lplNoNotifyFlags != nullptr) {
            *lplNoNotifyFlags = 0;
        }
        return Result(r);
    }
};

// Positions are plain stored numbers: nothing moves them on as time passes, and GetCurrentPosition
// returns what SetPositions last stored, or 0 before that. They belong to this part, while the
// range comes from the script.
struct Seeking final : IMediaSeeking {
    SCRIPTED_IUNKNOWN("IMediaSeeking");
    GUID time_format = TIME_FORMAT_MEDIA_TIME;
    LONGLONG current = 0;
    LONGLONG stop = 0;

    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* pCapabilities) override
    {
        Record r("IMediaSeeking::GetCapabilities", "");
        if (!r.failed && pCapabilities != nullptr) {
            *pCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* pCapabilities) override
    {
        // The caller's mask is recorded and left unchanged, and S_OK tells it that everything it
        // asked about is available.
        return Result(Record("IMediaSeeking::CheckCapabilities", pCapabilities ? Hex(*pCapabilities) : "null"));
    }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* pFormat) override
    {
        return Result(Record("IMediaSeeking::IsFormatSupported", pFormat ? Guid(*pFormat) : "null"));
    }
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* pFormat) override
    {
        Record r("IMediaSeeking::QueryPreferredFormat", "");
        if (!r.failed && pFormat != nullptr) {
            *pFormat = TIME_FORMAT_MEDIA_TIME;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* pFormat) override
    {
        Record r("IMediaSeeking::GetTimeFormat", "");
        if (!r.failed && pFormat != nullptr) {
            *pFormat = time_format;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* pFormat) override
    {
        Record r("IMediaSeeking::IsUsingTimeFormat", pFormat ? Guid(*pFormat) : "null");
        // Matches against the format last set, media time at first. A null or different format
        // gives S_FALSE, which is still a success code, so callers have to compare with S_OK and
        // not use SUCCEEDED.
        return Result(r, pFormat != nullptr && IsEqualGUID(*pFormat, time_format) ? S_OK : S_FALSE);
    }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* pFormat) override
    {
        Record r("IMediaSeeking::SetTimeFormat", pFormat ? Guid(*pFormat) : "null");
        if (!r.failed && pFormat != nullptr) {
            // Any format is accepted, and current and stop are not converted to it: a stored 300
            // stays 300 in the new units.
            time_format = *pFormat;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* pDuration) override
    {
        Record r("IMediaSeeking::GetDuration", "");
        // The length of the scripted range, not its end: with earliest 100 and latest 500 the
        // duration is 400, while GetAvailable gives 100 and 500.
        if (!r.failed && pDuration != nullptr) {
            *pDuration = S().script.latest - S().script.earliest;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* pStop) override
    {
        Record r("IMediaSeeking::GetStopPosition", "");
        if (!r.failed && pStop != nullptr) {
            *pStop = stop;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* pCurrent) override
    {
        Record r("IMediaSeeking::GetCurrentPosition", "");
        if (!r.failed && pCurrent != nullptr) {
            *pCurrent = current;
        }
        return Result(r);
    }
    // No conversion takes place: the source value is returned as it is, whichever two formats are
    // named. The formats show up only in the record.
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                                const GUID* pSourceFormat) override
    {
        Record r("IMediaSeeking::ConvertTimeFormat", Join({pTargetFormat ? Guid(*pTargetFormat) : "null", Num(Source),
                                                           pSourceFormat ? Guid(*pSourceFormat) : "null"}));
        if (!r.failed && pTarget != nullptr) {
            *pTarget = Source;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                           DWORD dwStopFlags) override
    {
        Record r("IMediaSeeking::SetPositions",
                 Join({Position(pCurrent), Num(dwCurrentFlags), Position(pStop), Num(dwStopFlags)}));
        if (r.failed) {
            return static_cast<HRESULT>(r.result);
        }
        // A null pointer keeps the old value. After current 0 and stop 900, a call with current
        // 300 and a null stop leaves 300 and 900. The flags are recorded but not acted on, and the
        // values are not held to the script's range.
        if (pCurrent != nullptr) {
            current = *pCurrent;
        }
        if (pStop != nullptr) {
            stop = *pStop;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override
    {
        Record r("IMediaSeeking::GetPositions", "");
        // Either pointer may be null on its own; the other position is still written.
        if (!r.failed) {
            if (pCurrent != nullptr) {
                *pCurrent = current;
            }
            if (pStop != nullptr) {
                *pStop = stop;
            }
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override
    {
        Record r("IMediaSeeking::GetAvailable", "");
        if (r.failed) {
            return static_cast<HRESULT>(r.result);
        }
        if (pEarliest != nullptr) {
            *pEarliest = S().script.earliest;
        }
        if (pLatest != nullptr) {
            *pLatest = S().script.latest;
        }
        return S_OK;
    }
    // The rate is recorded and not stored, so GetRate answers 1.0 whatever was set here.
    HRESULT STDMETHODCALLTYPE SetRate(double dRate) override
    {
        return Result(Record("IMediaSeeking::SetRate", std::to_string(dRate)));
    }
    HRESULT STDMETHODCALLTYPE GetRate(double* pdRate) override
    {
        Record r("IMediaSeeking::GetRate", "");
        if (!r.failed && pdRate != nullptr) {
            *pdRate = 1.0;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* pllPreroll) override
    {
        Record r("IMediaSeeking::GetPreroll", "");
        if (!r.failed && pllPreroll != nullptr) {
            *pllPreroll = 0;
        }
        return Result(r);
    }
};

// Remembers what was put and gives it back to the matching get; no real window is touched. A put
// that fails changes nothing, so the get after it still returns the earlier value.
struct VideoWindow final : IVideoWindow {
    SCRIPTED_IUNKNOWN("IVideoWindow");
    LONG style = 0;
    LONG visible = OATRUE;
    // Cannot be called owner: SCRIPTED_IUNKNOWN already declares a member of that name, the object
    // this part belongs to.
    OAHWND owner_window = 0;
    LONG position[4] = {0, 0, 0, 0};

    HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG WindowStyle) override
    {
        Record r("IVideoWindow::put_WindowStyle", Hex(static_cast<DWORD>(WindowStyle), 8));
        if (!r.failed) {
            style = WindowStyle;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE get_WindowStyle(LONG* WindowStyle) override
    {
        Record r("IVideoWindow::get_WindowStyle", "");
        if (!r.failed && WindowStyle != nullptr) {
            *WindowStyle = style;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE put_Visible(LONG Visible) override
    {
        Record r("IVideoWindow::put_Visible", Num(Visible));
        if (!r.failed) {
            visible = Visible;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE get_Visible(LONG* pVisible) override
    {
        Record r("IVideoWindow::get_Visible", "");
        if (!r.failed && pVisible != nullptr) {
            *pVisible = visible;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE put_Owner(OAHWND Owner) override
    {
        Record r("IVideoWindow::put_Owner", Ptr(reinterpret_cast<const void*>(Owner)));
        if (!r.failed) {
            owner_window = Owner;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE get_Owner(OAHWND* Owner) override
    {
        Record r("IVideoWindow::get_Owner", "");
        if (!r.failed && Owner != nullptr) {
            *Owner = owner_window;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) override
    {
        Record r("IVideoWindow::SetWindowPosition", Join({Num(Left), Num(Top), Num(Width), Num(Height)}));
        if (!r.failed) {
            position[0] = Left;
            position[1] = Top;
            position[2] = Width;
            position[3] = Height;
        }
        return Result(r);
    }
    HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override
    {
        Record r("IVideoWindow::GetWindowPosition", "");
        // All four or none: if one pointer is null, nothing is written, yet the call still returns
        // S_OK.
        if (!r.failed && pLeft && pTop && pWidth && pHeight) {
            *pLeft = position[0];
            *pTop = position[1];
            *pWidth = position[2];
            *pHeight = position[3];
        }
        return Result(r);
    }
};

// Holds the six parts by value, so they live exactly as long as the graph and an interface pointer
// stays valid while the object does. A new interface needs a member, an Attach in the constructor,
// and a line in both Find and RefsOf.
struct FilterGraph final : ComObject {
    Builder builder;
    Control control;
    Events events{"IMediaEvent"};
    Events events_ex{"IMediaEventEx"};
    Seeking seeking;
    VideoWindow video_window;

    FilterGraph()
    {
        Attach(builder, "IGraphBuilder");
        Attach(control, "IMediaControl");
        Attach(events, "IMediaEvent");
        Attach(events_ex, "IMediaEventEx");
        Attach(seeking, "IMediaSeeking");
        Attach(video_window, "IVideoWindow");
    }
    // Must run for each part before it is handed out: QueryInterface goes through owner, and
    // AddRef and Release through refs. Each part gets its own counts, so a release through the
    // wrong interface does not even out with another's. The control part, for example, is named
    // IMediaControl#graph.
    template <typename Part>
    void Attach(Part& part, const char* name)
    {
        part.owner = this;
        part.refs = NewInterface(name);
        NameObject(static_cast<IUnknown*>(&part), std::string(name) + "#graph");
    }
    IUnknown* Find(REFIID riid) override
    {
        // IUnknown has to give the same pointer whichever part is asked, as COM tells objects
        // apart by it. IGraphBuilder derives from IFilterGraph, so the one part answers for both.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterGraph) ||
            IsEqualIID(riid, IID_IGraphBuilder)) {
            return &builder;
        }
        if (IsEqualIID(riid, IID_IMediaControl)) {
            return &control;
        }
        // The two event interfaces lead to different parts although the type could serve both, so
        // that references taken as IMediaEvent are not counted as IMediaEventEx.
        if (IsEqualIID(riid, IID_IMediaEvent)) {
            return &events;
        }
        if (IsEqualIID(riid, IID_IMediaEventEx)) {
            return &events_ex;
        }
        if (IsEqualIID(riid, IID_IMediaSeeking)) {
            return &seeking;
        }
        if (IsEqualIID(riid, IID_IVideoWindow)) {
            return &video_window;
        }
        return nullptr;
    }
    InterfaceRefs* RefsOf(IUnknown* part) override
    {
        if (part == &builder) return builder.refs;
        if (part == &control) return control.refs;
        if (part == &events) return events.refs;
        if (part == &events_ex) return events_ex.refs;
        if (part == &seeking) return seeking.refs;
        // The video window is the remainder, with no test of its own: a part without a line above
        // would have its references counted here.
        return video_window.refs;
    }
};

} // namespace

// Each call makes a new graph with fresh positions and window settings, and riid picks the part
// the caller gets first. The other parts are then reached through QueryInterface on that one.
HRESULT CreateFilterGraph(REFIID riid, void** ppv)
{
    // Never destroyed: the run's process ends soon, and a stray call must not touch freed memory.
    FilterGraph* graph = new FilterGraph;
    return graph->Hand(riid, ppv);
}

} // namespace scripted::detail
