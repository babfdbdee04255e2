// MultiByteToWideChar and WideCharToMultiByte for the ANSI code page (932) and UTF-8, with
// the parameter, length and buffer rules of the real functions.
#include <cstring>
#include <string>

#include "cp932_tables.h"
#include "kernel.h"
#include "platform_api.h"
#include "text_codec.h"

namespace {

// Japanese Windows: the ANSI and the OEM code page are both 932.
constexpr UINT kCodePage932 = 932;

enum class Encoding { kInvalid, kCp932, kUtf8 };

Encoding EncodingOf(UINT code_page) {
    switch (code_page) {
    case CP_ACP:
    case CP_OEMCP:
    case kCodePage932: return Encoding::kCp932;
    case CP_UTF8: return Encoding::kUtf8;
    default: return Encoding::kInvalid;
    }
}

// Lets a check set the thread's error and return the failure value 0 in one statement.
int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Hands the converted units to the caller: the count needed when it asked for the size,
// the count written when they fit, else 0 with ERROR_INSUFFICIENT_BUFFER.
template <typename Unit>
int Deliver(const std::basic_string<Unit>& converted, Unit* out, int out_capacity) {
    const size_t count = converted.size();
    // Must come before the copies: in a size query `out` may be null. The callers' parameter
    // checks ensure a non-null buffer for a capacity above zero.
    if (out_capacity == 0) return static_cast<int>(count);
    if (count > static_cast<size_t>(out_capacity)) {
        // The part that fits is still written, without a terminator of its own: for seven units
        // and a capacity of 6, the first six are copied and the result is 0. The cut counts units,
        // so in bytes it can fall inside a double-byte character.
        std::memcpy(out, converted.data(), static_cast<size_t>(out_capacity) * sizeof(Unit));
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(out, converted.data(), count * sizeof(Unit));
    return static_cast<int>(count);
}

// A path that the ANSI functions handed out with short aliases names the real file again once
// it is UTF-16, the form the platform's wide path calls take (RenderFile among them). Where the
// real path would not fit the caller's buffer the aliases stay, as the short form always fits.
void ResolveShortNames(std::u16string* converted, int out_capacity) {
    std::size_t length = converted->size();
    const bool terminated = length > 0 && (*converted)[length - 1] == u'\0';
    if (terminated) --length;
    const std::u16string_view text(converted->data(), length);
    if (text.empty() || text.front() != u'/' || text.find(u'\0') != std::u16string_view::npos) return;
    const std::string path = platform::kernel::Utf16ToUtf8(text);
    const std::string real = platform::kernel::LongPathOf(path);
    if (real == path) return;
    std::u16string resolved = platform::kernel::Utf8ToUtf16(real);
    // A real name that is no UTF-8 has no UTF-16 form: only its alias can stand for it.
    if (platform::kernel::Utf16ToUtf8(resolved) != real) return;
    if (terminated) resolved.push_back(u'\0');
    if (out_capacity != 0 && resolved.size() > static_cast<std::size_t>(out_capacity)) return;
    *converted = std::move(resolved);
}

// Counts 16-bit units without the terminator. The C library's wcslen does not fit here, as wchar_t
// is 32 bits wide on Linux.
size_t WideLength(LPCWCH s) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

}  // namespace

UINT WINAPI GetACP() { return kCodePage932; }

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && lpWideCharStr == nullptr) ||
        static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const Encoding encoding = EncodingOf(CodePage);
    if (encoding == Encoding::kInvalid) return Fail(ERROR_INVALID_PARAMETER);
    const DWORD allowed = encoding == Encoding::kUtf8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | MB_ERR_INVALID_CHARS);
    if ((dwFlags & ~allowed) != 0) return Fail(ERROR_INVALID_FLAGS);

    // -1: the string ends at its terminator, which is converted too.
    const size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    const std::string_view in(lpMultiByteStr, length);
    const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    std::u16string converted;
    const bool valid = encoding == Encoding::kUtf8 ? platform::kernel::DecodeUtf8(in, strict, &converted)
                                                   : platform::kernel::DecodeCp932(in, strict, &converted);
    if (!valid && strict) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (encoding == Encoding::kCp932) ResolveShortNames(&converted, cchWideChar);
    return Deliver(converted, lpWideCharStr, cchWideChar);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, BOOL* lpUsedDefaultChar) {
    if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && lpMultiByteStr == nullptr) ||
        static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const Encoding encoding = EncodingOf(CodePage);
    if (encoding == Encoding::kInvalid) return Fail(ERROR_INVALID_PARAMETER);

    const size_t length = cchWideChar == -1 ? WideLength(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    const std::u16string_view in(lpWideCharStr, length);
    std::string converted;
    if (encoding == Encoding::kUtf8) {
        if ((dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) return Fail(ERROR_INVALID_FLAGS);
        // UTF-8 has no default character.
        if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) return Fail(ERROR_INVALID_PARAMETER);
        const bool strict = (dwFlags & WC_ERR_INVALID_CHARS) != 0;
        if (!platform::kernel::EncodeUtf8(in, strict, &converted) && strict) {
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
        }
        return Deliver(converted, lpMultiByteStr, cbMultiByte);
    }

    if ((dwFlags & ~static_cast<DWORD>(WC_NO_BEST_FIT_CHARS)) != 0) return Fail(ERROR_INVALID_FLAGS);
    // The caller's default is one character of the code page: a lead byte takes its trail.
    std::string_view default_char = "?";
    if (lpDefaultChar != nullptr) {
        const auto lead = static_cast<unsigned char>(lpDefaultChar[0]);
        const bool pair = platform::kernel::IsCp932LeadByte(lead) &&
                          platform::kernel::IsCp932TrailByte(static_cast<unsigned char>(lpDefaultChar[1]));
        default_char = std::string_view(lpDefaultChar, pair ? 2 : 1);
    }
    const bool best_fit = (dwFlags & WC_NO_BEST_FIT_CHARS) == 0;
    const bool all_mapped = platform::kernel::EncodeCp932(in, default_char, best_fit, &converted);
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = all_mapped ? FALSE : TRUE;
    return Deliver(converted, lpMultiByteStr, cbMultiByte);
}
