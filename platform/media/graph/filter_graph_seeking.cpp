// The graph's IMediaSeeking: its flags and pointers, its capabilities and time formats; the
// streaming engine keeps the positions and plays from them.
#include "graph/filter_graph.h"

namespace platform::media {

namespace {

// Granted as a whole or not at all, depending on whether the file is seekable. Playing backwards
// and segments are not among them.
constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                                AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

// How SetPositions' flags move a position.
Reposition HowOf(DWORD how) {
    // The positioning bits form one number from 0 to 3, not separate flags: incremental (3)
    // contains the bits of absolute (1) and relative (2), so testing single bits would mistake it
    // for either.
    switch (how) {
    case AM_SEEKING_AbsolutePositioning: return Reposition::kTo;
    case AM_SEEKING_RelativePositioning: return Reposition::kBy;
    case AM_SEEKING_IncrementalPositioning: return Reposition::kAfterCurrent;
    default: return Reposition::kKeep;
    }
}

}  // namespace

HRESULT FilterGraph::GetCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    // A graph without a file is no error here: it has no capabilities and the call still succeeds.
    const Playback* media = engine_.CurrentPlayback();
    *capabilities = media && media->seekable ? kCapabilities : 0;
    return S_OK;
}

HRESULT FilterGraph::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    DWORD have = 0;
    GetCapabilities(&have);
    DWORD asked = *capabilities;
    *capabilities &= have;
    // On a seekable file (0x3F), asking for 0x41 leaves 0x01 and gives S_FALSE, asking for 0x40
    // leaves 0 and gives E_FAIL. Asking for 0 gives S_OK even without a file, which is why
    // equality is tested first.
    if (*capabilities == asked) return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

bool FilterGraph::KnownFormat(const GUID* format) const {
    if (*format == TIME_FORMAT_MEDIA_TIME) return true;
    const Playback* media = engine_.CurrentPlayback();
    // Frames are counted when first asked for; a file that can be read again can have them.
    return *format == TIME_FORMAT_FRAME && media && media->HasVideo() && media->seekable;
}

HRESULT FilterGraph::IsFormatSupported(const GUID* format) {
    if (!format) return E_POINTER;
    // S_FALSE passes the SUCCEEDED test, so a caller has to compare with S_OK to learn that a
    // format is supported.
    return KnownFormat(format) ? S_OK : S_FALSE;
}

HRESULT FilterGraph::QueryPreferredFormat(GUID* format) {
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT FilterGraph::GetTimeFormat(GUID* format) {
    if (!format) return E_POINTER;
    *format = engine_.FramesMode() ? TIME_FORMAT_FRAME : TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT FilterGraph::IsUsingTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    GUID using_format;
    GetTimeFormat(&using_format);
    return *format == using_format ? S_OK : S_FALSE;
}

HRESULT FilterGraph::SetTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    // TIME_FORMAT_NONE leads back to media time, so one of the two formats is in use at all times.
    // Whether frames can be used is left to the engine, whose result is returned.
    if (*format == TIME_FORMAT_MEDIA_TIME || *format == TIME_FORMAT_NONE) return engine_.SetFramesMode(false);
    if (*format == TIME_FORMAT_FRAME) return engine_.SetFramesMode(true);
    return E_INVALIDARG;
}

HRESULT FilterGraph::GetDuration(LONGLONG* duration) {
    if (!duration) return E_POINTER;
    return engine_.Length(duration) ? S_OK : E_NOTIMPL;
}

HRESULT FilterGraph::GetStopPosition(LONGLONG* stop) {
    if (!stop) return E_POINTER;
    return engine_.StopPosition(stop) ? S_OK : E_NOTIMPL;
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* current) {
    if (!current) return E_POINTER;
    return engine_.CurrentPosition(current) ? S_OK : E_NOTIMPL;
}

