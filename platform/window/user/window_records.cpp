// The table of window records: handles are never reused, so a destroyed window's handle
// stays invalid for good.
#include <map>

#include "user/window_internal.h"

namespace platform::window {
namespace {

// Keeps window records under two keys: the handle, whose map shares ownership of the record, and
// the X window id, which only leads back to a handle. Functions ending in Locked expect the caller
// to hold RecordsMutex; RecordOrError takes it itself. An id of 0 means no X window and is never
// indexed, and adding, removing or changing an id must keep both maps in step.
struct Records {
    std::mutex mutex;
    std::map<HWND, std::shared_ptr<WindowRecord>> by_handle;
    std::map<::Window, HWND> by_xid;
    std::uintptr_t next_handle = 0x10020;
};

// Never destroyed: threads may still end and tidy up while the process exits.
Records& TheRecords() {
    static Records* records = new Records();
    return *records;
}

}  // namespace

std::mutex& RecordsMutex() { return TheRecords().mutex; }

std::shared_ptr<WindowRecord> FindRecordLocked(HWND hwnd) {
    auto& records = TheRecords();
    auto it = records.by_handle.find(hwnd);
    return it == records.by_handle.end() ? nullptr : it->second;
}

std::shared_ptr<WindowRecord> FindRecordByXidLocked(::Window xid) {
    auto& records = TheRecords();
    auto it = records.by_xid.find(xid);
    return it == records.by_xid.end() ? nullptr : FindRecordLocked(it->second);
}

// Handles run 0x10020, 0x10024, 0x10028 and so on. The record must not be null, and its id is read
// before the move empties `record`.
HWND AddRecordLocked(std::shared_ptr<WindowRecord> record) {
    auto& records = TheRecords();
    HWND handle = reinterpret_cast<HWND>(records.next_handle);
    records.next_handle += 4;
    record->handle = handle;
    if (record->xid) records.by_xid[record->xid] = handle;
    records.by_handle[handle] = std::move(record);
    return handle;
}

void RemoveRecordLocked(HWND hwnd) {
    auto& records = TheRecords();
    auto it = records.by_handle.find(hwnd);
    if (it == records.by_handle.end()) return;
    if (it->second->xid) records.by_xid.erase(it->second->xid);
    records.by_handle.erase(it);
}

void SetXidLocked(WindowRecord& record, ::Window xid) {
    auto& records = TheRecords();
    if (record.xid) records.by_xid.erase(record.xid);
    record.xid = xid;
    if (xid) records.by_xid[xid] = record.handle;
}

std::vector<std::shared_ptr<WindowRecord>> AllRecordsLocked() {
    std::vector<std::shared_ptr<WindowRecord>> all;
    for (auto& entry : TheRecords().by_handle) all.push_back(entry.second);
    return all;
}

// Call this without holding the mutex, which is not recursive. The shared pointer keeps the record
// alive after unlocking, even if it leaves the table.
std::shared_ptr<WindowRecord> RecordOrError(HWND hwnd) {
    std::shared_ptr<WindowRecord> record;
    {
        std::lock_guard<std::mutex> lock(RecordsMutex());
        record = FindRecordLocked(hwnd);
    }
    if (!record) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return record;
}

// A visible child of a hidden parent gives false. A parent handle not in the table ends the walk
// as true.
bool VisibleLocked(const WindowRecord& record) {
    const WindowRecord* at = &record;
    while (at) {
        if (!(at->style & WS_VISIBLE)) return false;
        if (!at->parent) return true;
        auto parent = FindRecordLocked(at->parent);
        // The plain pointer outlives `parent` because the table, held still by the lock, owns the
        // record too.
        at = parent.get();
    }
    return true;
}

bool EnabledLocked(const WindowRecord& record) {
    const WindowRecord* at = &record;
    while (at) {
        if (at->style & WS_DISABLED) return false;
        if (!at->parent) return true;
        auto parent = FindRecordLocked(at->parent);
        at = parent.get();
    }
    return true;
}

}  // namespace platform::window
