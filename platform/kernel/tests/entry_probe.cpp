// Started by the process tests: prints what the entry handed to WinMain and returns a
// value of its own as the exit code.
#include <cstdio>
#include <cstring>

#include "platform_api.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd) {
    std::printf("instance=%s\n", hInstance != nullptr && hInstance == GetModuleHandleA(nullptr) ? "module" : "other");
    std::printf("previous=%s\n", hPrevInstance == nullptr ? "null" : "set");
    std::printf("show=%d\n", nShowCmd);
    std::printf("line=");
    for (const char* p = lpCmdLine; *p != 0; ++p) std::printf("%02x", static_cast<unsigned char>(*p));
    std::printf("\n");
    return static_cast<int>(std::strlen(lpCmdLine) % 100) + 3;
}
