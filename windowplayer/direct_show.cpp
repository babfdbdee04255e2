/*
 * Creates the filter graph and asks it for the four interfaces the player drives it through, all
 * kept in globals that the window procedure, BuildFilterGraph and WinMain share. A failure returns
 * at once and leaves the pointers obtained so far set, so ReleaseDirectShow has to follow a failed
 * InitDirectShow too.
 */
#include "windowplayer.h"

IGraphBuilder* g_pGraphBuilder = NULL;
IMediaControl* g_pMediaControl = NULL;
IMediaEventEx* g_pMediaEventEx = NULL;
IMediaSeeking* g_pMediaSeeking = NULL;
IVideoWindow* g_pVideoWindow = NULL;

bool InitDirectShow()
{
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&g_pGraphBuilder)))) {
        return false;
    }
    if (FAILED(g_pGraphBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&g_pMediaControl)))) {
        return false;
    }
    if (FAILED(g_pGraphBuilder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&g_pMediaEventEx)))) {
        return false;
    }
    if (FAILED(g_pGraphBuilder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&g_pMediaSeeking)))) {
        return false;
    }
    return SUCCEEDED(g_pGraphBuilder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&g_pVideoWindow)));
}

bool ReleaseDirectShow()
{
    ReleaseInterface(g_pVideoWindow);
    ReleaseInterface(g_pMediaSeeking);
    ReleaseInterface(g_pMediaControl);
    ReleaseInterface(g_pMediaEventEx);
    // The graph goes last, after the interfaces that were queried from it.
    ReleaseInterface(g_pGraphBuilder);
    return true;
}
