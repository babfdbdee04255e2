// kernel32: code pages, the current directory, start-up information, thread errors.
#pragma once

#include "win32_base.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008

// STARTUPINFOA::wShowWindow counts only when dwFlags has this bit.
#define STARTF_USESHOWWINDOW 0x00000001

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFOA* LPSTARTUPINFOA;

// Returns the length without the NUL on success, but the size needed including the NUL when the
// buffer is too small.
DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
// An input length of -1 reads up to the NUL and converts it too: "ab" gives 3. An output size of 0
// writes nothing and returns the size needed.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
// For CP_UTF8 both lpDefaultChar and lpUsedDefaultChar must be null.
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                               BOOL* lpUsedDefaultChar);
UINT WINAPI GetACP();
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
void WINAPI GetStartupInfoA(LPSTARTUPINFOA lpStartupInfo);
// Read it right after the failing call, since a later call may overwrite it.
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD dwErrCode);
// Wraps after about 49.7 days; the unsigned difference of two readings stays right across one
// wrap.
DWORD WINAPI GetTickCount();
void WINAPI Sleep(DWORD dwMilliseconds);

// The program's entry point, which the platform's start-up calls.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd);

// Flags of WideCharToMultiByte.
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126
#endif
