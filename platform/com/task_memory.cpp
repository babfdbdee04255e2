// Task memory: blocks that one side allocates and the other frees, such as media formats.
#include <cstdlib>

#include "platform_api.h"

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) {
    // A zero-byte request still gets a block of its own, as the real allocator gives.
    return std::malloc(cb == 0 ? 1 : cb);
}

void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }
