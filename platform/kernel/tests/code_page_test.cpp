// MultiByteToWideChar and WideCharToMultiByte against known code page 932 and UTF-8 forms,
// and the length, buffer and parameter rules of the real functions.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "kernel.h"
#include "platform_api.h"

namespace {

// Asks for the size first, then converts into a buffer of exactly that size. A refused call
// returns 0 and so gives an empty string, which the caller's comparison then reports.
std::u16string ToWide(UINT code_page, DWORD flags, const std::string& bytes) {
    const int needed = MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(needed), u'\0');
    if (needed > 0) {
        // The second call must report the same count as the size query, or the two paths through
        // the function disagree.
        EXPECT_EQ(needed, MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()),
                                              out.data(), needed));
    }
    return out;
}

// The same two steps in the other direction. The default character and the flag pointer go to both
// calls, so they must stay null for CP_UTF8, which refuses the flag pointer.
std::string ToBytes(UINT code_page, DWORD flags, const std::u16string& wide, LPCCH default_char = nullptr,
                    BOOL* used_default = nullptr) {
    const int needed = WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           default_char, used_default);
    std::string out(static_cast<size_t>(needed), '\0');
    if (needed > 0) {
        EXPECT_EQ(needed, WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), out.data(),
                                              needed, default_char, used_default));
    }
    return out;
}

struct DecodeCase {
    const char* what;
    UINT code_page;
    std::string bytes;
    std::u16string wide;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's label in place of the
// struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

// Flags are 0, so malformed input has to come out as replacement characters instead of failing the
// call.
TEST_P(DecodeTable, GivesTheExpectedUnits) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(ToWide(c.code_page, 0, c.bytes), c.wide) << c.what;
}

// A hex escape swallows every hex digit after it, so literals are split where a letter such as A
// or a follows. Malformed code page 932 input gives U+30FB: 0x82 0x41 is consumed as one undefined
// pair, while 0x82 before a space loses only the lead byte. In UTF-8 a cut-off but so far valid
// sequence, E6 97, gives one U+FFFD, while the overlong C0 AF gives one for each byte.
INSTANTIATE_TEST_SUITE_P(
    CodePages, DecodeTable,
    ::testing::Values(DecodeCase{"ascii", CP_ACP, "Hello, 123", u"Hello, 123"},
                      DecodeCase{"0x5C stays a backslash", CP_ACP, "C:\\dir", u"C:\\dir"},
                      DecodeCase{"0x7E stays a tilde", CP_ACP, "~", u"~"},
                      DecodeCase{"wave dash row", CP_ACP, "\x81\x60", u"\uFF5E"},
                      DecodeCase{"kanji", CP_ACP, "\x93\xfa\x96\x7b", u"\u65E5\u672C"},
                      DecodeCase{"trail byte 0x5C is not a separator", CP_ACP, "\x83\x5c\\", u"\u30BD\\"},
                      DecodeCase{"half-width katakana", CP_ACP, "\xb1\xdd", u"\uFF71\uFF9D"},
                      DecodeCase{"NEC row 13", CP_ACP, "\x87\x40\x87\x90", u"\u2460\u2252"},
                      DecodeCase{"NEC-selected IBM extension", CP_ACP, "\xed\x40", u"\u7E8A"},
                      DecodeCase{"IBM extension", CP_ACP, "\xfa\x40\xfa\x5c", u"\u2170\u7E8A"},
                      DecodeCase{"OEM code page is the same", CP_OEMCP, "\x81\x60", u"\uFF5E"},
                      DecodeCase{"truncated lead byte", CP_ACP, std::string("a\x82", 2), u"a\u30FB"},
                      DecodeCase{"lead byte before a non-trail keeps the next byte", CP_ACP, "\x82 A", u"\u30FB A"},
                      DecodeCase{"undefined pair is one character", CP_ACP,
                                 "\x82\x41"
                                 "A",
                                 u"\u30FB"
                                 "A"},
                      DecodeCase{"undefined single byte", CP_ACP, "\x80", u"\u30FB"},
                      DecodeCase{"embedded terminator", CP_ACP, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                      DecodeCase{"utf-8 two and three bytes", CP_UTF8, "\xc3\xa9\xe6\x97\xa5", u"\u00E9\u65E5"},
                      DecodeCase{"utf-8 outside the basic plane", CP_UTF8, "\xf0\x9f\x98\x80", u"\U0001F600"},
                      DecodeCase{"utf-8 overlong", CP_UTF8, "\xc0\xaf", u"\uFFFD\uFFFD"},
                      DecodeCase{"utf-8 encoded surrogate", CP_UTF8, "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      DecodeCase{"utf-8 truncated sequence", CP_UTF8,
                                 "\xe6\x97"
                                 "a",
                                 u"\uFFFD"
                                 "a"},
                      DecodeCase{"utf-8 past U+10FFFF", CP_UTF8, "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}));

TEST(MultiByteToWideChar, MinusOneLengthIncludesTheTerminator) {
    WCHAR out[8];
    // The filler shows where writing stopped: the fourth unit must survive the call with length
    // -1, and the third the call with length 2, which adds no terminator.
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "ab", -1, nullptr, 0));
    EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "ab", -1, out, 8));
    EXPECT_EQ(std::u16string(out, 4), std::u16string(u"ab\0#", 4));

    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(2, MultiByteToWideChar(CP_ACP, 0, "ab", 2, out, 8));
    EXPECT_EQ(std::u16string(out, 3), u"ab#");
}

TEST(MultiByteToWideChar, ExactFitSucceedsOneShortFails) {
    const char* text = "\x93\xae\x89\xe6.avi";  // 6 characters and the terminator
    WCHAR out[7];
    EXPECT_EQ(7, MultiByteToWideChar(CP_ACP, 0, text, -1, out, 7));
    EXPECT_EQ(std::u16string(out, 7), std::u16string(u"\u52D5\u753B.avi\0", 7));

    // Clearing the last error first proves that the code read below comes from this call. Six
    // units would hold the characters but not the terminator, and that is already a failure.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, text, -1, out, 6));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

TEST(MultiByteToWideChar, InvalidCharactersFailOnlyWhenAskedTo) {
    // Three ways to be invalid: a lead byte at the end of the input, an undefined single byte, and
    // a lead byte followed by 0x20, which is no trail byte.
    const std::string cases[] = {std::string("a\x82", 2), "\x80", "\x81\x20"};
    for (const std::string& bytes : cases) {
        WCHAR out[8];
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(
            0, MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out, 8));
        EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
        // The same bytes convert once the flag is gone, so the failure above is due to the flag
        // alone.
        EXPECT_GT(MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out, 8), 0);
    }
    SetLastError(ERROR_SUCCESS);
    // A size query checks the input too: it fails although there is no buffer to write to.
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xff", 1, nullptr, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
    // The valid pair 0x81 0x60 is one character, two with the terminator. Code page 932 accepts
    // MB_PRECOMPOSED, which UTF-8 refuses in the table below.
    EXPECT_EQ(2, MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED | MB_ERR_INVALID_CHARS, "\x81\x60", -1, nullptr, 0));
}

// One refused call. The two bool fields choose between a null pointer and a usable buffer, and
// each row gets a single argument wrong so that its error has one possible cause.
struct BadCall {
    const char* what;
    UINT code_page;
    DWORD flags;
    bool null_input;
    int in_length;
    bool null_output;
    int out_length;
    DWORD error;
};

TEST(MultiByteToWideChar, RefusesBadParameters) {
    const BadCall calls[] = {
        {"null input", CP_ACP, 0, true, -1, false, 8, ERROR_INVALID_PARAMETER},
        {"zero input length", CP_ACP, 0, false, 0, false, 8, ERROR_INVALID_PARAMETER},
        {"input length below -1", CP_ACP, 0, false, -2, false, 8, ERROR_INVALID_PARAMETER},
        {"negative output size", CP_ACP, 0, false, -1, false, -1, ERROR_INVALID_PARAMETER},
        {"null output with a size", CP_ACP, 0, false, -1, true, 8, ERROR_INVALID_PARAMETER},
        {"unknown code page", 12345, 0, false, -1, false, 8, ERROR_INVALID_PARAMETER},
        {"unknown flag", CP_ACP, 0x100, false, -1, false, 8, ERROR_INVALID_FLAGS},
        {"precomposed on utf-8", CP_UTF8, MB_PRECOMPOSED, false, -1, false, 8, ERROR_INVALID_FLAGS},
    };
    for (const BadCall& c : calls) {
        WCHAR out[8];
        // Reset for each row: neighbouring rows expect the same error, so a value left by the
        // previous one would hide a missing SetLastError.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(0, MultiByteToWideChar(c.code_page, c.flags, c.null_input ? nullptr : "abc", c.in_length,
                                         c.null_output ? nullptr : out, c.out_length))
            << c.what;
        EXPECT_EQ(c.error, GetLastError()) << c.what;
    }
}

// An input with its expected bytes and the expected value of the flag that tells whether a default
// character was used.
struct EncodeCase {
    const char* what;
    DWORD flags;
    std::u16string wide;
    std::string bytes;
    BOOL used_default;
};

