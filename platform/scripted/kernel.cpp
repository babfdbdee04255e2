// kernel32 as scripted: the current directory, code page conversions, start-up values.
#include "state.h"

#include <iconv.h>
#include <cerrno>
#include <cstring>

using namespace scripted::detail;

namespace {

// The ANSI and OEM pages both resolve to 932, in step with GetACP. Null marks a page that is not
// supported, and both conversion functions then return 0.
const char* CharsetOf(UINT code_page)
{
    switch (code_page) {
    case CP_ACP:
    case CP_OEMCP:
    case 932: return "CP932";
    case CP_UTF8: return "UTF-8";
    default: return nullptr;
    }
}

// Converts all of `in`; false when a byte sequence is invalid.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out)
{
    // iconv_open takes the target charset first, and Convert keeps that order in its own
    // parameters.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // Room for the whole result, so one iconv call is enough: the single byte of "A" becomes two
    // in UTF-16LE and gets 1 * 4 + 8 = 12. After a failed conversion `out` may still hold this
    // padding, so callers must not use it when the answer is false.
    out.assign(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    // A sequence cut off at the end of the input fails here as well, not only a malformed one.
    if (r == static_cast<size_t>(-1)) {
        return false;
    }
    // dst_left counts the bytes iconv did not fill; cutting them off leaves exactly the converted
    // text.
    out.resize(out.size() - dst_left);
    return true;
}

} // namespace

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    Record r("GetCurrentDirectoryA", Num(nBufferLength));
    if (r.failed) {
        return static_cast<DWORD>(r.result);
    }
    const std::string& dir = S().script.current_directory;
    // As the platform does: the length without the terminator when it fits, else the
    // size the buffer would need, and the buffer untouched.
    if (lpBuffer == nullptr || dir.size() + 1 > nBufferLength) {
        return static_cast<DWORD>(dir.size() + 1);
    }
    std::memcpy(lpBuffer, dir.c_str(), dir.size() + 1);
    // For "C:\Videos", nine characters long, a buffer of 10 or more gets the text and the answer
    // 9; a buffer of 9 or less gets the answer 10.
    return static_cast<DWORD>(dir.size());
}

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar)
{
    // The input is gathered before the call is recorded, because its bytes are part of the log
    // entry. A negative length takes in the terminator, so the converted text and the returned
    // count include it too.
    std::string in;
    if (lpMultiByteStr != nullptr) {
        in = cbMultiByte < 0 ? std::string(lpMultiByteStr, std::strlen(lpMultiByteStr) + 1)
                             : std::string(lpMultiByteStr, static_cast<size_t>(cbMultiByte));
    }
    Record r("MultiByteToWideChar",
             Join({Num(CodePage), Num(dwFlags), scripted::Quote(in), Num(cbMultiByte), Num(cchWideChar)}));
    if (r.failed) {
        return static_cast<int>(r.result);
    }
    const char* charset = CharsetOf(CodePage);
    std::string utf16;
    if (lpMultiByteStr == nullptr || charset == nullptr || !Convert("UTF-16LE", charset, in, utf16)) {
        // Null text is an invalid parameter; an unsupported code page and undecodable bytes share
        // the other error.
        S().last_error = lpMultiByteStr == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NO_UNICODE_TRANSLATION;
        return 0;
    }
    // Counts UTF-16 units, not characters: "C:" with length -1 is three bytes, converts to six and
    // gives 3. A surrogate pair counts as two.
    int units = static_cast<int>(utf16.size() / 2);
    // A size query ends before the buffer is looked at, so a null buffer is accepted here and
    // refused below.
    if (cchWideChar == 0) {
        return units;
    }
    if (lpWideCharStr == nullptr || units > cchWideChar) {
        S().last_error = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    for (int i = 0; i < units; ++i) {
        // Built low byte first, whatever the host's byte order: 0x42 followed by 0x30 gives
        // 0x3042. The unsigned casts keep bytes from 0x80 up from spreading their sign into the
        // other half.
        lpWideCharStr[i] = static_cast<WCHAR>(static_cast<unsigned char>(utf16[2 * i]) |
                                              (static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
    }
    return units;
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCCH /*lpDefaultChar*/, BOOL* lpUsedDefaultChar)
{
    Record r("WideCharToMultiByte", Join({Num(CodePage), Num(dwFlags), WStr(lpWideCharStr), Num(cchWideChar)}));
    if (r.failed) {
        return static_cast<int>(r.result);
    }
    // Set before the arguments are checked, so the caller also reads a definite value when the
    // answer is 0.
    if (lpUsedDefaultChar != nullptr) {
        *lpUsedDefaultChar = FALSE;
    }
    const char* charset = CharsetOf(CodePage);
    if (lpWideCharStr == nullptr || charset == nullptr) {
        return 0;
    }
    // As in MultiByteToWideChar, a negative length means up to and including the terminator, while
    // an explicit one is taken as given and may cover zeros.
    size_t count = 0;
    if (cchWideChar < 0) {
        while (lpWideCharStr[count] != 0) {
            ++count;
        }
        ++count;
    } else {
        count = static_cast<size_t>(cchWideChar);
    }
    std::string in;
    // Splits each unit into low and high byte, the order that "UTF-16LE" promises Convert.
    for (size_t i = 0; i < count; ++i) {
        in += static_cast<char>(lpWideCharStr[i] & 0xFF);
        in += static_cast<char>(lpWideCharStr[i] >> 8);
    }
    std::string out;
    if (!Convert(charset, "UTF-16LE", in, out)) {
        return 0;
    }
    if (cbMultiByte == 0) {
        return static_cast<int>(out.size());
    }
    if (lpMultiByteStr == nullptr || out.size() > static_cast<size_t>(cbMultiByte)) {
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return static_cast<int>(out.size());
}

UINT WINAPI GetACP() { return 932; }

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName)
{
    // The name is logged but not looked up: every successful call gives the handle that RunWinMain
    // passes to WinMain.
    Record r("GetModuleHandleA", Str(lpModuleName));
    if (r.failed) {
        return nullptr;
    }
    return scripted::ModuleHandle();
}

void WINAPI GetStartupInfoA(LPSTARTUPINFOA lpStartupInfo)
{
    Record r("GetStartupInfoA", "");
    // With everything but cb zero, dwFlags claims no field, so wShowWindow carries no show
    // command.
    std::memset(lpStartupInfo, 0, sizeof(*lpStartupInfo));
    lpStartupInfo->cb = sizeof(*lpStartupInfo);
}

DWORD WINAPI GetLastError() { return S().last_error; }
void WINAPI SetLastError(DWORD dwErrCode) { S().last_error = dwErrCode; }

DWORD WINAPI GetTickCount()
{
    // Time moves by 16 per call and not with the clock, so runs repeat exactly and a loop that
    // polls for elapsed time still ends: 100 ms have passed after seven more calls, at 112.
    static DWORD ticks = 0;
    return ticks += 16;
}

// Returns at once, and GetTickCount does not advance for it.
void WINAPI Sleep(DWORD dwMilliseconds) { Record r("Sleep", Num(dwMilliseconds)); }

std::string scripted::Cp932(const std::string& utf8)
{
    std::string out;
    // A failure comes back as readable text, so it shows up in the comparison that uses it.
    if (!Convert("CP932", "UTF-8", utf8, out)) {
        return "<not convertible to code page 932>";
    }
    return out;
}
