// Short aliases of the names code page 932 cannot spell: their shape, that they open the same
// file again through MultiByteToWideChar, and that they never stand for another entry.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel.h"
#include "platform_api.h"

namespace {

using platform::kernel::Cp932ToUtf8;
using platform::kernel::LongPathOf;
using platform::kernel::ShortPathOf;
using platform::kernel::Utf16ToUtf8;
using platform::kernel::Utf8ToUtf16;

class ShortNames : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pictorn-short-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Makes the file (and its folders) under the test's folder; returns its full path.
    std::string AddFile(const std::string& relative) {
        const std::filesystem::path full = std::filesystem::path(root_) / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << relative;
        return full.string();
    }

    // What the file holds: which file a path opened.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        return text;
    }

    std::string root_;  // ASCII, so its code page 932 form is the same bytes
};

// The path as a program gets it from an ANSI function and hands it to a wide one.
std::string ThroughTheProgram(const std::string& cp932) {
    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, cp932.c_str(), -1, wide, MAX_PATH) == 0) return "(no conversion)";
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide));
}

struct AliasCase {
    const char* what;
    std::vector<std::string> files;  // made beforehand, the chosen one first
    std::string short_form;          // the chosen file's path after the test's folder, a pattern
};

TEST_F(ShortNames, UnspellableNamesBecomeAliasesThatOpenTheSameFile) {
    const std::vector<AliasCase> cases = {
        {"an accented folder", {"caf\xc3\xa9/x.avi"}, "CAF~1/x\\.avi"},
        {"letters beyond the code page",
         {"M\xc3\xbcller Stra\xc3\x9f"
          "e.avi"},
         "MLLERS~1\\.AVI"},
        {"hangul, no letter an alias keeps", {"\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4.avi"}, "[0-9A-F]{4}~1\\.AVI"},
        {"an emoji", {"\xf0\x9f\x8e\xac.mp4"}, "[0-9A-F]{4}~1\\.MP4"},
        {"a name without an extension", {"na\xc3\xafve"}, "NAVE~1"},
        {"a name that is no UTF-8", {"bad\xff.avi"}, "BAD~1\\.AVI"},
        {"a decoy named like the alias",
         {"M\xc3\xbcller Stra\xc3\x9f"
          "e.avi",
          "MLLERS~1.AVI", "mllers~2.avi"},
         "MLLERS~3\\.AVI"},
        {"a Japanese folder is spelled, not aliased",
         {"\xe5\x8b\x95\xe7\x94\xbb/\xc3\xa9t\xc3\xa9.avi"},
         "\x93\xae\x89\xe6/T~1\\.AVI"},
        {"an ASCII name with a tilde stays", {"x~1.avi"}, "x~1\\.avi"},
    };
    for (const AliasCase& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<std::string> paths;
        for (const std::string& file : test.files) paths.push_back(AddFile(test.what + std::string("/") + file));
        const std::string chosen = paths.front();
        const std::string short_path = ShortPathOf(chosen);
        const std::string folder = root_ + "/" + test.what + "/";
        ASSERT_EQ(short_path.compare(0, folder.size(), folder), 0) << short_path;
        EXPECT_TRUE(std::regex_match(short_path.substr(folder.size()), std::regex(test.short_form))) << short_path;
        std::string decoded;
        EXPECT_TRUE(Cp932ToUtf8(short_path, &decoded)) << "the short form is no code page 932";
        EXPECT_EQ(ShortPathOf(chosen), short_path) << "the alias changed";

        EXPECT_EQ(LongPathOf(decoded), chosen);
        const std::string through = ThroughTheProgram(short_path);
        // A real name that is no UTF-8 has no UTF-16 form: its alias goes on standing for it.
        if (Utf16ToUtf8(Utf8ToUtf16(chosen)) == chosen) {
            EXPECT_EQ(through, chosen);
        }
        // Every other file, the decoys first of all, is still named by its own name.
        for (std::size_t i = 1; i < paths.size(); ++i) {
            EXPECT_EQ(LongPathOf(paths[i]), paths[i]);
            EXPECT_EQ(ThroughTheProgram(paths[i]), paths[i]);
            EXPECT_EQ(Contents(ThroughTheProgram(paths[i])), test.what + std::string("/") + test.files[i]);
        }
    }
}

TEST_F(ShortNames, NamesOfOneStemGetAliasesOfTheirOwn) {
    const std::string first = AddFile(
        "M\xc3\xbcller Stra\xc3\x9f"
        "e.avi");
    const std::string second = AddFile(
        "M\xc3\xbcller Stra\xc3\x9f"
        "e 2.avi");
    const std::string first_short = ShortPathOf(first);
    const std::string second_short = ShortPathOf(second);
    EXPECT_EQ(first_short, root_ + "/MLLERS~1.AVI");
    EXPECT_EQ(second_short, root_ + "/MLLERS~2.AVI");
    EXPECT_EQ(Contents(ThroughTheProgram(first_short)),
              "M\xc3\xbcller Stra\xc3\x9f"
              "e.avi");
    EXPECT_EQ(Contents(ThroughTheProgram(second_short)),
              "M\xc3\xbcller Stra\xc3\x9f"
              "e 2.avi");
    // An alias of one folder means nothing in another.
    const std::string elsewhere = root_ + "/other/MLLERS~1.AVI";
    EXPECT_EQ(LongPathOf(elsewhere), elsewhere);
}