HRESULT FilterGraph::ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                       const GUID* source_format) {
    if (!target) return E_POINTER;
    GUID current;
    GetTimeFormat(&current);
    const GUID& to = target_format ? *target_format : current;
    const GUID& from = source_format ? *source_format : current;
    // Checked before the shortcut for equal formats, so frames to frames is refused too when the
    // file has no countable frames.
    if (!KnownFormat(&to) || !KnownFormat(&from)) return E_INVALIDARG;
    if (to == from) {
        *target = source;
        return S_OK;
    }
    // Needed before either conversion below, which look frames up in the table. Counting can mean
    // reading the whole file, so it waits until the two formats really differ.
    engine_.EnsureFrameTable();
    // Only two formats pass KnownFormat and they differ here, so a target of frames means that the
    // source is media time, and the other way round.
    bool ok = to == TIME_FORMAT_FRAME ? engine_.TimeToFrame(source, target) : engine_.FrameToTime(source, target);
    return ok ? S_OK : E_INVALIDARG;
}

HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
    const DWORD current_how = current_flags & AM_SEEKING_PositioningBitsMask;
    const DWORD stop_how = stop_flags & AM_SEEKING_PositioningBitsMask;
    // A pointer is read to position and written to hand the time back.
    const bool current_used = current_how != AM_SEEKING_NoPositioning || (current_flags & AM_SEEKING_ReturnTime);
    const bool stop_used = stop_how != AM_SEEKING_NoPositioning || (stop_flags & AM_SEEKING_ReturnTime);
    // Refused before anything moves. Absolute positioning of the current position with stop flags
    // of 0 is fine with a null `stop`, but adding AM_SEEKING_ReturnTime to the stop flags makes
    // that pointer necessary.
    if ((current_used && !current) || (stop_used && !stop)) return E_POINTER;
    PositionChange change;
    // The current position has nothing to be incremental to: it stays.
    change.current_how = current_how == AM_SEEKING_IncrementalPositioning ? Reposition::kKeep : HowOf(current_how);
    // Read only when the position moves: with ReturnTime alone, the caller's variable is just a
    // place for the result and may be uninitialised.
    if (change.current_how != Reposition::kKeep) change.current = *current;
    change.stop_how = HowOf(stop_how);
    if (change.stop_how != Reposition::kKeep) change.stop = *stop;
    Positions now;
    // Both changes go to the engine in one call, and `now` brings back the positions that result
    // from them.
    HRESULT hr = engine_.SetPositions(change, &now);
    if (FAILED(hr)) return hr;
    // Written only after success, so a failed call leaves the caller's values as they were.
    if (current_flags & AM_SEEKING_ReturnTime) *current = now.current;
    if (stop_flags & AM_SEEKING_ReturnTime) *stop = now.stop;
    return hr;
}

HRESULT FilterGraph::GetPositions(LONGLONG* current, LONGLONG* stop) {
    // Either pointer may be null to skip that value. The current position is fetched first, and a
    // failure there leaves `stop` untouched.
    if (current) {
        HRESULT hr = GetCurrentPosition(current);
        if (FAILED(hr)) return hr;
    }
    if (stop && !engine_.StopPosition(stop)) return E_NOTIMPL;
    return S_OK;
}

HRESULT FilterGraph::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    LONGLONG last = 0;
    // Asked before anything is written, and even when both pointers are null, so the result also
    // tells whether the engine has a range to give.
    if (!engine_.Latest(&last)) return E_NOTIMPL;
    if (earliest) *earliest = 0;
    if (latest) *latest = last;
    return S_OK;
}

// Only normal speed exists: 1.0 is accepted without storing anything, while 0.5 or 2.0 gives
// E_NOTIMPL. GetRate can therefore answer with a constant.
HRESULT FilterGraph::SetRate(double rate) { return rate == 1.0 ? S_OK : E_NOTIMPL; }

HRESULT FilterGraph::GetRate(double* rate) {
    if (!rate) return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

HRESULT FilterGraph::GetPreroll(LONGLONG* preroll) {
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
}

}  // namespace platform::media
