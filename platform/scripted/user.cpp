// user32 as scripted: classes and windows without a screen, the scripted message queue,
// painting records and message boxes.
#include "state.h"

using namespace scripted::detail;

namespace {

// Null is written as "0", the same text that Ptr gives, so a missing rectangle looks like any
// other null argument.
std::string RectText(const RECT* rc)
{
    if (rc == nullptr) {
        return "0";
    }
    return "{" + Join({Num(rc->left), Num(rc->top), Num(rc->right), Num(rc->bottom)}) + "}";
}

// True from creation until the window is erased from the map; the checks below rest on this and
// not on the handle's memory.
bool IsWindowHandle(HWND hwnd) { return hwnd != nullptr && S().windows.count(hwnd) != 0; }

} // namespace

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    Record r("LoadCursorA", Join({Ptr(hInstance), Str(lpCursorName)}));
    if (r.failed) {
        return nullptr;
    }
    // Created at the first call that the script does not fail, then shared: whatever cursor is
    // asked for, the same handle comes back and its number in the log stays stable.
    static HCURSOR arrow = static_cast<HCURSOR>(NewHandle("HCURSOR"));
    return arrow;
}

// `wc` is read while the record is being built, so it must not be null, even for a call that the
// script fails.
ATOM WINAPI RegisterClassA(const WNDCLASSA* wc)
{
    Record r("RegisterClassA", "{" +
                                   Join({Hex(wc->style, 4), Ptr(reinterpret_cast<const void*>(wc->lpfnWndProc)),
                                         Num(wc->cbClsExtra), Num(wc->cbWndExtra), Ptr(wc->hInstance), Ptr(wc->hIcon),
                                         Ptr(wc->hCursor), Num(reinterpret_cast<INT_PTR>(wc->hbrBackground)),
                                         Str(wc->lpszMenuName), Str(wc->lpszClassName)}) +
                                   "}");
    if (r.failed) {
        return static_cast<ATOM>(r.result);
    }
    State& s = S();
    std::string name = wc->lpszClassName != nullptr ? wc->lpszClassName : "";
    // A second registration of the same name keeps the first procedure and returns 0 with the last
    // error set.
    if (s.classes.count(name) != 0) {
        s.last_error = ERROR_CLASS_ALREADY_EXISTS;
        return 0;
    }
    s.classes[name] = wc->lpfnWndProc;
    // Atoms count up from 0xC000, so a successful registration does not return 0, which would mean
    // failure.
    return s.next_atom++;
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance)
{
    Record r("UnregisterClassA", Join({Str(lpClassName), Ptr(hInstance)}));
    if (r.failed) {
        return static_cast<BOOL>(r.result);
    }
    // Only the class entry goes. Windows hold their own copy of the procedure and keep working.
    return S().classes.erase(lpClassName != nullptr ? lpClassName : "") != 0;
}

// Classes are looked up by their text, so lpClassName has to be a string or null, not an atom. No
// WM_CREATE is sent by itself: the procedure sees just what the script lists in sent_on_create.
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    Record r("CreateWindowExA",
             Join({Hex(dwExStyle, 8), Str(lpClassName), Str(lpWindowName), Hex(dwStyle, 8), Num(X), Num(Y), Num(nWidth),
                   Num(nHeight), Ptr(hWndParent), Ptr(hMenu), Ptr(hInstance), Ptr(lpParam)}));
    if (r.failed) {
        return reinterpret_cast<HWND>(static_cast<INT_PTR>(r.result));
    }
    State& s = S();
    auto cls = s.classes.find(lpClassName != nullptr ? lpClassName : "");
    if (cls == s.classes.end()) {
        s.last_error = ERROR_CANNOT_FIND_WND_CLASS;
        return nullptr;
    }
    HWND hwnd = static_cast<HWND>(NewHandle("HWND"));
    // The window must be in the map, and be the main window if it is the first, before the steps
    // below run, because they send to the main window and would otherwise find no procedure.
    s.windows[hwnd] = cls->second;
    if (s.main_window == nullptr) {
        s.main_window = hwnd;
    }
    // These steps run at each creation and go to the main window, even when a second window is
    // being created. They finish before the caller has the handle, as messages sent during a real
    // creation do.
    for (const scripted::Step& step : s.script.sent_on_create) {
        RunStep(step);
    }
    return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    Record r("DestroyWindow", Ptr(hWnd));
    if (r.failed) {
        return static_cast<BOOL>(r.result);
    }
    if (!IsWindowHandle(hWnd)) {
        return FALSE;
    }
    // Sent before the erase: afterwards the procedure could no longer be found, and IsWindow would
    // already be false inside the handler.
    Send(hWnd, WM_DESTROY, 0, 0);
    S().windows.erase(hWnd);
    return TRUE;
}

