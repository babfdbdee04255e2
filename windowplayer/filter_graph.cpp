#include "windowplayer.h"

// Start at 1: a failed GetAvailable leaves every rewind on position 1.
LONGLONG g_llEarliest = 1;
LONGLONG g_llLatest = 1;

bool BuildFilterGraph()
{
    WCHAR szPath[MAX_PATH];
    if (!ChooseVideoFile(g_hWnd, szPath)) {
        return false;
    }
    if (FAILED(g_pGraphBuilder->RenderFile(szPath, NULL))) {
        return false;
    }
    g_pMediaSeeking->GetAvailable(&g_llEarliest, &g_llLatest);

    if (FAILED(g_pVideoWindow->put_Owner(reinterpret_cast<OAHWND>(g_hWnd)))) {
        return false;
    }
    if (FAILED(g_pVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS))) {
        return false;
    }
    // A client rectangle starts at 0, 0: its right and bottom edges are its size.
    RECT rc = {};
    GetClientRect(g_hWnd, &rc);
    if (FAILED(g_pVideoWindow->SetWindowPosition(0, 0, rc.right, rc.bottom))) {
        return false;
    }
    // Last, so that no notification arrives before everything above is in place.
    return SUCCEEDED(g_pMediaEventEx->SetNotifyWindow(reinterpret_cast<OAHWND>(g_hWnd), WM_GRAPH_EVENT, 0));
}
