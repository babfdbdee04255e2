// A window's logical geometry and its X pixels, through the desktop's scale: the program's
// sizes become the X windows' at the scale, the server's come back divided by it.
#include <algorithm>

#include "user/window_internal.h"
#include "x11/desktop_scale_setting.h"

namespace platform::window {

DesktopScale ThreadScale() { return ScaleOf(ThreadDisplay()); }

void SetFrameLocked(WindowRecord& record, const FrameExtents& x_frame, const DesktopScale& scale) {
    record.x_frame = x_frame;
    // Each edge as many logical pixels as it covers at least in part: room kept for it never
    // falls short.
    record.frame = FrameExtents{scale.SizeFromX(x_frame.left), scale.SizeFromX(x_frame.right),
                                scale.SizeFromX(x_frame.top), scale.SizeFromX(x_frame.bottom)};
}

void SetOuterSizeLocked(WindowRecord& record, int width, int height, const DesktopScale& scale) {
    // The outer size is the one scaled, so that the window the manager frames is the
    // program's size at the scale, frame and all.
    const FrameExtents& frame = record.x_frame;
    SetXClientSizeLocked(record, std::max(scale.ToX(width) - frame.left - frame.right, 0),
                         std::max(scale.ToX(height) - frame.top - frame.bottom, 0), scale);
}

void SetClientSizeLocked(WindowRecord& record, int width, int height, const DesktopScale& scale) {
    record.client_width = std::max(width, 0);
    record.client_height = std::max(height, 0);
    record.x_width = scale.ToX(record.client_width);
    record.x_height = scale.ToX(record.client_height);
}

void SetChildSizeLocked(WindowRecord& record, int width, int height, const DesktopScale& scale) {
    record.client_width = std::max(width, 0);
    record.client_height = std::max(height, 0);
    // The X pixels between its edges, so that children side by side meet as they do logically.
    record.x_width = scale.ToX(record.x + record.client_width) - scale.ToX(record.x);
    record.x_height = scale.ToX(record.y + record.client_height) - scale.ToX(record.y);
}

void SetXClientSizeLocked(WindowRecord& record, int x_width, int x_height, const DesktopScale& scale) {
    record.x_width = std::max(x_width, 0);
    record.x_height = std::max(x_height, 0);
    record.client_width = scale.SizeFromX(record.x_width);
    record.client_height = scale.SizeFromX(record.x_height);
}

RECT OuterRectFromX(const FrameExtents& frame, int x_width, int x_height, POINT x_origin, const DesktopScale& scale) {
    const RECT x_outer{x_origin.x - frame.left, x_origin.y - frame.top, x_origin.x + x_width + frame.right,
                       x_origin.y + x_height + frame.bottom};
    // Edges, not pixels: the logical edge each X edge falls on.
    return RECT{scale.FromX(x_outer.left), scale.FromX(x_outer.top), scale.FromX(x_outer.right),
                scale.FromX(x_outer.bottom)};
}

}  // namespace platform::window
