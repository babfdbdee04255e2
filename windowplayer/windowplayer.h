// windowplayer: plays one file over and over inside its own main window.
#pragma once

#include "appframe.h"

extern IGraphBuilder* g_pGraphBuilder;
extern IMediaControl* g_pMediaControl;
extern IMediaEventEx* g_pMediaEventEx;
extern IMediaSeeking* g_pMediaSeeking;
extern IVideoWindow* g_pVideoWindow;
extern LONGLONG g_llEarliest;
extern LONGLONG g_llLatest;

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
