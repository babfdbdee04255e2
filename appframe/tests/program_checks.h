// What every program's tests check alike: the stage boxes, a clean end, and call lists
// with the dialog record reduced to its owner (the frame's own tests check every field).
#pragma once

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scripted.h"

namespace program_checks {

inline constexpr char kStage1[] = "アプリの初期化に失敗";
inline constexpr char kStage2[] = "DirectShowの初期化に失敗";
inline constexpr char kStage3[] = "フィルタ・グラフの作成に失敗";

// The error box as the log shows it: no owner, CP932 text, caption "Error", MB_OK.
inline std::string Box(const char* utf8)
{
    return "MessageBoxA(0," + scripted::Quote(scripted::Cp932(utf8)) + ",\"Error\",0)";
}

inline std::vector<std::string> Brief(const scripted::Outcome& out)
{
    std::vector<std::string> calls;
    for (const std::string& c : out.calls) {
        if (c.rfind("GetOpenFileNameA(", 0) == 0) {
            size_t at = c.find("hwndOwner=");
            calls.push_back("GetOpenFileNameA(owner=" + c.substr(at + 10, c.find(',', at) - at - 10) + ")");
        } else {
            calls.push_back(c);
        }
    }
    return calls;
}

// Exit code 0, every reference given back once, nothing leaked, COM ended once and last.
inline void ExpectCleanEnd(const scripted::Outcome& out)
{
    ASSERT_TRUE(out.finished) << out.abnormal;
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_THAT(out.reference_problems, ::testing::IsEmpty());
    EXPECT_THAT(out.faults, ::testing::IsEmpty());
    EXPECT_EQ(out.Count("CoUninitialize()"), 1);
    ASSERT_FALSE(out.calls.empty());
    EXPECT_EQ(out.calls.back(), "CoUninitialize()");
}

// The script with the program's window procedure named as the log shows it.
inline scripted::Script NamedWindowProc(scripted::Script script, WNDPROC lpfnWndProc)
{
    script.Name(reinterpret_cast<const void*>(lpfnWndProc), "MainWndProc");
    return script;
}

inline std::vector<std::string> Then(std::vector<std::string> calls, const std::vector<std::string>& more)
{
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

} // namespace program_checks
