// The start-up skeleton with stages of the test's own: order, the first failure's box, no more.
#include "appframe.h"
#include "scripted.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAreArray;

namespace {
// The stage that fails, 1 to 3; with 0 all three succeed.
int g_failingStage = 0;

// The note comes before the result, so a failing stage is in the log as well, and a stage missing
// there was not called.
bool Stage(int n)
{
    scripted::Note("stage " + std::to_string(n));
    return g_failingStage != n;
}
} // namespace

// The three stages stand outside the unnamed namespace because the inline RunStartupStages calls
// the functions declared in appframe.h; with internal linkage they would not be those.
bool InitApplication(HINSTANCE hInstance, int nCmdShow)
{
    scripted::Note(std::string("arguments ") + (hInstance == scripted::ModuleHandle() ? "module" : "other") + " " +
                   std::to_string(nCmdShow));
    return Stage(1);
}
bool InitDirectShow() { return Stage(2); }
bool BuildFilterGraph() { return Stage(3); }

namespace {

std::string Box(const char* utf8)
{
    return "MessageBoxA(0," + scripted::Quote(scripted::Cp932(utf8)) + ",\"Error\",0)";
}

// The failing stage and the full log it leads to, error box included.
struct StagesCase {
    int failing;
    std::vector<std::string> calls;
};

class StartupStages : public ::testing::TestWithParam<StagesCase> {};

TEST_P(StartupStages, RunInOrderAndBoxTheFirstFailure)
{
    const StagesCase& c = GetParam();
    scripted::Outcome out = scripted::RunBody(scripted::Script(), [&c] {
        g_failingStage = c.failing;
        // SW_SHOWMINIMIZED is 2, the number the first note must repeat.
        bool ok = RunStartupStages(scripted::ModuleHandle(), SW_SHOWMINIMIZED);
        scripted::Note(ok ? "true" : "false");
        return 0;
    });
    ASSERT_TRUE(out.finished) << out.abnormal;
    EXPECT_THAT(out.calls, ElementsAreArray(c.calls));
}

// A failure in stage 2 must leave out "stage 3" and show one box, its own, before the false
// result.
INSTANTIATE_TEST_SUITE_P(
    All, StartupStages,
    ::testing::Values(
        StagesCase{0, {"note: arguments module 2", "note: stage 1", "note: stage 2", "note: stage 3", "note: true"}},
        StagesCase{1, {"note: arguments module 2", "note: stage 1", Box("アプリの初期化に失敗"), "note: false"}},
        StagesCase{2,
                   {"note: arguments module 2", "note: stage 1", "note: stage 2", Box("DirectShowの初期化に失敗"),
                    "note: false"}},
        StagesCase{3,
                   {"note: arguments module 2", "note: stage 1", "note: stage 2", "note: stage 3",
                    Box("フィルタ・グラフの作成に失敗"), "note: false"}}));

TEST(UninitApplication, EndsComAndSucceeds)
{
    // The body's result becomes the exit code, so 1 stands for true here.
    scripted::Outcome out = scripted::RunBody(scripted::Script(), [] { return UninitApplication() ? 1 : 0; });
    EXPECT_EQ(out.exit_code, 1);
    EXPECT_THAT(out.calls, ElementsAreArray({"CoUninitialize()"}));
}

} // namespace
