// GetCurrentDirectoryA in directories whose names code page 932 can and cannot spell.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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

struct ReplacedName {
    const char* what;
    std::string utf8;
    std::string cp932;
};

// Characters the code page lacks come back replaced, one '?' for each UTF-16 unit as the
// system's ANSI functions give them, and never as a best fit that is another character.
TEST_F(CurrentDirectory, NamesOutsideTheCodePageComeWithReplacements) {
    const std::vector<ReplacedName> cases = {
        {"an accented letter", "caf\xc3\xa9", "caf?"},
        {"an emoji, two UTF-16 units", "\xf0\x9f\x8e\xac clips", "?? clips"},
        {"a hangul syllable after Japanese", "\xe5\x8b\x95\xe7\x94\xbb\xed\x95\x9c", "\x93\xae\x89\xe6?"},
        {"a yen sign, whose best fit is the backslash", "\xc2\xa5", "?"},
        {"a byte that is no UTF-8", "bad\xff", "bad?"},
    };
    for (const ReplacedName& test : cases) {
        SCOPED_TRACE(test.what);
        EnterNew(test.utf8);
        const std::string expected = root_ + "/" + test.cp932;
        const DWORD length = static_cast<DWORD>(expected.size());
        EXPECT_EQ(length + 1, GetCurrentDirectoryA(0, nullptr));
        char buffer[MAX_PATH];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(length, GetCurrentDirectoryA(MAX_PATH, buffer));
        EXPECT_EQ(std::string(buffer), expected);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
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
        EnterNew(relative + "\xe5\x8b\x95\xe7\x94\xbb\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80");  // 動画フォルダ
        relative += "\xe5\x8b\x95\xe7\x94\xbb\xe3\x83\x95\xe3\x82\xa9\xe3\x83\xab\xe3\x83\x80/";
    }
    char buffer[MAX_PATH];
    const DWORD needed = GetCurrentDirectoryA(MAX_PATH, buffer);
    // Thirty names of twelve bytes each, a separator after each, the root and the terminator.
    EXPECT_EQ(root_.size() + 30 * 13 + 1, needed);
    EXPECT_GT(needed, static_cast<DWORD>(MAX_PATH));
}

}  // namespace
