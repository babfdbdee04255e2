// The dialog's rules that need no desktop: the filter list, what a confirmed name becomes,
// the record's checks, and the message box's fallback when there is no display.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chosen_path.h"
#include "dialog_child.h"
#include "file_filters.h"
#include "initial_folder.h"
#include "kernel.h"
#include "platform_api.h"
#include "temp_folder.h"
#include "user_language.h"
#include "video_dialog_record.h"
#include "win32_dialog.h"
#include "win32_user.h"

namespace dialog_tests {
namespace {

using platform::dialog::ConfirmChosenName;
using platform::dialog::FileFilter;
using platform::dialog::FileSystemPath;
using platform::dialog::FilterAccepts;
using platform::dialog::InitialFolder;
using platform::dialog::Language;
using platform::dialog::LanguageFor;
using platform::dialog::ParseFilterList;
using platform::dialog::Refusal;
using platform::dialog::SelectedFilter;
using platform::dialog::StoreChosenPath;

// The list is in code page 932 and the parsed descriptions come out in UTF-8. A pattern piece is
// split at its semicolons, so the first pair gives six patterns in their listed order.
TEST(FilterList, ReadsThePairsOfTheVideoDialog) {
    const std::vector<FileFilter> filters = ParseFilterList(kFilterCp932);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].description, "動画ファイル");
    EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.avi", "*.asf", "*.wmv", "*.mpg", "*.mpeg", "*.mov"}));
    EXPECT_EQ(filters[1].description, "All Files");
    EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.*"}));
}

TEST(FilterList, OddListsGiveWhatIsComplete) {
    EXPECT_TRUE(ParseFilterList(nullptr).empty());
    EXPECT_TRUE(ParseFilterList("\0").empty());
    // A description whose pattern piece is missing ends the list there.
    const std::vector<FileFilter> dangling = ParseFilterList("Text\0*.TXT; *.md ;\0Lost\0\0");
    // The pattern piece is tidied as it is split: "*.TXT; *.md ;" loses its blanks and the empty
    // part after the last semicolon, and comes out in lower case. "Lost" has no patterns and gives
    // no filter.
    ASSERT_EQ(dangling.size(), 1u);
    EXPECT_EQ(dangling[0].patterns, (std::vector<std::string>{"*.txt", "*.md"}));
}

