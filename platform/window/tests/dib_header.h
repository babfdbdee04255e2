// The header of an uncompressed DIB section (bottom-up for a positive height), as the
// window module's tests and benchmark make them.
#pragma once

#include "platform_api.h"

inline BITMAPINFO DibHeader(LONG width, LONG height, WORD bit_count = 24) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bit_count;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}
