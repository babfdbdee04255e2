#include "framestepper.h"

IGraphBuilder* g_pGraphBuilder = NULL;
IMediaControl* g_pMediaControl = NULL;
IMediaEventEx* g_pMediaEventEx = NULL;
IMediaSeeking* g_pMediaSeeking = NULL;
IBaseFilter* g_pGrabberFilter = NULL;
ISampleGrabber* g_pSampleGrabber = NULL;

// Only uncompressed 24-bit RGB video; no format block, so any frame size and rate.
static HRESULT RestrictGrabberToRgb24()
{
    AM_MEDIA_TYPE mt;
    memset(&mt, 0, sizeof(mt));
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    mt.formattype = FORMAT_VideoInfo;
    return g_pSampleGrabber->SetMediaType(&mt);
}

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
    if (FAILED(CoCreateInstance(CLSID_SampleGrabber, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&g_pGrabberFilter)))) {
        return false;
    }
    if (FAILED(g_pGrabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&g_pSampleGrabber)))) {
        return false;
    }
    // In the graph, its type fixed, before any file is rendered: RenderFile then routes the
    // file's video through it.
    if (FAILED(g_pGraphBuilder->AddFilter(g_pGrabberFilter, OLESTR("Grabber")))) {
        return false;
    }
    if (FAILED(RestrictGrabberToRgb24())) {
        return false;
    }
    return SUCCEEDED(g_pMediaEventEx->SetNotifyWindow(reinterpret_cast<OAHWND>(g_hWnd), WM_GRAPH_EVENT, 0));
}

// The graph is not stopped first; no streaming thread writes the bitmap, so it goes first.
bool ReleaseDirectShow()
{
    DeleteObject(g_hFrameBitmap);
    ReleaseInterface(g_pGrabberFilter);
    ReleaseInterface(g_pSampleGrabber);
    ReleaseInterface(g_pMediaSeeking);
    ReleaseInterface(g_pMediaControl);
    ReleaseInterface(g_pMediaEventEx);
    ReleaseInterface(g_pGraphBuilder);
    return true;
}