TEST(FilterList, MatchesWithoutRegardToCase) {
    const std::vector<FileFilter> filters = ParseFilterList(kFilterCp932);
    ASSERT_EQ(filters.size(), 2u);
    struct Case {
        std::size_t filter;
        const char* name;
        bool accepted;
    };
    // A pattern has to cover the whole name: "*.avi" refuses "clip.avi.txt", and refuses "avi" for
    // want of the point. "*.*" is the exception, taking "README" though it has no point, as
    // Windows does.
    const Case cases[] = {
        {0, "clip.avi", true},  {0, "CLIP.AVI", true},      {0, "Clip.MpEg", true}, {0, "動画.MOV", true},
        {0, "clip.txt", false}, {0, "clip.avi.txt", false}, {0, "avi", false},      {0, "clip.mpeg2", false},
        {1, "notes.txt", true}, {1, "README", true},        {1, ".hidden", true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(FilterAccepts(filters[test.filter], test.name), test.accepted) << test.filter << " " << test.name;
    }
}

// The record's filter index counts from one and the result from zero. With two filters, 2 gives 1,
// while 0 and 3 lie outside the list and fall back to 0.
TEST(FilterList, IndexOneSelectsTheFirstAndStrayIndicesToo) {
    EXPECT_EQ(SelectedFilter(2, 1), 0u);
    EXPECT_EQ(SelectedFilter(2, 2), 1u);
    EXPECT_EQ(SelectedFilter(2, 0), 0u);
    EXPECT_EQ(SelectedFilter(2, 3), 0u);
}

// One name confirmed in a fresh folder. The files are made first, chosen is what the user gave,
// and taken is the path expected back, both relative to that folder. The path is compared for
// refused names too.
struct ConfirmCase {
    const char* what;
    std::vector<std::string> files;
    std::string chosen;
    DWORD flags;
    const char* default_extension;
    Refusal refusal;
    std::string taken;
};

// The default extension is added only when the name has none and does not exist as it stands:
// "clip" with ".avi" or "avi" becomes "clip.avi", while an existing "README" stays. The checks
// then look at the completed name, so a missing "gone" is refused as "gone.avi", and with neither
// must-exist flag "new" passes as "new.avi".
TEST(ChosenName, DefaultExtensionAndTheChecksThatKeepTheDialogOpen) {
    const DWORD must_exist = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    const std::vector<ConfirmCase> cases = {
        {"extension appended", {"clip.avi"}, "clip", must_exist, ".avi", Refusal::kNone, "clip.avi"},
        {"extension without its point", {"clip.avi"}, "clip", must_exist, "avi", Refusal::kNone, "clip.avi"},
        {"name that has an extension", {"clip.mov"}, "clip.mov", must_exist, ".avi", Refusal::kNone, "clip.mov"},
        {"bare name that exists", {"README"}, "README", must_exist, ".avi", Refusal::kNone, "README"},
        {"point at the start is no extension",
         {".hidden.avi"},
         ".hidden",
         must_exist,
         ".avi",
         Refusal::kNone,
         ".hidden.avi"},
        {"no default extension", {"clip"}, "clip", must_exist, nullptr, Refusal::kNone, "clip"},
        {"missing file", {}, "gone.avi", must_exist, ".avi", Refusal::kNoSuchFile, "gone.avi"},
        {"missing bare name", {}, "gone", must_exist, ".avi", Refusal::kNoSuchFile, "gone.avi"},
        {"a folder is no file", {"sub/clip.avi"}, "sub", must_exist, nullptr, Refusal::kNoSuchFile, "sub"},
        {"missing folder", {}, "none/gone.avi", must_exist, ".avi", Refusal::kNoSuchFolder, "none/gone.avi"},
        {"missing folder, path must exist",
         {},
         "none/new",
         OFN_PATHMUSTEXIST,
         ".avi",
         Refusal::kNoSuchFolder,
         "none/new.avi"},
        {"new name allowed", {}, "new", OFN_HIDEREADONLY, ".avi", Refusal::kNone, "new.avi"},
    };
    for (const ConfirmCase& test : cases) {
        SCOPED_TRACE(test.what);
        TempFolder folder;
        for (const std::string& file : test.files) folder.AddFile(file);
        OPENFILENAMEA record = {};
        record.Flags = test.flags;
        record.lpstrDefExt = test.default_extension;
        const auto confirmation = ConfirmChosenName(folder.Path() + "/" + test.chosen, record);
        EXPECT_EQ(confirmation.refusal, test.refusal);
        EXPECT_EQ(confirmation.path_utf8, folder.Path() + "/" + test.taken);
        if (test.refusal == Refusal::kNone) {
            EXPECT_EQ(confirmation.path_cp932, confirmation.path_utf8);
        }
    }
}

TEST(ChosenName, JapaneseNamesBecomeCodePageBytes) {
    TempFolder folder;
    folder.AddFile("動画テスト.avi");
    OPENFILENAMEA record = {};
    record.Flags = OFN_FILEMUSTEXIST;
    const auto confirmation = ConfirmChosenName(folder.Path() + "/動画テスト.avi", record);
    ASSERT_EQ(confirmation.refusal, Refusal::kNone);
    EXPECT_EQ(confirmation.path_cp932, folder.Path() + "/\x93\xae\x89\xe6\x83\x65\x83\x58\x83\x67.avi");
}

// An empty taken_cp932 leaves the exact alias open; the case then rests on the alias being ASCII,
// fitting the buffer and leading back to the file.
struct AliasCase {
    const char* what;
    std::vector<std::string> files;  // made beforehand, the chosen one first
    std::string chosen;
    std::string taken_cp932;  // after the folder, as the caller's buffer gets it
};

// A name code page 932 cannot spell, the file's or a folder's, is taken as a short alias that
// the caller's path calls read back as the very file, and a decoy named like an alias is left
// to be itself.
TEST(ChosenName, NamesOutsideTheCodePageAreTakenAsShortAliasesOfTheFile) {
    // 80 hangul syllables, 240 bytes of a name's 255: two such folders are 480 bytes of UTF-8
    // but 160 UTF-16 units, so the file names itself again in the caller's wide buffer.
    std::string syllables;
    for (int i = 0; i < 80; ++i) syllables += "한";
    // How the expected aliases come about: letters the code page cannot spell are dropped along
    // with blanks, the rest is put in upper case, cut to six characters and given a number.
    // "Müller Straße.avi" becomes "MLLERS~1.AVI", or "MLLERS~2.AVI" when a real file already has
    // the first name. A part that needs no alias, such as "x.avi" under "café", keeps its
    // spelling.
    const std::vector<AliasCase> cases = {
        {"an accented folder", {"café/x.avi"}, "café/x.avi", "CAF~1/x.avi"},
        {"a European name", {"Müller Straße.avi"}, "Müller Straße.avi", "MLLERS~1.AVI"},
        {"a bare name gets its extension", {"Müller Straße.avi"}, "Müller Straße", "MLLERS~1.AVI"},
        {"a decoy named like the alias", {"Müller Straße.avi", "MLLERS~1.AVI"}, "Müller Straße.avi", "MLLERS~2.AVI"},
        {"the decoy itself", {"MLLERS~1.AVI", "Müller Straße.avi"}, "MLLERS~1.AVI", "MLLERS~1.AVI"},
        {"hangul", {"한국어.avi"}, "한국어.avi", ""},
        {"an emoji", {"🎬.avi"}, "🎬.avi", ""},
        {"folders whose long form fills no buffer",
         {syllables + "/" + syllables + "/clip.avi"},
         syllables + "/" + syllables + "/clip.avi",
         ""},
    };
    for (const AliasCase& test : cases) {
        SCOPED_TRACE(test.what);
        TempFolder folder;
        std::vector<std::string> paths;
        for (const std::string& file : test.files) paths.push_back(folder.AddFile(file));
        OPENFILENAMEA record = {};
        record.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        record.lpstrDefExt = ".avi";
        // The others chosen before, so that their aliases are given when the one looked at is.
        for (std::size_t i = 1; i < paths.size(); ++i) ConfirmChosenName(paths[i], record);
        const auto confirmation = ConfirmChosenName(folder.Path() + "/" + test.chosen, record);
        ASSERT_EQ(confirmation.refusal, Refusal::kNone);
        EXPECT_EQ(confirmation.path_utf8, paths.front());
        const std::string& cp932 = confirmation.path_cp932;
        if (!test.taken_cp932.empty()) {
            EXPECT_EQ(cp932, folder.Path() + "/" + test.taken_cp932);
        }
        for (char c : cp932) EXPECT_TRUE(c > 0 && c < 0x7F) << "not an ASCII alias: " << cp932;

        char name[MAX_PATH];
        OPENFILENAMEA caller = {};
        caller.lpstrFile = name;
        caller.nMaxFile = sizeof name;
        ASSERT_EQ(StoreChosenPath(cp932, &caller), 0u) << "the short form does not fit: " << cp932;
        // The path the caller hands to a wide call, and back to the dialog, names the file.
        WCHAR wide[MAX_PATH];
        ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH), 0);
        const std::string through = platform::kernel::Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide));
        // The limit is in UTF-16 units and includes the terminator. For the two long folders the
        // part after the temporary folder is 1 + 80 + 1 + 80 + 1 + 8 = 171 units, so the long form
        // fits as long as the temporary folder's path has at most 88.
        if (platform::kernel::Utf8ToUtf16(paths.front()).size() + 1 <= MAX_PATH) {
            EXPECT_EQ(through, paths.front());
        } else {
            EXPECT_EQ(through, cp932) << "the long form cannot fit: the aliases stay";
        }
        EXPECT_EQ(FileSystemPath(name), paths.front());
    }
}

