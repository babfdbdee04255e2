// Where a top-level window goes that opens beside the process's others (the video renderer's
// monitor beside the program's window): the geometry, and the window's own frame, work area
// and neighbours read for it.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "user/window_internal.h"
#include "window.h"

namespace platform::window {
namespace {

// A window beside is made no smaller than this on its longer side: still a picture to watch.
constexpr LONG kLeastSideBeside = 160;

std::int64_t CoveredArea(const RECT& a, const RECT& b) {
    const std::int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const std::int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// The size in the shape of `shape` whose longer side is `side`.
SIZE AtLongerSide(SIZE shape, LONG side) {
    const std::int64_t w = shape.cx, h = shape.cy;
    if (w >= h) return {side, static_cast<LONG>(std::max<std::int64_t>(1, (h * side + w / 2) / w))};
    return {static_cast<LONG>(std::max<std::int64_t>(1, (w * side + h / 2) / h)), side};
}

// The places tried for an outer size of `w` x `h`, in the order they are preferred: right of
// each window, below, left of or above it; the same along the work area's edges; then just
// under a title bar; last the corner.
std::vector<POINT> Candidates(const std::vector<RECT>& taken, LONG w, LONG h, LONG caption, SIZE room) {
    std::vector<POINT> places;
    const bool known = room.cx > 0 && room.cy > 0;
    for (const RECT& r : taken) {
        places.push_back({r.right, r.top});
        places.push_back({r.left, r.bottom});
        places.push_back({r.left - w, r.top});
        places.push_back({r.left, r.top - h});
    }
    for (const RECT& r : taken) {
        if (!known) break;
        for (LONG x : {r.right, r.left - w}) {
            places.push_back({x, 0});
            places.push_back({x, room.cy - h});
        }
        for (LONG y : {r.bottom, r.top - h}) {
            places.push_back({0, y});
            places.push_back({room.cx - w, y});
        }
    }
    for (const RECT& r : taken) {
        places.push_back({r.left, r.top + caption});
        if (!known) continue;
        places.push_back({0, r.top + caption});
        places.push_back({room.cx - w, r.top + caption});
    }
    places.push_back({0, 0});
    if (!known) return places;
    for (POINT& place : places) {
        place.x = std::clamp<LONG>(place.x, 0, std::max<LONG>(0, room.cx - w));
        place.y = std::clamp<LONG>(place.y, 0, std::max<LONG>(0, room.cy - h));
    }
    return places;
}

// What a window at `rect` covers of the title bars of `taken`, and of them whole.
struct Cover {
    std::int64_t title_bars = 0;
    std::int64_t all = 0;
    bool operator<(const Cover& other) const {
        return title_bars != other.title_bars ? title_bars < other.title_bars : all < other.all;
    }
};
Cover CoverOf(const RECT& rect, const std::vector<RECT>& taken, LONG caption) {
    Cover cover;
    for (const RECT& r : taken) {
        cover.title_bars += CoveredArea(rect, RECT{r.left, r.top, r.right, std::min(r.bottom, r.top + caption)});
        cover.all += CoveredArea(rect, r);
    }
    return cover;
}

Placement At(POINT place, SIZE client, SIZE frame) {
    return {{place.x, place.y, place.x + client.cx + frame.cx, place.y + client.cy + frame.cy}, client};
}

}  // namespace

SIZE FitInside(SIZE size, SIZE room) {
    if (room.cx <= 0 || room.cy <= 0 || (size.cx <= room.cx && size.cy <= room.cy)) return size;
    std::int64_t w = size.cx, h = size.cy;
    if (w * room.cy > h * room.cx) {  // the width is what touches
        h = std::max<std::int64_t>(1, (h * room.cx + w / 2) / w);
        w = room.cx;
    } else {
        w = std::max<std::int64_t>(1, (w * room.cy + h / 2) / h);
        h = room.cy;
    }
    return {static_cast<LONG>(w), static_cast<LONG>(h)};
}

Placement PlaceBeside(const std::vector<RECT>& taken, const PlacementRequest& request) {
    const SIZE frame = request.frame;
    const SIZE room = request.room;
    const SIZE full = FitInside(request.client, {room.cx - frame.cx, room.cy - frame.cy});
    const LONG longest = std::max(full.cx, full.cy);
    const LONG least = std::clamp<LONG>(request.least_side, 1, std::max<LONG>(1, longest));
    SIZE client = full;
    // Each size in turn, from the one asked for down, until one has a place that covers none.
    for (LONG side = longest; side >= least; --side) {
        client = side == longest ? full : AtLongerSide(full, side);
        for (POINT place : Candidates(taken, client.cx + frame.cx, client.cy + frame.cy, request.caption, room)) {
            const Placement at = At(place, client, frame);
            if (CoverOf(at.frame, taken, request.caption).all == 0) return at;
        }
    }
    // No room at all: the least size where it leaves the title bars free and covers least.
    std::optional<Placement> best;
    Cover least_cover;
    for (POINT place : Candidates(taken, client.cx + frame.cx, client.cy + frame.cy, request.caption, room)) {
        const Placement at = At(place, client, frame);
        const Cover cover = CoverOf(at.frame, taken, request.caption);
        if (!best || cover < least_cover) {
            best = at;
            least_cover = cover;
        }
    }
    return *best;
}

bool SizeClientInWorkArea(HWND hwnd, int width, int height, SIZE* outer, SIZE* room) {
    // The size given is the outer one; grow it by the frame so the client area is the video's,
    // unless the window would then not fit on the screen: then smaller, in the video's shape.
    RECT client{}, frame{};
    if (!GetClientRect(hwnd, &client) || !GetWindowRect(hwnd, &frame)) return false;
    const int extra_w = (frame.right - frame.left) - client.right;
    const int extra_h = (frame.bottom - frame.top) - client.bottom;
    int room_w = 0, room_h = 0;
    SIZE size{width, height};
    if (ScreenWorkArea(&room_w, &room_h)) size = FitInside(size, {room_w - extra_w, room_h - extra_h});
    if (client.right != size.cx || client.bottom != size.cy)
        SetClientAreaPos(hwnd, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    *outer = {size.cx + extra_w, size.cy + extra_h};
    *room = {room_w, room_h};
    return true;
}

bool PlaceBesideOwnWindows(HWND hwnd, int width, int height, Placement* place) {
    const std::vector<RECT> taken = OwnTopLevelFrames(hwnd);
    if (taken.empty()) return false;
    RECT client{}, frame{};
    if (!GetClientRect(hwnd, &client) || !GetWindowRect(hwnd, &frame)) return false;
    PlacementRequest request;
    request.client = {width, height};
    request.frame = {(frame.right - frame.left) - client.right, (frame.bottom - frame.top) - client.bottom};
    {
        // The manager decorates the windows beside as it does this one: its title bar is as high.
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hwnd);
        if (!record) return false;
        request.caption = record->frame.top;
    }
    int room_w = 0, room_h = 0;
    if (ScreenWorkArea(&room_w, &room_h)) request.room = {room_w, room_h};
    request.least_side = kLeastSideBeside;
    *place = PlaceBeside(taken, request);
    return true;
}

}  // namespace platform::window
