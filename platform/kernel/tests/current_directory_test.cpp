// GetCurrentDirectoryA in directories whose names code page 932 can and cannot spell.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "kernel.h"
#include "platform_api.h"

namespace {

class CurrentDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        original_ = open(".", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(original_, 0);
        char pattern[] = "/tmp/pictorn-cwd-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }

    void TearDown() override {
        ASSERT_EQ(0, fchdir(original_));
        close(original_);
        std::system(("rm -rf '" + root_ + "'").c_str());
    }

    // Makes `name` (UTF-8) under the temporary directory and makes it current.
    void EnterNew(const std::string& name) {
        const std::string path = root_ + "/" + name;
        ASSERT_EQ(0, mkdir(path.c_str(), 0700));
        ASSERT_EQ(0, chdir(path.c_str()));
    }

    int original_ = -1;
    std::string root_;  // ASCII, so its code page 932 form is the same bytes
};

TEST_F(CurrentDirectory, JapaneseNameComesInCodePage932) {
    EnterNew("\xe5\x8b\x95\xe7\x94\xbb\xe3\x82\xbd");  // 動画ソ: the last one's trail byte is 0x5C
    const std::string expected = root_ + "/\x93\xae\x89\xe6\x83\x5c";
    const DWORD length = static_cast<DWORD>(expected.size());

    EXPECT_EQ(length + 1, GetCurrentDirectoryA(0, nullptr));

    char buffer[MAX_PATH];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(length, GetCurrentDirectoryA(MAX_PATH, buffer));
    EXPECT_EQ(std::string(buffer), expected);

    // Exactly the room for the terminator, then one byte less: the needed size, untouched.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(length, GetCurrentDirectoryA(length + 1, buffer));
    EXPECT_EQ(std::string(buffer), expected);
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(length + 1, GetCurrentDirectoryA(length, buffer));
    EXPECT_EQ(buffer[0], '#');
}

struct AliasedName {
    const char* what;
    std::string utf8;
    std::string alias;  // a pattern
};

// A name the code page lacks comes as a short alias of ASCII letters, never as '?' or as a
// best fit that is another character, and reads back as the same folder: beside a real folder
// named like the alias too.
TEST_F(CurrentDirectory, NamesOutsideTheCodePageComeAsShortAliases) {
    ASSERT_EQ(0, mkdir((root_ + "/CAF~1").c_str(), 0700));
    const std::vector<AliasedName> cases = {
        {"an accented letter, beside a folder named like its first alias", "caf\xc3\xa9", "CAF~2"},
        {"an emoji, two UTF-16 units", "\xf0\x9f\x8e\xac clips", "CLIPS~1"},
        {"a hangul syllable after Japanese", "\xe5\x8b\x95\xe7\x94\xbb\xed\x95\x9c", "[0-9A-F]{4}~1"},
        {"a yen sign, whose best fit is the backslash", "\xc2\xa5", "[0-9A-F]{4}~1"},
        {"a byte that is no UTF-8", "bad\xff", "BAD~1"},
    };
    for (const AliasedName& test : cases) {
        SCOPED_TRACE(test.what);
        EnterNew(test.utf8);
        const DWORD needed = GetCurrentDirectoryA(0, nullptr);
        char buffer[MAX_PATH];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(needed - 1, GetCurrentDirectoryA(MAX_PATH, buffer));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
        const std::string directory = buffer;
        ASSERT_EQ(directory.compare(0, root_.size() + 1, root_ + "/"), 0) << directory;
        EXPECT_TRUE(std::regex_match(directory.substr(root_.size() + 1), std::regex(test.alias))) << directory;
        std::string utf8;
        ASSERT_TRUE(platform::kernel::Cp932ToUtf8(directory, &utf8));
        if (test.utf8.back() != '\xff') {
            // What a program hands on to a wide path call names this very folder again.
            WCHAR wide[MAX_PATH];
            ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, buffer, -1, wide, MAX_PATH), 0);
            EXPECT_EQ(platform::kernel::Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide)), root_ + "/" + test.utf8);
        }
        EXPECT_EQ(platform::kernel::LongPathOf(utf8), root_ + "/" + test.utf8);
        // The same alias every time it is asked for.
        char again[MAX_PATH];
        EXPECT_EQ(needed - 1, GetCurrentDirectoryA(MAX_PATH, again));
        EXPECT_EQ(std::string(again), directory);
        ASSERT_EQ(0, chdir(root_.c_str()));
    }
}

TEST_F(CurrentDirectory, RemovedDirectoryFails) {
    EnterNew("gone");
    ASSERT_EQ(0, rmdir((root_ + "/gone").c_str()));
    char buffer[MAX_PATH];
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0u, GetCurrentDirectoryA(MAX_PATH, buffer));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

TEST_F(CurrentDirectory, LongerThanMaxPathGivesTheNeededSize) {
    std::string relative;
    for (int i = 0; i < 30; ++i) {
        EnterNew(relative +
                 "\xe5\x8b\x95\xe7\x94\xbb\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80");  // 動画フォルダ
        relative += "\xe5\x8b\x95\xe7\x94\xbb\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80/";
    }
    char buffer[MAX_PATH];
    const DWORD needed = GetCurrentDirectoryA(MAX_PATH, buffer);
    // Thirty names of twelve bytes each, a separator after each, the root and the terminator.
    EXPECT_EQ(root_.size() + 30 * 13 + 1, needed);
    EXPECT_GT(needed, static_cast<DWORD>(MAX_PATH));
}

}  // namespace
