// The application frame the three programs share: start-up stages and their error boxes,
// teardown, the message loop, the video file chooser, the main window and the event drain.
#pragma once

#include "system_api.h"
#include "texts.h"

// The graph tells the main window through this message that events are queued.
inline constexpr UINT WM_GRAPH_EVENT = WM_APP + 1;

// Each program's own steps, which the start-up skeleton calls in order.
bool InitApplication(HINSTANCE hInstance, int nCmdShow);
bool InitDirectShow();
bool BuildFilterGraph();
bool ReleaseDirectShow();

// The teardown convention: a variable owns one reference or none; give it back once, then null.
template <typename T>
inline void ReleaseInterface(T*& pInterface)
{
    if (pInterface != NULL) {
        pInterface->Release();
        pInterface = NULL;
    }
}

// Last teardown step, the same everywhere: ends COM.
bool UninitApplication();

// Runs the three start-up stages, each only after the one before succeeded, and shows the
// box of the first that fails. True when all three succeeded.
bool RunStartupStages(HINSTANCE hInstance, int nCmdShow);
void ShowStartupError(LPCSTR lpText);

// GetMessageA / TranslateMessage / DispatchMessageA until the quit message.
void RunMessageLoop();

// Asks for one existing video file; on true, lpszPath (MAX_PATH code units) holds its path.
bool ChooseVideoFile(HWND hwndOwner, WCHAR* lpszPath);

// The windowed programs' main window: set once by CreateMainWindow, never reset.
extern HWND g_hWnd;
bool CreateMainWindow(HINSTANCE hInstance, int nCmdShow, LPCSTR lpszTitle, WNDPROC lpfnWndProc);

// The reaction to EC_COMPLETE; it returns whether the drain goes on.
typedef bool (*GRAPHCOMPLETEPROC)();

// Takes every queued event at once, frees each, and runs the reaction on EC_COMPLETE.
// Does nothing when pEvents is null. Returns 0, the result of the handled message.
LRESULT DrainGraphEvents(IMediaEventEx* pEvents, GRAPHCOMPLETEPROC lpfnOnComplete);

#include "startup_stages.h"
