// gdi32 as scripted: DIB sections with real pixel memory, device contexts as names.
#include "state.h"

using namespace scripted::detail;

namespace {

// Spells out all eleven header fields in declaration order, so the log entry of a rejected header
// shows which value was off.
std::string HeaderText(const BITMAPINFOHEADER& h)
{
    return "{" +
           Join({Num(h.biSize), Num(h.biWidth), Num(h.biHeight), Num(h.biPlanes), Num(h.biBitCount),
                 Num(h.biCompression), Num(h.biSizeImage), Num(h.biXPelsPerMeter), Num(h.biYPelsPerMeter),
                 Num(h.biClrUsed), Num(h.biClrImportant)}) +
           "}";
}

} // namespace

// Makes only uncompressed 24-bit bitmaps with one plane, a positive width and a nonzero height;
// other headers give null. A success adds two records: bitmap_bits leads from the handle to the
// pixel address, and dibs from that address to size, name and deletion mark. DeleteObject and
// GetCurrentBuffer depend on these.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                DWORD offset)
{
    Record r("CreateDIBSection", Join({Ptr(hdc), pbmi == nullptr ? "0" : HeaderText(pbmi->bmiHeader), Num(usage),
                                       Ptr(hSection), Num(offset)}));
    // Cleared ahead of the failure check, so a scripted failure or a rejected header also leaves
    // null here, not the caller's old value.
    if (ppvBits != nullptr) {
        *ppvBits = nullptr;
    }
    if (r.failed) {
        return reinterpret_cast<HBITMAP>(static_cast<INT_PTR>(r.result));
    }
    if (pbmi == nullptr || ppvBits == nullptr) {
        return nullptr;
    }
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        h.biBitCount != 24 || h.biCompression != BI_RGB) {
        return nullptr;
    }
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes, and (15 + 3) / 4 *
    // 4 gives 16. KeptSampleBytes uses the same formula, so a frame of equal dimensions fills the
    // bitmap exactly.
    size_t row = (static_cast<size_t>(h.biWidth) * 3 + 3) / 4 * 4;
    // A negative height marks a top-down bitmap. It is widened before the sign changes, because
    // negating the smallest LONG would overflow.
    size_t rows = static_cast<size_t>(h.biHeight < 0 ? -static_cast<LONGLONG>(h.biHeight) : h.biHeight);
    HBITMAP bitmap = static_cast<HBITMAP>(NewHandle("HBITMAP"));
    Dib dib;
    dib.size = row * rows;
    // The trailing parentheses zero the pixels, so a new bitmap differs from one that
    // GetCurrentBuffer has filled.
    dib.bits = new BYTE[dib.size]();
    dib.name = "DIB#" + Num(++S().handle_counts["DIB"]);
    S().dibs[dib.bits] = dib;
    S().bitmap_bits[bitmap] = dib.bits;
    *ppvBits = dib.bits;
    return bitmap;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho)
{
    Record r("DeleteObject", Ptr(ho));
    if (r.failed) {
        return static_cast<BOOL>(r.result);
    }
    if (ho == nullptr) {
        return FALSE;
    }
    // A handle that is not in bitmap_bits gives FALSE without a fault.
    auto bits = S().bitmap_bits.find(ho);
    if (bits == S().bitmap_bits.end()) {
        return FALSE;
    }
    Dib& dib = S().dibs[bits->second];
    // The entry stays in both maps after a deletion, which is how a second one is recognised. That
    // second call records a fault and still returns TRUE.
    if (dib.deleted) {
        Fault(Ptr(ho) + " deleted twice");
    }
    // The memory stays allocated, so that a later use still reads as this bitmap's.
    dib.deleted = true;
    return TRUE;
}

HDC WINAPI CreateCompatibleDC(HDC hdc)
{
    Record r("CreateCompatibleDC", Ptr(hdc));
    return r.failed ? nullptr : static_cast<HDC>(NewHandle("HDC"));
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h)
{
    Record r("SelectObject", Join({Ptr(hdc), Ptr(h)}));
    if (r.failed) {
        return nullptr;
    }
    // One stock handle, made by the first call that gets this far, stands for the previous object
    // every time. The selected object is logged but not remembered.
    static HGDIOBJ stock = NewHandle("stock");
    return stock;
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop)
{
    Record r("StretchBlt", Join({Ptr(hdcDest), Num(xDest), Num(yDest), Num(wDest), Num(hDest), Ptr(hdcSrc), Num(xSrc),
                                 Num(ySrc), Num(wSrc), Num(hSrc), Hex(rop, 8)}));
    // No pixels move here or in BitBlt; a test sees the drawing only through the logged arguments.
    return r.failed ? static_cast<BOOL>(r.result) : TRUE;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    Record r("BitBlt", Join({Ptr(hdc), Num(x), Num(y), Num(cx), Num(cy), Ptr(hdcSrc), Num(x1), Num(y1), Hex(rop, 8)}));
    return r.failed ? static_cast<BOOL>(r.result) : TRUE;
}

int WINAPI SetStretchBltMode(HDC hdc, int mode)
{
    Record r("SetStretchBltMode", Join({Ptr(hdc), Num(mode)}));
    // The mode is logged but not kept, so this and GetStretchBltMode answer BLACKONWHITE whatever
    // was set.
    return BLACKONWHITE;
}

int WINAPI GetStretchBltMode(HDC hdc)
{
    Record r("GetStretchBltMode", Ptr(hdc));
    return BLACKONWHITE;
}

BOOL WINAPI DeleteDC(HDC hdc)
{
    Record r("DeleteDC", Ptr(hdc));
    return r.failed ? static_cast<BOOL>(r.result) : TRUE;
}
