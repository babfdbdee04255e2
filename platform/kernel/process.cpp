// The process and its time: module handle, start-up information, ticks and sleeping.
#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include "platform_api.h"

// The linker's mark for the first byte of the executable's image: the counterpart of the
// image base that the module handle of a program is.
extern "C" char __executable_start;

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (lpModuleName == nullptr) return reinterpret_cast<HMODULE>(&__executable_start);
    // The platform loads no modules by name.
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

void WINAPI GetStartupInfoA(LPSTARTUPINFOA lpStartupInfo) {
    if (lpStartupInfo == nullptr) return;
    // A Linux process is started without any of this: no flags, so every field is unused.
    std::memset(lpStartupInfo, 0, sizeof *lpStartupInfo);
    lpStartupInfo->cb = sizeof *lpStartupInfo;
}

DWORD WINAPI GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds since an arbitrary start, wrapping at 2^32 like the real count.
    const auto ms = static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
                    static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
    return static_cast<DWORD>(ms);
}

void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        for (;;) {
            timespec hour{3600, 0};
            nanosleep(&hour, nullptr);
        }
    }
    timespec left{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}