TEST(ChosenName, TheCurrentFolderAsGetCurrentDirectoryGivesItOpensTheDialogThere) {
    TempFolder folder;
    folder.AddFile("caf\xc3\xa9/here.avi");
    // A real folder with the alias that "café" would otherwise get, so the alias given must be
    // "CAF~2" and "CAF~1" must still mean this folder.
    folder.AddFile("CAF~1/decoy.avi");
    char* before = getcwd(nullptr, 0);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(chdir((folder.Path() + "/caf\xc3\xa9").c_str()), 0);
    char directory[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, directory);
    // The current folder belongs to the whole process, so it is put back before the checks on the
    // result; a failing ASSERT there would otherwise leave later tests in this folder. EXPECT,
    // unlike ASSERT, lets the free below run.
    EXPECT_EQ(chdir(before), 0);
    std::free(before);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::string(directory), folder.Path() + "/CAF~2");
    EXPECT_EQ(InitialFolder(directory), folder.Path() + "/caf\xc3\xa9");
    EXPECT_EQ(InitialFolder((folder.Path() + "/CAF~1").c_str()), folder.Path() + "/CAF~1");
}

struct StoreCase {
    std::string path;
    DWORD buffer_size;
    DWORD error;
    WORD file_offset;
    WORD file_extension;
};

