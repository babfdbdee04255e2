// IVideoWindow's calls on the presenter's window, on the caller's thread: the window layer
// allows SetParent, SetWindowLongA, SetWindowPos and ShowWindow on another thread's window.
#include "renderers/window/window_presenter.h"

namespace platform::media {
namespace {

// Styles a video window cannot take (they would need scroll bars, or a state the renderer
// does not keep).
constexpr LONG kRefusedStyles = WS_DISABLED | WS_HSCROLL | WS_VSCROLL | WS_MAXIMIZE | WS_MINIMIZE;
constexpr DWORD kTopLevelOnlyStyles =
    WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

}  // namespace

HRESULT WindowPresenter::PutWindowStyle(LONG style) {
    if (style & kRefusedStyles) return E_INVALIDARG;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    // Visibility is put_Visible's business; keep it as it is.
    LONG visible = GetWindowLongA(hwnd, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE);
    SetWindowLongA(hwnd, GWL_STYLE, (style & ~static_cast<LONG>(WS_VISIBLE)) | visible);
    return S_OK;
}

HRESULT WindowPresenter::GetWindowStyle(LONG* style) {
    if (!style) return E_POINTER;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    *style = GetWindowLongA(hwnd, GWL_STYLE);
    return S_OK;
}

HRESULT WindowPresenter::PutVisible(LONG visible) {
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    bool child;
    {
        threads::MutexLock lock(mutex_);
        hidden_on_purpose_ = visible == OAFALSE;
        child = owner_ != nullptr;
    }
    if (visible != OAFALSE && !child) MoveToPlace(hwnd);
    ShowWindow(hwnd, visible == OAFALSE ? SW_HIDE : (child ? SW_SHOW : SW_SHOWNORMAL));
    return S_OK;
}

HRESULT WindowPresenter::GetVisible(LONG* visible) {
    if (!visible) return E_POINTER;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    *visible = IsWindowVisible(hwnd) ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT WindowPresenter::PutOwner(OAHWND owner) {
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    HWND parent = reinterpret_cast<HWND>(owner);
    if (parent && !IsWindow(parent)) return E_INVALIDARG;
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    if (parent) {
        RECT place;
        {
            threads::MutexLock lock(mutex_);
            place = child_rect_;
        }
        SetWindowLongA(hwnd, GWL_STYLE, (style & ~static_cast<LONG>(kTopLevelOnlyStyles)) | WS_CHILD);
        if (!SetParent(hwnd, parent)) return E_FAIL;
        SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        threads::MutexLock lock(mutex_);
        owner_ = parent;
        return S_OK;
    }
    // Detached: a hidden top-level window again, as the renderer first made it.
    ShowWindow(hwnd, SW_HIDE);
    SetParent(hwnd, nullptr);
    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(kTopLevelStyle));
    threads::MutexLock lock(mutex_);
    owner_ = nullptr;
    hidden_on_purpose_ = true;
    return S_OK;
}

HRESULT WindowPresenter::GetOwner(OAHWND* owner) {
    if (!owner) return E_POINTER;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    threads::MutexLock lock(mutex_);
    // The owner may have gone and taken our place in it along.
    if (owner_ && (!IsWindow(owner_) || GetParent(hwnd) != owner_)) owner_ = nullptr;
    *owner = reinterpret_cast<OAHWND>(owner_);
    return S_OK;
}

HRESULT WindowPresenter::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
    if (width < 0 || height < 0) return E_INVALIDARG;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    {
        threads::MutexLock lock(mutex_);
        child_rect_ = {left, top, left + width, top + height};
    }
    if (!SetWindowPos(hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) return E_FAIL;
    // At once rather than when the window thread hears of it: the reader may be about to
    // make the first picture for the window's new size.
    NoteClientSize(hwnd);
    return S_OK;
}

HRESULT WindowPresenter::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
    if (!left || !top || !width || !height) return E_POINTER;
    HWND hwnd = LiveWindow();
    if (!hwnd) return E_UNEXPECTED;
    RECT r{};
    bool child;
    {
        threads::MutexLock lock(mutex_);
        child = owner_ != nullptr;
        r = child_rect_;
    }
    // A child's place is in its owner's client coordinates, as it was set; a top-level
    // window's is on the screen, frame included.
    if (!child && !GetWindowRect(hwnd, &r)) return E_FAIL;
    *left = r.left;
    *top = r.top;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return S_OK;
}

}  // namespace platform::media
