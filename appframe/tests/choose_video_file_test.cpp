// ChooseVideoFile: the dialog record as the platform receives it, every way it fails, and
// the conversion of the chosen name to UTF-16.
#include "appframe.h"
#include "scripted.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using scripted::Outcome;
using scripted::Script;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Only the address counts: it makes a distinct non-null handle, which the log then shows as OWNER.
const int kOwner = 0;
HWND Owner() { return reinterpret_cast<HWND>(const_cast<int*>(&kOwner)); }

// The path buffer as text: printable ASCII as itself, every other code unit as \uXXXX, up to
// the terminator; "untouched" when it still holds the sentinel everywhere.
std::string PathText(const WCHAR* path)
{
    // A single unit that differs from the sentinel clears this, so "untouched" means that the
    // whole buffer was left alone, not just its start.
    bool untouched = true;
    for (int i = 0; i < MAX_PATH; ++i) {
        untouched = untouched && path[i] == 0xAAAA;
    }
    if (untouched) {
        return "untouched";
    }
    std::string out;
    int i = 0;
    // The bound is tested before the read, so a buffer without a terminator is never read past its
    // end.
    for (; i < MAX_PATH && path[i] != 0; ++i) {
        // A backslash is printable and stays single, so a path reads as it is: C:\Videos\clip.avi.
        if (path[i] >= 0x20 && path[i] < 0x7F) {
            out += static_cast<char>(path[i]);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\u%04x", static_cast<unsigned>(path[i]));
            out += buf;
        }
    }
    // Reaching MAX_PATH means that no zero was found; the suffix makes such a result fail every
    // comparison with a plain path.
    return i == MAX_PATH ? out + "<no terminator>" : out;
}

// Runs ChooseVideoFile under a copy of the script and logs its result and the path buffer as one
// note, "true" or "false" followed by the text from PathText. The tests compare that note, so the
// buffer need not outlive the run.
Outcome Choose(const Script& script)
{
    Script named = script;
    named.Name(Owner(), "OWNER");
    return scripted::RunBody(named, [] {
        WCHAR path[MAX_PATH];
        // Filled with a non-zero sentinel so that a missing write or a missing terminator shows;
        // zeros would pass for an empty path.
        for (WCHAR& c : path) {
            c = 0xAAAA;
        }
        bool ok = ChooseVideoFile(Owner(), path);
        scripted::Note(std::string(ok ? "true " : "false ") + PathText(path));
        return 0;
    });
}

} // namespace

// The record up to lpTemplateName: 76 bytes on the 32-bit platform, 136 with 64-bit pointers.
const std::string kRecordSize = sizeof(void*) == 4 ? "76" : "136";

// Compares the complete call list in order. Flags 0x00001004 is OFN_FILEMUSTEXIST (0x1000) with
// OFN_HIDEREADONLY (0x4), and the \x00 in the conversion call is the terminator, which a length of
// -1 includes.
TEST(ChooseVideoFile, FillsEveryFieldOfTheDialogRecord)
{
    Outcome out = Choose(Script());
    ASSERT_TRUE(out.finished) << out.abnormal;
    std::string filter = scripted::Cp932("動画ファイル") + std::string(1, '\0') +
                         "*.avi;*.asf;*.wmv;*.mpg;*.mpeg;*.mov" + std::string(1, '\0') + "All Files" +
                         std::string(1, '\0') + "*.*" + std::string(2, '\0');
    // Guards the expected text itself: 12 bytes for the six Japanese characters, 36 for the
    // patterns, 9 for "All Files" and 3 for "*.*", plus three single NULs between the pieces and
    // two at the end, give 65.
    ASSERT_EQ(filter.size(), 65u);
    EXPECT_THAT(out.calls,
                ElementsAre("GetCurrentDirectoryA(260)",
                            "GetOpenFileNameA({lStructSize=" + kRecordSize +
                                ",hwndOwner=OWNER,hInstance=0,lpstrFilter=" + scripted::Quote(filter) +
                                ",lpstrCustomFilter=0,nMaxCustFilter=0,nFilterIndex=1,lpstrFile=zero[260],"
                                "nMaxFile=260,lpstrFileTitle=0,nMaxFileTitle=0,lpstrInitialDir=\"C:\\\\Videos\","
                                "lpstrTitle=" +
                                scripted::Quote(scripted::Cp932("動画ファイルを開く")) +
                                ",Flags=0x00001004,nFileOffset=0,nFileExtension=0,lpstrDefExt=\".avi\","
                                "lCustData=0,lpfnHook=0,lpTemplateName=0})",
                            R"(MultiByteToWideChar(0,0,"C:\\Videos\\clip.avi\x00",-1,260))",
                            R"(note: true C:\Videos\clip.avi)"));
    EXPECT_THAT(out.faults, IsEmpty());
}

