// Per-thread apartments: CoInitialize(Ex) enters one, each successful call is balanced by
// a CoUninitialize, and a thread keeps the concurrency model it entered with.
#include "com.h"

namespace {

// Flags of CoInitializeEx that change nothing here but are valid to pass.
constexpr DWORD kCoinitDisableOle1Dde = 0x4;
constexpr DWORD kCoinitSpeedOverMemory = 0x8;
constexpr DWORD kKnownFlags = COINIT_APARTMENTTHREADED | kCoinitDisableOle1Dde | kCoinitSpeedOverMemory;

struct Apartment {
    ULONG entries = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
};

thread_local Apartment t_apartment;

}  // namespace

namespace platform::com {

bool ThreadHasApartment() { return t_apartment.entries > 0; }

}  // namespace platform::com

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    if (pvReserved != nullptr || (dwCoInit & ~kKnownFlags) != 0) return E_INVALIDARG;
    const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    Apartment& apartment = t_apartment;
    if (apartment.entries == 0) {
        apartment.model = model;
        apartment.entries = 1;
        return S_OK;
    }
    // A failed call is not counted, so the caller must not balance it.
    if (apartment.model != model) return RPC_E_CHANGED_MODE;
    ++apartment.entries;
    return S_FALSE;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize() {
    // An unbalanced call has nothing to leave.
    if (t_apartment.entries > 0) --t_apartment.entries;
}
