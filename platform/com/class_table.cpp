// The classes CoCreateInstance can make, registered by the modules that implement them.
#include <mutex>
#include <utility>
#include <vector>

#include "com.h"

namespace {

struct ClassTable {
    std::mutex mutex;
    std::vector<std::pair<CLSID, platform::com::CreateFunction>> classes;
};

// Built on first use, so that a registration made before main (from another file's static
// object) finds it built whatever the order of the files' initialisers.
ClassTable& Table() {
    static ClassTable table;
    return table;
}

platform::com::CreateFunction FindClass(REFCLSID clsid) {
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (const auto& entry : table.classes) {
        if (entry.first == clsid) return entry.second;
    }
    return nullptr;
}

}  // namespace

namespace platform::com {

void RegisterClassObject(REFCLSID clsid, CreateFunction create) {
    ClassTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (auto& entry : table.classes) {
        if (entry.first == clsid) {
            entry.second = create;
            return;
        }
    }
    table.classes.emplace_back(clsid, create);
}

}  // namespace platform::com

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!platform::com::ThreadHasApartment()) return CO_E_NOTINITIALIZED;
    // Every class here lives in the process; a caller that rules that out finds none.
    const platform::com::CreateFunction create = (dwClsContext & CLSCTX_INPROC) != 0 ? FindClass(rclsid) : nullptr;
    if (create == nullptr) return REGDB_E_CLASSNOTREG;
    // Outside the lock: making an object may make others.
    const HRESULT hr = create(pUnkOuter, riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}
