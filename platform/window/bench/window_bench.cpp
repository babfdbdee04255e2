// How much a frame of framestepper costs on screen: StretchBlt of a 1920 x 1080 DIB (or the
// size given, e.g. 320x240) onto a 624 x 441 client area in the paint DC, and EndPaint's push
// to the server, against a plain memcpy of the frame's bytes measured in the same run. Run
// under tools/with-desktop: platform_window_bench [WIDTHxHEIGHT]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dib_header.h"
#include "platform_api.h"

namespace {

constexpr int kClientWidth = 624, kClientHeight = 441;
constexpr int kFrames = 300;

HBITMAP frame = nullptr;
BITMAPINFO info{};

LRESULT CALLBACK BenchProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_PAINT) return DefWindowProcA(hwnd, message, wparam, lparam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, frame);
    StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, info.bmiHeader.biWidth, info.bmiHeader.biHeight,
               SRCCOPY);
    DeleteDC(memory);
    EndPaint(hwnd, &ps);
    return 0;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    int frame_width = 1920, frame_height = 1080;
    if (argc > 1 &&
        (std::sscanf(argv[1], "%dx%d", &frame_width, &frame_height) != 2 || frame_width <= 0 || frame_height <= 0)) {
        std::fprintf(stderr, "usage: %s [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    info = DibHeader(frame_width, frame_height);
    void* bits = nullptr;
    frame = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!frame) {
        std::fprintf(stderr, "CreateDIBSection failed\n");
        return 1;
    }
    const std::size_t frame_bytes = static_cast<std::size_t>((frame_width * 3 + 3) & ~3) * frame_height;
    auto* pixels = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < frame_bytes; ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);

    WNDCLASSA wc{};
    wc.lpfnWndProc = BenchProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = "WindowBench";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "WindowBench", "bench", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                kClientWidth, kClientHeight, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) {
        std::fprintf(stderr, "no window: is DISPLAY set (tools/with-desktop)?\n");
        return 1;
    }
    RECT outer, client;
    GetWindowRect(hwnd, &outer);
    GetClientRect(hwnd, &client);
    // Grow the outer size by the frame so that the client area is the one measured.
    MoveWindow(hwnd, outer.left, outer.top, kClientWidth + (outer.right - outer.left - client.right),
               kClientHeight + (outer.bottom - outer.top - client.bottom), FALSE);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    GetClientRect(hwnd, &client);

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    }
    double painted = Seconds(std::chrono::steady_clock::now() - start) / kFrames;

    std::vector<std::uint8_t> copy(frame_bytes);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        std::memcpy(copy.data(), pixels, frame_bytes);
        pixels[i % frame_bytes] ^= copy[(i * 31) % frame_bytes];  // keep the copies from being folded away
    }
    double copied = Seconds(std::chrono::steady_clock::now() - start) / kFrames;

    std::printf(
        "client %ldx%ld: stretch + push %.3f ms/frame, memcpy of the %zu-byte frame %.3f ms/frame, "
        "ratio %.2f\n",
        static_cast<long>(client.right), static_cast<long>(client.bottom), painted * 1e3, frame_bytes, copied * 1e3,
        painted / copied);
    DestroyWindow(hwnd);
    DeleteObject(frame);
    return 0;
}