// Leaves no line in the log and cannot be failed by the script, as with the other two Is
// functions.
BOOL WINAPI IsWindow(HWND hWnd) { return IsWindowHandle(hWnd); }

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    Record r("ShowWindow", Join({Ptr(hWnd), Num(nCmdShow)}));
    if (r.failed) {
        return static_cast<BOOL>(r.result);
    }
    // The steps run inside the call, so their messages are handled before ShowWindow returns.
    for (const scripted::Step& step : S().script.sent_on_show) {
        RunStep(step);
    }
    // FALSE says that the window was hidden before.
    return FALSE;
}

// Visibility is not tracked: an existing window counts as visible, whether or not ShowWindow was
// called.
BOOL WINAPI IsWindowVisible(HWND hWnd) { return IsWindowHandle(hWnd); }

BOOL WINAPI UpdateWindow(HWND hWnd)
{
    Record r("UpdateWindow", Ptr(hWnd));
    // Sends no WM_PAINT; a paint message has to come from the script or from the program.
    return r.failed ? static_cast<BOOL>(r.result) : IsWindowHandle(hWnd);
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable)
{
    Record r("EnableWindow", Join({Ptr(hWnd), Num(bEnable)}));
    // FALSE says that the window was not disabled before. The state is not stored, so
    // IsWindowEnabled does not change.
    return FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) { return IsWindowHandle(hWnd); }

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString)
{
    Record r("SetWindowTextA", Join({Ptr(hWnd), Str(lpString)}));
    return r.failed ? static_cast<BOOL>(r.result) : TRUE;
}

// Window texts are not kept, so the answer is an empty string of length 0, terminated if the
// buffer has room for it.
int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount)
{
    Record r("GetWindowTextA", Join({Ptr(hWnd), Num(nMaxCount)}));
    if (lpString != nullptr && nMaxCount > 0) {
        lpString[0] = '\0';
    }
    return 0;
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent)
{
    Record r("SetParent", Join({Ptr(hWndChild), Ptr(hWndNewParent)}));
    return nullptr;
}

HWND WINAPI GetParent(HWND hWnd)
{
    Record r("GetParent", Ptr(hWnd));
    return nullptr;
}

LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex)
{
    Record r("GetWindowLongA", Join({Ptr(hWnd), Num(nIndex)}));
    return 0;
}

LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong)
{
    // The cast to DWORD keeps a negative value at eight digits: -1 is logged as 0xffffffff and not
    // sign-extended to sixteen.
    Record r("SetWindowLongA", Join({Ptr(hWnd), Num(nIndex), Hex(static_cast<DWORD>(dwNewLong), 8)}));
    return 0;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    Record r("SetWindowPos", Join({Ptr(hWnd), Ptr(hWndInsertAfter), Num(X), Num(Y), Num(cx), Num(cy), Hex(uFlags, 4)}));
    return r.failed ? static_cast<BOOL>(r.result) : TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    Record r("MoveWindow", Join({Ptr(hWnd), Num(X), Num(Y), Num(nWidth), Num(nHeight), Num(bRepaint)}));
    return r.failed ? static_cast<BOOL>(r.result) : TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    Record r("GetClientRect", Ptr(hWnd));
    if (r.failed) {
        return static_cast<BOOL>(r.result);
    }
    if (!IsWindowHandle(hWnd) || lpRect == nullptr) {
        S().last_error = ERROR_INVALID_WINDOW_HANDLE;
        return FALSE;
    }
    *lpRect = S().script.client_rect;
    return TRUE;
}

// Unlike the client rectangle, this one is fixed and does not come from the script. A scripted
// failure gives FALSE whatever result it names.
BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    Record r("GetWindowRect", Ptr(hWnd));
    if (r.failed || !IsWindowHandle(hWnd) || lpRect == nullptr) {
        return FALSE;
    }
    *lpRect = {0, 0, 640, 480};
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    Record r("DefWindowProcA", MessageArgs(hWnd, Msg, wParam, lParam));
    if (r.failed) {
        return static_cast<LRESULT>(r.result);
    }
    // Closing destroys the window, as the default processing does.
    if (Msg == WM_CLOSE && IsWindowHandle(hWnd)) {
        // Same order as in DestroyWindow: the procedure gets WM_DESTROY while the window still
        // exists. A program that passes WM_CLOSE on to here thus sees its window end without
        // calling DestroyWindow.
        Send(hWnd, WM_DESTROY, 0, 0);
        S().windows.erase(hWnd);
    }
    return S().script.def_window_proc_result;
}