// Offsets count bytes from the start of the path, not characters. In "/tmp/clip.avi" the name
// starts at 5 and the extension at 10; its 13 bytes and the terminator need a buffer of 14, so 13
// is too small. Two two-byte characters after "/d/" put the extension at 3 + 4 + 1 = 8.
TEST(StoredPath, OffsetsAndTheBufferLimit) {
    const std::string japanese = "/d/\x93\xae\x89\xe6.avi";  // 2 two-byte characters
    const std::vector<StoreCase> cases = {
        {"/tmp/clip.avi", 260, 0, 5, 10},
        {"/tmp/clip", 260, 0, 5, 9},      // no extension: the terminator's offset
        {"/tmp/clip.", 260, 0, 5, 0},     // a trailing point: zero
        {"/tmp/.hidden", 260, 0, 5, 12},  // a leading point starts no extension
        {"/a.b/clip", 260, 0, 5, 9},      // a point in a folder is no extension
        {japanese, 260, 0, 3, 8},
        {"/tmp/clip.avi", 14, 0, 5, 10},  // exactly with its terminator
        {"/tmp/clip.avi", 13, FNERR_BUFFERTOOSMALL, 0, 0},
        {"/tmp/clip.avi", 2, FNERR_BUFFERTOOSMALL, 0, 0},
    };
    for (const StoreCase& test : cases) {
        SCOPED_TRACE(test.path + " in " + std::to_string(test.buffer_size));
        // Eight more bytes than the record admits to, filled with a mark that a write past the end
        // would change.
        std::vector<char> buffer(test.buffer_size + 8, '#');
        OPENFILENAMEA record = {};
        record.lpstrFile = buffer.data();
        record.nMaxFile = test.buffer_size;
        ASSERT_EQ(StoreChosenPath(test.path, &record), test.error);
        if (test.error == 0) {
            EXPECT_STREQ(buffer.data(), test.path.c_str());
            EXPECT_EQ(record.nFileOffset, test.file_offset);
            EXPECT_EQ(record.nFileExtension, test.file_extension);
        } else {
            WORD needed = 0;
            // When the path does not fit, the buffer's first two bytes hold the size needed,
            // terminator included: 14 for "/tmp/clip.avi". They are copied out because a char
            // buffer need not be aligned for a WORD.
            std::memcpy(&needed, buffer.data(), sizeof needed);
            EXPECT_EQ(needed, test.path.size() + 1);
        }
        // Nothing past the caller's buffer is touched.
        EXPECT_EQ(std::string(buffer.end() - 8, buffer.end()), std::string(8, '#'));
    }
}