TEST(WideCharToMultiByte, CodePage932Forms) {
    const EncodeCase cases[] = {
        {"ascii and backslash", 0, u"a\\b~", "a\\b~", FALSE},
        {"fullwidth tilde", 0, u"\uFF5E", "\x81\x60", FALSE},
        {"kanji and katakana", 0, u"\u52D5\u753B\uFF71", "\x93\xae\x89\xe6\xb1", FALSE},
        {"IBM form preferred for duplicates", 0, u"\u2170\u7E8A", "\xfa\x40\xfa\x5c", FALSE},
        {"JIS form preferred over NEC row 13", 0, u"\u2252", "\x81\xe0", FALSE},
        {"yen sign by best fit", 0, u"\u00A5", "\\", FALSE},
        {"no best fit when refused", WC_NO_BEST_FIT_CHARS, u"\u00A5", "?", TRUE},
        {"hangul has no form", 0, u"a\uD55C", "a?", TRUE},
        {"surrogate pair: one default per unit", 0, u"\U0001F600", "??", TRUE},
    };
    for (const EncodeCase& c : cases) {
        // Starts as neither TRUE nor FALSE, so the rows that expect FALSE pass only if the
        // function really writes the flag.
        BOOL used = 7;
        EXPECT_EQ(ToBytes(CP_ACP, c.flags, c.wide, nullptr, &used), c.bytes) << c.what;
        EXPECT_EQ(c.used_default, used) << c.what;
    }
    BOOL used = FALSE;
    EXPECT_EQ(ToBytes(CP_ACP, 0, u"x\uD55C", "*", &used), "x*");
    EXPECT_TRUE(used);
    // The default character may itself be a double-byte one, and both of its bytes are written.
    EXPECT_EQ(ToBytes(CP_ACP, 0, u"\uD55C", "\x81\x45", &used), "\x81\x45");
}

TEST(WideCharToMultiByte, Utf8Forms) {
    EXPECT_EQ(ToBytes(CP_UTF8, 0, u"\u00E9\u65E5\U0001F600"), "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80");
    // A lone surrogate becomes U+FFFD, the bytes EF BF BD. It is written with a hex escape because
    // a universal character name may not denote a surrogate, and the split keeps the b out of that
    // escape.
    EXPECT_EQ(ToBytes(CP_UTF8, 0,
                      u"a\xD800"
                      "b"),
              "a\xef\xbf\xbd"
              "b");

    const std::u16string lone = u"a\xDC00";
    SetLastError(ERROR_SUCCESS);
    // With the strict flag the lone surrogate is an error instead, even when only the size is
    // asked for.
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(), 2, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());

    BOOL used = FALSE;
    char out[8];
    SetLastError(ERROR_SUCCESS);
    // UTF-8 takes no flag pointer: passing one is a parameter error, whereas the unsuitable flag
    // in the next call is a flags error.
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"a", -1, out, 8, nullptr, &used));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", -1, out, 8, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FLAGS), GetLastError());
}