// Calls the procedure before returning and bypasses the queue. It logs only its own line, without
// the "send(" line that Send writes for messages from the platform.
LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    Record r("SendMessageA", MessageArgs(hWnd, Msg, wParam, lParam));
    if (r.failed) {
        return static_cast<LRESULT>(r.result);
    }
    auto w = S().windows.find(hWnd);
    return w == S().windows.end() ? 0 : w->second(hWnd, Msg, wParam, lParam);
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    Record r("PostMessageA", MessageArgs(hWnd, Msg, wParam, lParam));
    if (r.failed) {
        return static_cast<BOOL>(r.result);
    }
    MSG msg = {};
    msg.hwnd = hWnd;
    msg.message = Msg;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // The window is not checked here; if it is gone by the time of dispatch, DispatchMessageA
    // returns 0.
    S().posted.push_back(msg);
    return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode)
{
    Record r("PostQuitMessage", Num(nExitCode));
    // Only sets a flag, so messages already posted, or posted later, are still delivered before
    // the quit message.
    S().quit = true;
}

// Posted messages first, then the quit message, then the script's steps in order. An empty
// script ends the loop as the quit message would, so that no run can hang.
BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    Record r("GetMessageA", Join({Ptr(hWnd), Num(wMsgFilterMin), Num(wMsgFilterMax)}));
    if (r.failed) {
        return static_cast<BOOL>(r.result);
    }
    State& s = S();
    for (;;) {
        if (!s.posted.empty()) {
            *lpMsg = s.posted.front();
            s.posted.pop_front();
            return TRUE;
        }
        // The quit flag is not cleared, so once the posted messages are used up, each further call
        // returns FALSE again.
        if (s.quit || s.next_step >= s.script.messages.size()) {
            *lpMsg = MSG{};
            lpMsg->message = WM_QUIT;
            return FALSE;
        }
        // Advanced before the step runs, so an action that itself calls GetMessageA goes on with
        // the next step instead of repeating this one.
        const scripted::Step& step = s.script.messages[s.next_step++];
        // A message step is handed to the caller for dispatch. RunStep would send it to the
        // procedure at once, and the program's own loop would not see it.
        if (step.kind == scripted::Step::kMessage) {
            *lpMsg = MSG{};
            lpMsg->hwnd = s.main_window;
            lpMsg->message = step.message;
            lpMsg->wParam = step.wparam;
            lpMsg->lParam = step.lparam;
            return TRUE;
        }
        // Actions and graph events yield no message of their own. The loop starts over because
        // they may have posted one or asked to quit: after an action that calls PostQuitMessage,
        // the same call returns WM_QUIT.
        RunStep(step);
    }
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg)
{
    Record r("TranslateMessage", MessageArgs(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam));
    // FALSE says that nothing was translated; key messages produce no WM_CHAR.
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg)
{
    Record r("DispatchMessageA", MessageArgs(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam));
    if (r.failed) {
        return static_cast<LRESULT>(r.result);
    }
    auto w = S().windows.find(lpMsg->hwnd);
    // The window may have been destroyed since the message was queued, or its class registered
    // without a procedure.
    if (w == S().windows.end() || w->second == nullptr) {
        return 0;
    }
    return w->second(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    Record r("MessageBoxA", Join({Ptr(hWnd), Str(lpText), Str(lpCaption), Num(uType)}));
    // A scripted failure also serves to pick another button: with IDCANCEL as its result, the
    // program sees Cancel instead of OK.
    if (r.failed) {
        return static_cast<int>(r.result);
    }
    return IDOK;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    Record r("BeginPaint", Ptr(hWnd));
    if (r.failed || lpPaint == nullptr) {
        return nullptr;
    }
    *lpPaint = PAINTSTRUCT{};
    lpPaint->hdc = static_cast<HDC>(NewHandle("HDC"));
    // The whole client area is reported as needing paint, whatever InvalidateRect was given.
    lpPaint->rcPaint = S().script.client_rect;
    return lpPaint->hdc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint)
{
    // Logs the device context from the structure, so the line can be matched with the HDC that
    // BeginPaint handed out.
    Record r("EndPaint", Join({Ptr(hWnd), lpPaint == nullptr ? "0" : Ptr(lpPaint->hdc)}));
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    Record r("InvalidateRect", Join({Ptr(hWnd), RectText(lpRect), Num(bErase)}));
    if (r.failed) {
        return static_cast<BOOL>(r.result);
    }
    return IsWindowHandle(hWnd);
}

HDC WINAPI GetDC(HWND hWnd)
{
    Record r("GetDC", Ptr(hWnd));
    // Each call makes a new handle, numbered in one series with those of BeginPaint, so two calls
    // for the same window can be told apart in the log.
    return r.failed ? nullptr : static_cast<HDC>(NewHandle("HDC"));
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC)
{
    Record r("ReleaseDC", Join({Ptr(hWnd), Ptr(hDC)}));
    // Reports success for whatever it is given; whether GetDC and ReleaseDC pair up can be read
    // only from the logged handles.
    return 1;
}
