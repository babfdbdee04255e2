/*
 * Creates the filter graph and queries it for three more interfaces, all held in globals that the
 * rest of the player uses. Initialisation stops at the first failure and leaves the pointers
 * obtained so far set. WinMain therefore runs the release even after a failed startup.
 */
#include "loopplayer.h"

IGraphBuilder* g_pGraphBuilder = NULL;
IMediaControl* g_pMediaControl = NULL;
IMediaEvent* g_pMediaEvent = NULL;
IMediaSeeking* g_pMediaSeeking = NULL;

bool InitDirectShow()
{
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&g_pGraphBuilder)))) {
        return false;
    }
    if (FAILED(g_pGraphBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&g_pMediaControl)))) {
        return false;
    }
    if (FAILED(g_pGraphBuilder->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&g_pMediaEvent)))) {
        return false;
    }
    return SUCCEEDED(g_pGraphBuilder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&g_pMediaSeeking)));
}

bool ReleaseDirectShow()
{
    ReleaseInterface(g_pMediaSeeking);
    ReleaseInterface(g_pMediaControl);
    ReleaseInterface(g_pMediaEvent);
    ReleaseInterface(g_pGraphBuilder);
    return true;
}
