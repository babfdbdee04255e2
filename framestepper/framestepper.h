// framestepper: shows one file frame by frame, stretched over its main window.
#pragma once

#include "appframe.h"

extern IGraphBuilder* g_pGraphBuilder;
extern IMediaControl* g_pMediaControl;
extern IMediaEventEx* g_pMediaEventEx;
extern IMediaSeeking* g_pMediaSeeking;
extern IBaseFilter* g_pGrabberFilter;
extern ISampleGrabber* g_pSampleGrabber;

extern BITMAPINFO g_bmiFrame;
extern HBITMAP g_hFrameBitmap;
extern void* g_pFrameBits;
extern LONG g_lFrameBufferSize;
extern LONG g_lFrameBitmapBytes;
extern LONGLONG g_llCurrent;
extern LONGLONG g_llEarliest;
extern LONGLONG g_llLatest;

// The bytes of a 24-bit bitmap's pixel memory: rows made up to 4 bytes, |biHeight| of them.
LONGLONG FrameBitmapBytes(const BITMAPINFOHEADER& bmih);

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