TEST(WideCharToMultiByte, LengthsAndBuffers) {
    char out[8];
    std::fill(std::begin(out), std::end(out), '#');
    // Two double-byte characters and the terminator: five bytes.
    EXPECT_EQ(5, WideCharToMultiByte(CP_ACP, 0, u"\u52D5\u753B", -1, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(5, WideCharToMultiByte(CP_ACP, 0, u"\u52D5\u753B", -1, out, 5, nullptr, nullptr));
    EXPECT_EQ(std::string(out, 6), std::string("\x93\xae\x89\xe6\0#", 6));
    // With an explicit length of 2 no terminator is counted, so the result is four bytes, not
    // five.
    EXPECT_EQ(4, WideCharToMultiByte(CP_ACP, 0, u"\u52D5\u753B", 2, out, 8, nullptr, nullptr));

    SetLastError(ERROR_SUCCESS);
    // Four bytes would hold both characters, but the terminator counted by -1 needs a fifth.
    EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, 0, u"\u52D5\u753B", -1, out, 4, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

    // As in the decoding table, each row breaks one rule, and all of them share one error code.
    const struct {
        const char* what;
        LPCWCH in;
        int in_length;
        LPSTR out_buffer;
        int out_length;
        UINT code_page;
    } bad[] = {
        {"null input", nullptr, -1, out, 8, CP_ACP},
        {"zero input length", u"a", 0, out, 8, CP_ACP},
        {"input length below -1", u"a", -5, out, 8, CP_ACP},
        {"negative output size", u"a", -1, out, -1, CP_ACP},
        {"null output with a size", u"a", -1, nullptr, 8, CP_ACP},
        {"unknown code page", u"a", -1, out, 8, 12345},
    };
    for (const auto& c : bad) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(0,
                  WideCharToMultiByte(c.code_page, 0, c.in, c.in_length, c.out_buffer, c.out_length, nullptr, nullptr))
            << c.what;
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << c.what;
    }
}

TEST(CodePages, AnsiCodePageIs932) { EXPECT_EQ(932u, GetACP()); }

TEST(TextHelpers, ConvertBetweenTheThreeForms) {
    std::string utf8;
    // The backslash after two double-byte characters must stay a separate character, and 0x81 0x60
    // must give the fullwidth tilde, EF BD 9E in UTF-8.
    ASSERT_TRUE(platform::kernel::Cp932ToUtf8("\x93\xae\x89\xe6\\\x81\x60", &utf8));
    EXPECT_EQ(utf8, "\xe5\x8b\x95\xe7\x94\xbb\\\xef\xbd\x9e");
    // Unlike MultiByteToWideChar without flags, this helper refuses a lone lead byte instead of
    // replacing it.
    EXPECT_FALSE(platform::kernel::Cp932ToUtf8(std::string("\x93", 1), &utf8));

    std::string cp932;
    ASSERT_TRUE(platform::kernel::Utf8ToCp932("\xe5\x8b\x95\xe7\x94\xbb/x", &cp932));
    EXPECT_EQ(cp932, "\x93\xae\x89\xe6/x");
    // Hangul has no form, and the yen sign only a best fit that reads back as a backslash.
    EXPECT_FALSE(platform::kernel::Utf8ToCp932("\xed\x95\x9c", &cp932));
    EXPECT_FALSE(platform::kernel::Utf8ToCp932("\xc2\xa5", &cp932));
    EXPECT_FALSE(platform::kernel::Utf8ToCp932("\xff", &cp932));
    // The replacing form keeps every character it can and tells that it replaced some.
    EXPECT_TRUE(platform::kernel::Utf8ToCp932Replacing("\xe5\x8b\x95/x", &cp932));
    EXPECT_EQ(cp932, "\x93\xae/x");
    // The accented letter, the yen sign and the invalid byte each become one question mark, so the
    // best fit for the yen sign is not used here either.
    EXPECT_FALSE(platform::kernel::Utf8ToCp932Replacing("\xe5\x8b\x95\xc3\xa9\xc2\xa5\xff", &cp932));
    EXPECT_EQ(cp932, "\x93\xae???");

    // These two helpers return the text itself and have no failure result: a lone surrogate or a
    // stray byte turns into U+FFFD.
    EXPECT_EQ(platform::kernel::Utf16ToUtf8(u"\u65E5\U0001F600\xD800"), "\xe6\x97\xa5\xf0\x9f\x98\x80\xef\xbf\xbd");
    EXPECT_EQ(platform::kernel::Utf8ToUtf16("\xe6\x97\xa5\xf0\x9f\x98\x80\xc0"), u"\u65E5\U0001F600\uFFFD");
}

TEST(LastError, BelongsToTheThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    // Starts nonzero, so the check for ERROR_SUCCESS passes only if the new thread really read a
    // fresh value of its own.
    DWORD seen_by_other = 1;
    std::thread other([&] {
        seen_by_other = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    });
    // Joining first makes it valid to read the variable the thread wrote, and ensures its
    // ERROR_ACCESS_DENIED was set before this thread's own value is checked.
    other.join();
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), seen_by_other);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

}  // namespace

namespace {

// Every double-byte character of the code page converts to UTF-16 and back to a code
// that reads as the same character; only the duplicated rows (NEC row 13, NEC-selected
// and IBM extensions) give another code than they came from.
TEST(CodePages, DoubleByteCharactersRoundTrip) {
    // Counts the pairs that decode. Undefined pairs are skipped, so without this count a converter
    // that refused everything would pass.
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // Lead bytes are 0x81 to 0x9F and 0xE0 to 0xFC; the values between them are not lead
        // bytes.
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            WCHAR unit = 0;
            // The strict flag makes an undefined pair fail instead of decoding to U+30FB, which
            // would be counted as a mapped character.
            if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pair, 2, &unit, 1) != 1) continue;
            ++mapped;
            char back[2] = {};
            // Starts TRUE so that the function has to clear it.
            BOOL used = TRUE;
            ASSERT_EQ(2, WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &unit, 1, back, 2, nullptr, &used))
                << std::hex << lead << trail;
            EXPECT_FALSE(used);
            WCHAR again = 0;
            EXPECT_EQ(1, MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, back, 2, &again, 1));
            EXPECT_EQ(unit, again) << std::hex << lead << trail;
            // A changed code is allowed only for these lead bytes. For example, 0xED 0x40 decodes
            // to U+7E8A, which encodes as 0xFA 0x5C, and 0x87 0x90 decodes to U+2252, which
            // encodes as 0x81 0xE0.
            if (back[0] != pair[0] || back[1] != pair[1]) {
                EXPECT_TRUE(lead == 0x87 || lead == 0xED || lead == 0xEE || lead == 0xFA) << std::hex << lead << trail;
            }
        }
    }
    // JIS X 0208, NEC row 13 and the two IBM extension sets: thousands, not a handful.
    EXPECT_GT(mapped, 7000);
}

}  // namespace