TEST_F(ShortNames, FolderAliasesResolveForEverythingUnderThem) {
    const std::string file = AddFile("caf\xc3\xa9/sub/j\xc3\xbcrgen/clip.avi");
    const std::string short_path = ShortPathOf(file);
    EXPECT_EQ(short_path, root_ + "/CAF~1/sub/JRGEN~1/clip.avi");
    // Another file under the same folders, named through the aliases by hand.
    const std::string other = AddFile("caf\xc3\xa9/sub/other.avi");
    EXPECT_EQ(LongPathOf(root_ + "/CAF~1/sub/other.avi"), other);
    EXPECT_EQ(LongPathOf(root_ + "/CAF~1/sub/JRGEN~1/"), root_ + "/caf\xc3\xa9/sub/j\xc3\xbcrgen/");
}

TEST_F(ShortNames, AliasesFitTheBufferWhereTheLongFormsWouldNot) {
    // Four folders of 80 hangul syllables (a name holds 255 bytes): 960 bytes of UTF-8 and
    // 320 UTF-16 units.
    std::string syllables;
    for (int i = 0; i < 80; ++i) syllables += "\xed\x95\x9c";
    std::string relative;
    for (int i = 0; i < 4; ++i) relative += syllables + "/";
    const std::string file = AddFile(relative + "clip.avi");
    const std::string short_path = ShortPathOf(file);
    ASSERT_LT(short_path.size(), static_cast<std::size_t>(MAX_PATH)) << short_path;

    // The real path does not fit 260 UTF-16 units, so the conversion keeps the aliases rather
    // than overrun or cut the path; whoever asks for the size gets the real one.
    WCHAR wide[MAX_PATH];
    const int converted = MultiByteToWideChar(CP_ACP, 0, short_path.c_str(), -1, wide, MAX_PATH);
    EXPECT_EQ(converted, static_cast<int>(short_path.size() + 1));
    EXPECT_EQ(Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide)), short_path);
    const int needed = MultiByteToWideChar(CP_ACP, 0, short_path.c_str(), -1, nullptr, 0);
    std::u16string real(static_cast<std::size_t>(needed), u'\0');
    ASSERT_EQ(needed,
              MultiByteToWideChar(CP_ACP, 0, short_path.c_str(), -1, reinterpret_cast<LPWSTR>(real.data()), needed));
    real.pop_back();
    EXPECT_EQ(Utf16ToUtf8(real), file);
}

TEST_F(ShortNames, ThreadsAskingTogetherGetOneAliasAnEntry) {
    constexpr int kNames = 40;
    constexpr int kThreads = 4;
    std::vector<std::string> files;
    for (int i = 0; i < kNames; ++i) files.push_back(AddFile("\xc3\xa9" + std::to_string(i) + ".avi"));
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNames; ++i) seen[t].push_back(ShortPathOf(files[(i * 7 + t) % kNames]));
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> aliases;
    for (int i = 0; i < kNames; ++i) {
        const std::string alias = seen[0][static_cast<std::size_t>(i)];
        aliases.insert(alias);
        EXPECT_EQ(LongPathOf(alias), files[(i * 7) % kNames]);
    }
    EXPECT_EQ(aliases.size(), static_cast<std::size_t>(kNames));
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(std::set<std::string>(seen[t].begin(), seen[t].end()), aliases) << "thread " << t;
    }
}

TEST_F(ShortNames, OtherTextPassesUnchanged) {
    // Not a path, a relative name no alias was given for, and a text with a NUL inside.
    for (const std::string& text : {std::string("MLLERS~1.AVI"), std::string("~1"), std::string("a~1 b")}) {
        EXPECT_EQ(ThroughTheProgram(text), text);
    }
    const std::string file = AddFile("\xc3\xa9.avi");
    const std::string alias = ShortPathOf(file);
    const std::string with_nul = alias + std::string(1, '\0') + "tail";
    std::u16string wide(with_nul.size(), u'\0');
    ASSERT_EQ(static_cast<int>(with_nul.size()),
              MultiByteToWideChar(CP_ACP, 0, with_nul.data(), static_cast<int>(with_nul.size()),
                                  reinterpret_cast<LPWSTR>(wide.data()), static_cast<int>(wide.size())));
    EXPECT_EQ(Utf16ToUtf8(wide), with_nul);
}

}  // namespace
