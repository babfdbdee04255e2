// DestroyWindow: WM_DESTROY to the window and then its children, WM_NCDESTROY once a
// window's children are gone, and the X windows after. Children of other threads are moved
// out to the root first, hidden, so their threads go on serving them.
#include <algorithm>

#include "user/window_internal.h"
#include "x11/pixel_image.h"

namespace platform::window {
namespace {

std::vector<HWND> ChildrenLocked(HWND parent) {
    std::vector<HWND> children;
    for (auto& record : AllRecordsLocked())
        if (record->parent == parent) children.push_back(record->handle);
    return children;
}

// Marks the window and its descendants of this thread as going, and detaches those of
// other threads.
void MarkTree(Display* display, HWND hwnd, const std::shared_ptr<ThreadState>& thread) {
    std::vector<HWND> children;
    std::vector<std::pair<::Window, std::shared_ptr<ThreadState>>> foreign;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hwnd);
        if (!record) return;
        record->destroying = true;
        for (HWND child : ChildrenLocked(hwnd)) {
            auto child_record = FindRecordLocked(child);
            if (child_record->owner == thread) {
                children.push_back(child);
                continue;
            }
            child_record->parent = nullptr;
            child_record->style &= ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD);
            if (child_record->xid) foreign.emplace_back(child_record->xid, child_record->owner);
        }
    }
    for (auto& [xid, owner] : foreign) {
        if (display) ReparentX(display, xid, 0, 0, 0);
        owner->Wake();
    }
    for (HWND child : children) MarkTree(display, child, thread);
}

void SendDestroyMessages(HWND hwnd) {
    CallProcedure(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        children = ChildrenLocked(hwnd);
    }
    for (HWND child : children) SendDestroyMessages(child);
    CallProcedure(hwnd, WM_NCDESTROY, 0, 0);
}

void Collect(HWND hwnd, std::vector<HWND>* all) {
    all->push_back(hwnd);
    for (HWND child : ChildrenLocked(hwnd)) Collect(child, all);
}

}  // namespace
}  // namespace platform::window

using namespace platform::window;

BOOL WINAPI DestroyWindow(HWND hWnd) {
    auto thread = CurrentThread();
    ::Window xid = 0;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        auto record = FindRecordLocked(hWnd);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (record->owner != thread) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A second call from inside the first one's messages: the first finishes the work.
        if (record->destroying) return TRUE;
        xid = record->xid;
    }
    Display* display = ThreadDisplay();
    if (display && xid) XUnmapWindow(display, xid);
    MarkTree(display, hWnd, thread);
    SendDestroyMessages(hWnd);

    std::vector<HWND> all;
    std::vector<std::unique_ptr<PixelImage>> images;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        Collect(hWnd, &all);
        auto record = FindRecordLocked(hWnd);
        if (record) xid = record->xid;
        for (HWND h : all) {
            auto r = FindRecordLocked(h);
            if (r->image) images.push_back(std::move(r->image));
            if (r->x_image) images.push_back(std::move(r->x_image));
            RemoveRecordLocked(h);
        }
    }
    for (HWND h : all) PurgeQueuedFor(*thread, h);
    images.clear();
    if (display && xid) {
        ErrorTrap trap;
        XDestroyWindow(display, xid);
        trap.Failed(display);
    }
    return TRUE;
}
