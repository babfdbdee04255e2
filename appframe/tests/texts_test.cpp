// The user-visible texts: code page 932 bytes of the Japanese, converted here by the C library.
#include "appframe.h"
#include "scripted.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Pairs a text with its UTF-8 spelling; bytes leaves out the terminator, as strlen does.
struct TextCase {
    const char* name;
    const char* text;
    const char* utf8;
    size_t bytes;
};

class Texts : public ::testing::TestWithParam<TextCase> {};

// The length is checked by itself, so a wrong size shows apart from a wrong byte.
TEST_P(Texts, AreTheCodePage932BytesOfTheirText)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(std::strlen(c.text), c.bytes);
    EXPECT_EQ(std::string(c.text), scripted::Cp932(c.utf8));
}

// A Japanese character here takes two bytes and an ASCII letter one: the stage 2 text has 10
// letters and 7 characters, 10 + 14 = 24.
INSTANTIATE_TEST_SUITE_P(
    All, Texts,
    ::testing::Values(TextCase{"Stage1Box", kTextInitApplicationFailed, "アプリの初期化に失敗", 20},
                      TextCase{"Stage2Box", kTextInitDirectShowFailed, "DirectShowの初期化に失敗", 24},
                      TextCase{"Stage3Box", kTextBuildFilterGraphFailed, "フィルタ・グラフの作成に失敗", 28},
                      TextCase{"DialogTitle", kTextOpenDialogTitle, "動画ファイルを開く", 18},
                      TextCase{"Caption", kTextErrorCaption, "Error", 5}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(Texts, FilterListIsTwoPairsEndedByAnEmptyPieceIn65Bytes)
{
    // Built piece by piece, since the NULs inside the list would end an ordinary string literal
    // early.
    std::string expected = scripted::Cp932("動画ファイル");
    expected += '\0';
    expected += "*.avi;*.asf;*.wmv;*.mpg;*.mpeg;*.mov";
    expected += '\0';
    expected += "All Files";
    expected += '\0';
    expected += "*.*";
    expected += '\0';
    expected += '\0';
    ASSERT_EQ(expected.size(), 65u);
    // The length is given explicitly; without it the copy would stop after the first piece.
    EXPECT_EQ(std::string(kTextVideoFileFilter, 65), expected);
}

} // namespace
