// ole32 as scripted: apartments, the two classes of the run time, task memory.
#include "state.h"

using namespace scripted::detail;

// One count serves both initialisers: the first call of either that gets this far returns S_OK and
// every later one S_FALSE, which still counts as success. A call whose record is marked failed
// returns first and leaves the count alone.
HRESULT WINAPI CoInitialize(LPVOID pvReserved)
{
    Record r("CoInitialize", Ptr(pvReserved));
    if (r.failed) {
        return static_cast<HRESULT>(r.result);
    }
    return S().com_inits++ == 0 ? S_OK : S_FALSE;
}

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    Record r("CoInitializeEx", Join({Ptr(pvReserved), Num(dwCoInit)}));
    if (r.failed) {
        return static_cast<HRESULT>(r.result);
    }
    return S().com_inits++ == 0 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize()
{
    Record r("CoUninitialize", "");
    State& s = S();
    if (s.com_ended) {
        Fault("CoUninitialize called again");
    }
    s.com_ended = true;
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    // Recorded before any check, so that a refused call has its entry too.
    Record r("CoCreateInstance", Join({Guid(rclsid), Ptr(pUnkOuter), Num(dwClsContext), Guid(riid)}));
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // The out pointer is null by now, so the error returns of this function from here on hand back
    // no object.
    if (r.failed) {
        return static_cast<HRESULT>(r.result);
    }
    if (S().com_inits == 0) {
        Fault("CoCreateInstance before CoInitialize");
        return CO_E_NOTINITIALIZED;
    }
    if (pUnkOuter != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    if (IsEqualCLSID(rclsid, CLSID_FilterGraph)) {
        return CreateFilterGraph(riid, ppv);
    }
    if (IsEqualCLSID(rclsid, CLSID_SampleGrabber)) {
        return CreateSampleGrabber(riid, ppv);
    }
    return REGDB_E_CLASSNOTREG;
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb)
{
    Record r("CoTaskMemAlloc", Num(static_cast<LONGLONG>(cb)));
    if (r.failed) {
        return nullptr;
    }
    return TaskAlloc(cb);
}

void WINAPI CoTaskMemFree(LPVOID pv)
{
    Record r("CoTaskMemFree", Ptr(pv));
    // As in COM, freeing null is allowed and does nothing.
    if (pv == nullptr) {
        return;
    }
    // The lookup is by exact address: a pointer into the middle of a block is not found and is a
    // fault.
    auto block = S().task_memory.find(pv);
    if (block == S().task_memory.end()) {
        Fault("CoTaskMemFree of memory the platform never allocated");
    } else if (block->second.freed) {
        // A freed block keeps its entry, and that is how a second free is told from a foreign
        // pointer.
        Fault(block->second.name + " freed twice");
    } else {
        // Kept allocated, so that a later use still reads as this block in the log.
        block->second.freed = true;
    }
}
