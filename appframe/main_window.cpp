/*
 * Registers a window class under the title text itself, creates a 640x480 overlapped window of
 * that class, keeps its handle in the global and shows it; a failed registration or creation
 * returns false before anything is shown.
 */
#include "appframe.h"

HWND g_hWnd = NULL;

bool CreateMainWindow(HINSTANCE hInstance, int nCmdShow, LPCSTR lpszTitle, WNDPROC lpfnWndProc)
{
    WNDCLASSA wc;
    wc.style = CS_BYTEALIGNCLIENT | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = lpfnWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = NULL;
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    // A class takes a system colour as its index plus one: COLOR_WINDOW is 5, so 6 is stored.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszMenuName = NULL;
    wc.lpszClassName = lpszTitle;
    if (RegisterClassA(&wc) == 0) {
        return false;
    }

    g_hWnd = CreateWindowExA(0, lpszTitle, lpszTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, NULL,
                             NULL, hInstance, NULL);
    // Without a window nothing could ever end the message loop.
    if (g_hWnd == NULL) {
        return false;
    }

    ShowWindow(g_hWnd, nCmdShow);
    UpdateWindow(g_hWnd);
    return true;
}
