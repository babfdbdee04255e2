// GetCurrentDirectoryA: the process's directory in the ANSI code page (932).
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel.h"
#include "platform_api.h"

namespace {

DWORD ErrorFromErrno(int error) {
    switch (error) {
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    case EACCES: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_PATH_NOT_FOUND;
    }
}

}  // namespace

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    // The directory's length has no fixed bound on Linux; let the C library size it.
    char* utf8 = getcwd(nullptr, 0);
    if (utf8 == nullptr) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    // A name the code page cannot spell comes as its short alias, which every call that
    // takes a path reads back as the real folder.
    const std::string cp932 = platform::kernel::ShortPathOf(utf8);
    std::free(utf8);
    const DWORD needed = static_cast<DWORD>(cp932.size() + 1);
    if (lpBuffer == nullptr || nBufferLength < needed) return needed;
    std::memcpy(lpBuffer, cp932.c_str(), needed);
    return needed - 1;
}
