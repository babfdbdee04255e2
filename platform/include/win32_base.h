// Basic Win32 types, handles, result codes and GUIDs as the programs see them.
// The widths follow the 32-bit platform the programs were written for: LONG and DWORD are
// 32 bits, pointer-sized types follow the machine, WCHAR is a UTF-16 code unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
// C linkage keeps the exported name free of C++ mangling.
#define STDAPI extern "C" HRESULT

#ifndef NULL
#define NULL nullptr
#endif

#define FALSE 0
#define TRUE 1

// An int, not bool: test it for zero rather than comparing it with TRUE, as other nonzero values
// also mean true.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Fixed widths rather than long, which has 64 bits on 64-bit Linux and would change the layout of
// the structs below.
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::int32_t INT;
typedef unsigned int UINT;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef std::size_t SIZE_T;
typedef WORD ATOM;
typedef char CHAR;
// Not wchar_t, which has 32 bits on Linux.
typedef char16_t WCHAR;
typedef WCHAR OLECHAR;
typedef BYTE* LPBYTE;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* LPCCH;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* LPCWCH;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
// Signed, because SUCCEEDED and FAILED look at the sign.
typedef LONG HRESULT;

// Message parameters are as wide as a pointer, since messages pass pointers in them.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

// Wide literals of the platform are UTF-16.
#define OLESTR(str) u##str

// Gives each handle its own struct pointer type, so passing an HDC where an HWND is expected does
// not compile. The struct serves only as a tag for the type.
#define DECLARE_HANDLE(name) \
    struct name##__ {        \
        int unused;          \
    };                       \
    typedef struct name##__* name
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HBITMAP);
// Plain aliases: a module and an instance handle are interchangeable, as are a cursor and an icon.
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
// A void pointer, so bitmaps and brushes convert to it implicitly; the way back needs a cast.
typedef void* HGDIOBJ;

// Packs a 16-bit number into a pointer value that must not be dereferenced.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
// For 0x00140005 the high word is 0x14 = 20 and LOWORD gives 5. The result is unsigned, so a
// coordinate of -1 reads as 65535 until it is cast to a signed 16-bit type.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
// The inverse of LOWORD and HIWORD: (5, 20) gives 0x00140005. Cutting both halves to WORD first
// keeps a negative low half from spilling into the high one.
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>((static_cast<WORD>(l)) | (static_cast<DWORD>(static_cast<WORD>(h)) << 16))))

// Counts the terminating NUL, so it leaves 259 characters for the path.
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFF

// Result codes.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
// S_FALSE is 1 and therefore not a failure.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// Goes through DWORD to HRESULT, so 0x80004005 becomes the negative number with the same bits.
#define MAKE_HRESULT_VALUE(v) (static_cast<HRESULT>(static_cast<DWORD>(v)))
#define S_OK MAKE_HRESULT_VALUE(0x00000000)
#define S_FALSE MAKE_HRESULT_VALUE(0x00000001)
#define E_NOTIMPL MAKE_HRESULT_VALUE(0x80004001)
#define E_NOINTERFACE MAKE_HRESULT_VALUE(0x80004002)
#define E_POINTER MAKE_HRESULT_VALUE(0x80004003)
#define E_ABORT MAKE_HRESULT_VALUE(0x80004004)
#define E_FAIL MAKE_HRESULT_VALUE(0x80004005)
#define E_UNEXPECTED MAKE_HRESULT_VALUE(0x8000FFFF)
#define E_ACCESSDENIED MAKE_HRESULT_VALUE(0x80070005)
#define E_HANDLE MAKE_HRESULT_VALUE(0x80070006)
#define E_OUTOFMEMORY MAKE_HRESULT_VALUE(0x8007000E)
#define E_INVALIDARG MAKE_HRESULT_VALUE(0x80070057)
#define CLASS_E_NOAGGREGATION MAKE_HRESULT_VALUE(0x80040110)
#define REGDB_E_CLASSNOTREG MAKE_HRESULT_VALUE(0x80040154)
#define CO_E_NOTINITIALIZED MAKE_HRESULT_VALUE(0x800401F0)
#define RPC_E_CHANGED_MODE MAKE_HRESULT_VALUE(0x80010106)
// Puts the error code in the low 16 bits under 0x8007: 2 becomes 0x80070002. Zero stays S_OK, and
// a value that is already a negative HRESULT passes unchanged. The argument is evaluated more than
// once, so it must have no side effects.
#define HRESULT_FROM_WIN32(x) \
    (static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x) : MAKE_HRESULT_VALUE(((x) & 0x0000FFFF) | 0x80070000))

// Win32 error codes (GetLastError).
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_FLAGS 1004
#define ERROR_NO_UNICODE_TRANSLATION 1113
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_CANNOT_FIND_WND_CLASS 1407
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_INVALID_INDEX 1413

// The fields take 4 + 2 + 2 + 8 = 16 bytes without padding, which is what lets IsEqualGUID compare
// raw memory.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
// Aliases of one type: the compiler does not notice a class identifier passed where an interface
// identifier belongs.
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

// The platform's identifiers are defined once for every user of the declarations.
#define DEFINE_PLATFORM_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

struct POINT {
    LONG x;
    LONG y;
};
typedef POINT* LPPOINT;

struct SIZE {
    LONG cx;
    LONG cy;
};

// Right and bottom lie just outside the rectangle, so the width is right - left.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
