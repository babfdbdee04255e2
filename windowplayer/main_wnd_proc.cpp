#include "windowplayer.h"

static void OnSize(HWND hwnd)
{
    if (g_pVideoWindow == NULL) {
        return;
    }
    RECT rc = {};
    GetClientRect(hwnd, &rc);
    g_pVideoWindow->SetWindowPosition(0, 0, rc.right, rc.bottom);
}

// The video window is hidden and detached before its owner goes away; the references
// themselves are given back after the message loop.
static void OnDestroy()
{
    if (g_pVideoWindow != NULL) {
        g_pVideoWindow->put_Visible(OAFALSE);
        g_pVideoWindow->put_Owner(0);
    }
    PostQuitMessage(0);
}

// After EC_COMPLETE the graph keeps running: the seek alone plays the file again.
static bool Rewind()
{
    return SUCCEEDED(g_pMediaSeeking->SetPositions(&g_llEarliest, AM_SEEKING_AbsolutePositioning, &g_llLatest,
                                                   AM_SEEKING_AbsolutePositioning));
}

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_SIZE: OnSize(hwnd); return 0;
    case WM_GRAPH_EVENT: return DrainGraphEvents(g_pMediaEventEx, Rewind);
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