TEST(StoredPath, BufferTooSmallForEvenTheSizeIsLeftAlone) {
    char buffer[2] = {'#', '#'};
    OPENFILENAMEA record = {};
    record.lpstrFile = buffer;
    // One byte less than the array has. Storing the needed size of 14 as a WORD would take both
    // bytes and change buffer[1] from its mark.
    record.nMaxFile = 1;
    EXPECT_EQ(StoreChosenPath("/tmp/clip.avi", &record), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    EXPECT_EQ(buffer[1], '#');
}

TEST(StoredPath, FileTitleWhenAsked) {
    char name[MAX_PATH];
    char title[16] = "unchanged";
    OPENFILENAMEA record = {};
    record.lpstrFile = name;
    record.nMaxFile = sizeof name;
    record.lpstrFileTitle = title;
    record.nMaxFileTitle = sizeof title;
    ASSERT_EQ(StoreChosenPath("/tmp/clip.avi", &record), 0u);
    EXPECT_STREQ(title, "clip.avi");
}

// Runs `body` in a child without any display; returns what it wrote to standard error.
struct NoDisplayOutcome {
    // Start values that no test here expects, so a child that ends before reporting does not pass
    // for a result.
    int returned = -1;
    DWORD error = 0xDEADu;
    char name_start = '#';
};

std::string WithoutDisplay(const std::function<void(NoDisplayOutcome*)>& body, NoDisplayOutcome* outcome) {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    DialogChild<NoDisplayOutcome> child([&](NoDisplayOutcome* shared) {
        // Done in the child only, so the tests that follow in this process keep their display.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        dup2(pipe_ends[1], STDERR_FILENO);
        close(pipe_ends[0]);
        body(shared);
    });
    // The parent must give up its own write end: read() reports the end only once every copy is
    // closed, and the loop below would otherwise never finish.
    close(pipe_ends[1]);
    std::string written;
    char chunk[256];
    ssize_t got;
    while ((got = read(pipe_ends[0], chunk, sizeof chunk)) > 0) written.append(chunk, static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    // Reading comes first and waiting second: a child that filled the pipe would block if nobody
    // emptied it. The wait also makes sure that the record is complete before it is copied.
    EXPECT_TRUE(child.Wait());
    *outcome = *child.Reported();
    return written;
}

struct LanguageCase {
    const char* messages_locale;  // null when setlocale gave none
    const char* language_list;    // LANGUAGE, null when unset
    Language expected;
};

// The platform's own words go with the catalogues' choice, so with GTK's.
TEST(UserLanguage, FollowsTheMessagesLocaleAndTheLanguageList) {
    // The first entry of LANGUAGE beats the locale: "ja:en" gives Japanese under en_US, "en_GB:ja"
    // English under ja_JP. It has no say under "C" or without a locale, and an empty one counts as
    // unset. The language is compared as a whole, so "jam_JM" is not Japanese.
    const std::vector<LanguageCase> cases = {
        {"ja_JP.UTF-8", nullptr, Language::kJapanese},
        {"ja_JP.eucJP", "", Language::kJapanese},
        {"ja", nullptr, Language::kJapanese},
        {"C.UTF-8", nullptr, Language::kEnglish},
        {"en_US.UTF-8", "ja:en", Language::kJapanese},
        {"ja_JP.UTF-8", "en_GB:ja", Language::kEnglish},
        {"C", "ja", Language::kEnglish},
        {"POSIX", nullptr, Language::kEnglish},
        {nullptr, "ja", Language::kEnglish},
        {"jam_JM", nullptr, Language::kEnglish},
    };
    for (const LanguageCase& test : cases) {
        SCOPED_TRACE(std::string(test.messages_locale ? test.messages_locale : "(none)") + " / " +
                     (test.language_list ? test.language_list : "(unset)"));
        EXPECT_EQ(LanguageFor(test.messages_locale, test.language_list), test.expected);
    }
}

TEST(NoDisplay, MessageBoxWritesCaptionAndTextInUtf8) {
    NoDisplayOutcome outcome;
    // "アプリの初期化に失敗" with the caption "Error"
    const std::string written = WithoutDisplay(
        [](NoDisplayOutcome* shared) {
            shared->returned =
                MessageBoxA(nullptr, "\x83\x41\x83\x76\x83\x8a\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94\x73",
                            "Error", MB_OK);
        },
        &outcome);
    // No box can be shown, yet the caller gets IDOK as if the button had been pressed.
    EXPECT_EQ(outcome.returned, IDOK);
    EXPECT_NE(written.find("Error"), std::string::npos) << written;
    EXPECT_NE(written.find("アプリの初期化に失敗"), std::string::npos) << written;
}

TEST(NoDisplay, OpenDialogFailsWithInitialization) {
    NoDisplayOutcome outcome;
    WithoutDisplay(
        [](NoDisplayOutcome* shared) {
            char name[MAX_PATH] = {};
            OPENFILENAMEA record = VideoDialogRecord(name, sizeof name, "/tmp");
            shared->returned = GetOpenFileNameA(&record);
            shared->error = CommDlgExtendedError();
            shared->name_start = name[0];
        },
        &outcome);
    EXPECT_EQ(outcome.returned, FALSE);
    EXPECT_EQ(outcome.error, static_cast<DWORD>(CDERR_INITIALIZATION));
    // The name buffer was zeroed before the call and must still be empty. The outcome itself
    // starts at '#', so '\0' also shows that the child got as far as reporting.
    EXPECT_EQ(outcome.name_start, '\0');
}

TEST(RecordChecks, WrongSizeFailsBeforeAnyDialog) {
    // 76 is the record's size on the 32-bit target; this build's record is its own size.
    const DWORD wrong_sizes[] = {0, 76, static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400A) - 1,
                                 static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400A) + 1};
    for (DWORD size : wrong_sizes) {
        // On a 32-bit build 76 is the right size and is left out.
        if (size == OPENFILENAME_SIZE_VERSION_400A) continue;
        NoDisplayOutcome outcome;
        // With no display a record of the right size fails with CDERR_INITIALIZATION, as the test
        // above shows, so CDERR_STRUCTSIZE means that the size is checked first.
        WithoutDisplay(
            [size](NoDisplayOutcome* shared) {
                char name[MAX_PATH] = {};
                OPENFILENAMEA record = VideoDialogRecord(name, sizeof name, "/tmp");
                record.lStructSize = size;
                shared->returned = GetOpenFileNameA(&record);
                shared->error = CommDlgExtendedError();
            },
            &outcome);
        EXPECT_EQ(outcome.returned, FALSE) << size;
        EXPECT_EQ(outcome.error, static_cast<DWORD>(CDERR_STRUCTSIZE)) << size;
    }
}

TEST(RecordChecks, ErrorIsClearedByTheNextCall) {
    char name[MAX_PATH] = {};
    OPENFILENAMEA record = VideoDialogRecord(name, sizeof name, "/tmp");
    record.lStructSize = 0;
    EXPECT_EQ(GetOpenFileNameA(&record), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    // A null file buffer in a record of the right size fails for another reason, so the second
    // error code shows that the first was not kept. Both calls run in the test process itself, as
    // neither is expected to get as far as a window.
    record.lpstrFile = nullptr;
    EXPECT_EQ(GetOpenFileNameA(&record), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
}

}  // namespace
}  // namespace dialog_tests