TEST(ChooseVideoFile, ConvertsACodePage932NameToUtf16)
{
    Script script;
    // The wave dash at the end tells code page 932 from other Shift_JIS tables: here 0x8160 has to
    // become U+FF5E, not U+301C.
    script.chosen_file = scripted::Cp932("D:\\動画\\ソース～.mpg");
    Outcome out = Choose(script);
    // ソ (0x835C) carries a byte that is the ASCII backslash; ～ is 0x8160.
    EXPECT_THAT(out.Matching("note:"), ElementsAre(R"(note: true D:\\u52d5\u753b\\u30bd\u30fc\u30b9\uff5e.mpg)"));
}

TEST(ChooseVideoFile, TakesAPathOf259BytesWhole)
{
    Script script;
    // 3 + 252 + 4 = 259 bytes, which with the terminator exactly fill the 260-byte file buffer.
    script.chosen_file = "C:\\" + std::string(252, 'v') + ".avi";
    ASSERT_EQ(script.chosen_file.size(), 259u);
    Outcome out = Choose(script);
    EXPECT_THAT(out.Matching("note:"), ElementsAre("note: true " + script.chosen_file));
}

// One way to fail: `arrange` sets it up in the script, and `dialogShown` tells whether it strikes
// at the dialog or already before it.
struct ChooseFailure {
    const char* name;
    std::function<void(Script&)> arrange;
    bool dialogShown;
};

class ChooseVideoFileFails : public ::testing::TestWithParam<ChooseFailure> {};

// The caller's buffer must keep its sentinel on every failure, and no conversion may be attempted.
TEST_P(ChooseVideoFileFails, ReturnsFalseAndLeavesThePathBufferAlone)
{
    Script script;
    GetParam().arrange(script);
    Outcome out = Choose(script);
    ASSERT_TRUE(out.finished) << out.abnormal;
    EXPECT_THAT(out.Matching("note:"), ElementsAre("note: false untouched"));
    EXPECT_EQ(out.Count("GetOpenFileNameA"), GetParam().dialogShown ? 1 : 0);
    EXPECT_EQ(out.Count("MultiByteToWideChar"), 0);
}

// The first three cases fail before the dialog: a directory of 260 bytes needs 261 with its
// terminator, and a result above MAX_PATH means that the buffer was not filled. ResultTwo and
// ResultMinusOne pin the comparison with TRUE: a non-zero result other than 1 counts as failure.
// NameOf260Bytes is 3 + 257 bytes, one more than the file buffer can hold beside the terminator.
INSTANTIATE_TEST_SUITE_P(
    All, ChooseVideoFileFails,
    ::testing::Values(
        ChooseFailure{"NoCurrentDirectory", [](Script& s) { s.Fail("GetCurrentDirectoryA", 0); }, false},
        ChooseFailure{"DirectoryOf260Bytes", [](Script& s) { s.current_directory = std::string(260, 'd'); }, false},
        ChooseFailure{"DirectoryResultAbove260", [](Script& s) { s.Fail("GetCurrentDirectoryA", 261); }, false},
        ChooseFailure{"Cancelled", [](Script& s) { s.Fail("GetOpenFileNameA", FALSE); }, true},
        ChooseFailure{"ResultTwo", [](Script& s) { s.Fail("GetOpenFileNameA", 2); }, true},
        ChooseFailure{"ResultMinusOne", [](Script& s) { s.Fail("GetOpenFileNameA", -1); }, true},
        ChooseFailure{"NameOf260Bytes", [](Script& s) { s.chosen_file = "C:\\" + std::string(257, 'v'); }, true}),
    [](const ::testing::TestParamInfo<ChooseFailure>& info) { return std::string(info.param.name); });

TEST(ChooseVideoFile, OpensOnADirectoryOf259Bytes)
{
    Script script;
    // 3 + 256 = 259 bytes, the longest directory that fits with its terminator; one byte more is
    // the failing case DirectoryOf260Bytes.
    script.current_directory = "C:\\" + std::string(256, 'd');
    Outcome out = Choose(script);
    EXPECT_THAT(out.Matching("note:"), ElementsAre(R"(note: true C:\Videos\clip.avi)"));
    // The log doubles the path's one backslash when it quotes it, and the C++ literal doubles each
    // of those again.
    EXPECT_EQ(out.Count("lpstrInitialDir=\"C:\\\\" + std::string(256, 'd') + "\""), 1);
}
