// The eye: a few pixels of the root window read back on a connection of its own, as often as
// the X server answers, each read timed by the middle of its round trip.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>

#include "heard_sync.h"

namespace e2e::bench {

namespace {

// A square this wide, so that one stray pixel of a scaled picture does not decide.
constexpr int kSide = 2;
// Levels of the mean of the channels: bright above the one, dark below the other.
constexpr int kBrightLevel = 160;
constexpr int kDarkLevel = 96;
// A pause between reads, so that the X server still serves the player between them.
constexpr auto kPause = std::chrono::microseconds(100);

int MeanLevel(XImage* image) {
    long sum = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            sum += static_cast<long>(((pixel & image->red_mask) >> 16) + ((pixel & image->green_mask) >> 8) +
                                     (pixel & image->blue_mask));
        }
    }
    constexpr int kChannels = 3;
    return static_cast<int>(sum / (kChannels * image->width * image->height));
}

}  // namespace

Eye::~Eye() { Stop(); }

std::string Eye::Start(int x, int y) {
    Stop();
    stop_ = false;
    flashes_.clear();
    intervals_.clear();
    problem_.clear();
    thread_ = std::thread([this, x, y] { Watch(x, y); });
    return "";
}

void Eye::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void Eye::Watch(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        problem_ = "the eye cannot open the X display";
        return;
    }
    const Window root = DefaultRootWindow(display);
    bool bright = false;
    std::optional<Clock::time_point> last_read;
    while (!stop_) {
        const Clock::time_point before = Clock::now();
        XImage* image = XGetImage(display, root, x, y, kSide, kSide, AllPlanes, ZPixmap);
        const Clock::time_point after = Clock::now();
        const Clock::time_point read = before + (after - before) / 2;
        if (image) {
            const int level = MeanLevel(image);
            XDestroyImage(image);
            if (!bright && level > kBrightLevel && last_read) {
                flashes_.push_back(*last_read + (read - *last_read) / 2);
                bright = true;
            } else if (bright && level < kDarkLevel) {
                bright = false;
            }
        }
        if (last_read) intervals_.push_back(kMillisecondsPerSecond * Seconds(read - *last_read));
        last_read = read;
        std::this_thread::sleep_for(kPause);
    }
    XCloseDisplay(display);
}

Spread Eye::ReadIntervals() const { return SpreadOf(intervals_); }

}  // namespace e2e::bench
