#include "framestepper.h"

// The whole frame over the whole client area, whatever the two aspect ratios.
static void OnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (g_hFrameBitmap != NULL) {
        RECT rc = {};
        GetClientRect(hwnd, &rc);
        HDC hdcMem = CreateCompatibleDC(NULL);
        SelectObject(hdcMem, g_hFrameBitmap);
        StretchBlt(hdc, 0, 0, rc.right, rc.bottom, hdcMem, 0, 0, g_bmiFrame.bmiHeader.biWidth,
                   g_bmiFrame.bmiHeader.biHeight, SRCCOPY);
        DeleteDC(hdcMem);
    }
    EndPaint(hwnd, &ps);
}

// A copy may leave a size the grabber needs rather than the one it copied; the pixel
// memory stays the bound for every later copy.
static void CopyFrame()
{
    if (g_lFrameBufferSize > g_lFrameBitmapBytes) {
        g_lFrameBufferSize = g_lFrameBitmapBytes;
    }
    g_pSampleGrabber->GetCurrentBuffer(&g_lFrameBufferSize, static_cast<LONG*>(g_pFrameBits));
}

// One completion: take the frame, have it painted, seek one frame on (back to the earliest
// after the latest). The graph is still running, so the seek yields the next frame.
static bool StepFrame()
{
    CopyFrame();
    InvalidateRect(g_hWnd, NULL, FALSE);
    // Over all 64 bits, without signed overflow.
    g_llCurrent = static_cast<LONGLONG>(static_cast<ULONGLONG>(g_llCurrent) + 1);
    if (g_llCurrent > g_llLatest) {
        g_llCurrent = g_llEarliest;
    }
    g_pMediaSeeking->SetPositions(&g_llCurrent, AM_SEEKING_AbsolutePositioning, &g_llCurrent,
                                  AM_SEEKING_AbsolutePositioning);
    return true;
}

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_PAINT: OnPaint(hwnd); return 0;
    case WM_GRAPH_EVENT: return DrainGraphEvents(g_pMediaEventEx, StepFrame);
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
