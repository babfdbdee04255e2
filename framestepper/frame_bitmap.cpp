#include "framestepper.h"

BITMAPINFO g_bmiFrame;
HBITMAP g_hFrameBitmap = NULL;
void* g_pFrameBits = NULL;
LONG g_lFrameBufferSize = 0;
// What the bitmap's pixel memory holds: no capacity handed to the grabber may exceed it.
LONG g_lFrameBitmapBytes = 0;

LONGLONG FrameBitmapBytes(const BITMAPINFOHEADER& bmih)
{
    LONGLONG llRow = (static_cast<LONGLONG>(bmih.biWidth) * 3 + 3) / 4 * 4;
    LONGLONG llRows = bmih.biHeight < 0 ? -static_cast<LONGLONG>(bmih.biHeight) : bmih.biHeight;
    return llRow * llRows;
}
