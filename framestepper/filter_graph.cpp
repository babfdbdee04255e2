#include "framestepper.h"

// Start at 1: a GetAvailable that writes nothing leaves the range 1 to 1.
LONGLONG g_llCurrent = 1;
LONGLONG g_llEarliest = 1;
LONGLONG g_llLatest = 1;

// The header is read only from a block that holds a whole VIDEOINFOHEADER. The block is
// the caller's to free, whatever it holds.
static bool TakeFrameFormat(AM_MEDIA_TYPE& mt)
{
    bool bWhole =
        IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER) && mt.pbFormat != NULL;
    memset(&g_bmiFrame, 0, sizeof(g_bmiFrame));
    if (bWhole) {
        memcpy(&g_bmiFrame.bmiHeader, &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader,
               sizeof(BITMAPINFOHEADER));
    }
    if (mt.pbFormat != NULL) {
        CoTaskMemFree(mt.pbFormat);
        mt.pbFormat = NULL;
    }
    return bWhole;
}

// One frame's bytes as the connection tells them, but never more than the bitmap holds;
// a size that tells nothing (0, or too big for a LONG) means the whole bitmap.
static LONG FrameCapacity(ULONG lSampleSize)
{
    LONGLONG llBitmap = FrameBitmapBytes(g_bmiFrame.bmiHeader);
    LONGLONG llSample = static_cast<LONG>(lSampleSize);
    if (llSample <= 0 || llSample > llBitmap) {
        return static_cast<LONG>(llBitmap);
    }
    return static_cast<LONG>(llSample);
}

bool BuildFilterGraph()
{
    WCHAR szPath[MAX_PATH];
    if (!ChooseVideoFile(g_hWnd, szPath)) {
        return false;
    }
    if (FAILED(g_pGraphBuilder->RenderFile(szPath, NULL))) {
        return false;
    }
    AM_MEDIA_TYPE mt;
    memset(&mt, 0, sizeof(mt));
    if (FAILED(g_pSampleGrabber->GetConnectedMediaType(&mt))) {
        return false;
    }
    if (!TakeFrameFormat(mt)) {
        return false;
    }
    g_hFrameBitmap = CreateDIBSection(NULL, &g_bmiFrame, DIB_RGB_COLORS, &g_pFrameBits, NULL, 0);
    if (g_hFrameBitmap == NULL) {
        return false;
    }
    g_lFrameBitmapBytes = static_cast<LONG>(FrameBitmapBytes(g_bmiFrame.bmiHeader));
    g_lFrameBufferSize = FrameCapacity(mt.lSampleSize);

    // None of these is examined: the cycle runs on whatever they leave.
    g_pSampleGrabber->SetBufferSamples(TRUE);
    g_pSampleGrabber->SetOneShot(TRUE);
    g_pMediaSeeking->SetTimeFormat(&TIME_FORMAT_FRAME);
    g_pMediaSeeking->GetAvailable(&g_llEarliest, &g_llLatest);
    g_llCurrent = g_llEarliest;
    // Current and stop on the same frame: running the graph delivers exactly that one.
    g_pMediaSeeking->SetPositions(&g_llCurrent, AM_SEEKING_AbsolutePositioning, &g_llCurrent,
                                  AM_SEEKING_AbsolutePositioning);
    return true;
}
