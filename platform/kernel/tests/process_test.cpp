// The process entry, start-up information, the module handle, ticks and sleeping.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform_api.h"
#include "process_start.h"

// POSIX leaves this declaration to the program; RunProbe passes it on so that the probe runs with
// the test's own environment.
extern char** environ;

namespace {

// `args` are the UTF-8 arguments after the program name, `line` the code page 932 command line
// expected from them.
struct CommandLineCase {
    std::vector<const char*> args;
    std::string line;
};

TEST(CommandLine, QuotesWhatTheParserWouldSplit) {
    const CommandLineCase cases[] = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b"}, "a b"},
        {{"two words"}, "\"two words\""},
        {{""}, "\"\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"c:\\dir\\"}, "c:\\dir\\"},
        {{"c:\\my dir\\"}, "\"c:\\my dir\\\\\""},
        {{"a\\\"b"}, "\"a\\\\\\\"b\""},
        {{"\xe5\x8b\x95\xe7\x94\xbb.avi"}, "\x93\xae\x89\xe6.avi"},
        {{"\xed\x95\x9c"}, "?"},
    };
    for (const CommandLineCase& c : cases) {
        // The first argument is the program's name, which must not show up in the line: with no
        // others the result is empty.
        std::vector<const char*> argv{"program"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(platform::kernel::CommandLineFromArguments(static_cast<int>(argv.size()), argv.data()), c.line);
    }
}

TEST(StartupInfo, ShowCommandOnlyWhenFlagged) {
    STARTUPINFOA info{};
    info.wShowWindow = SW_SHOWMINIMIZED;
    EXPECT_EQ(SW_SHOWDEFAULT, platform::kernel::ShowCommandFromStartupInfo(info));
    info.dwFlags = STARTF_USESHOWWINDOW;
    EXPECT_EQ(SW_SHOWMINIMIZED, platform::kernel::ShowCommandFromStartupInfo(info));

    STARTUPINFOA mine;
    // Filled with 0xAB the flag's bit starts out set and the title non-null, so the checks below
    // hold only if the call really writes these fields.
    std::memset(&mine, 0xAB, sizeof mine);
    GetStartupInfoA(&mine);
    EXPECT_EQ(sizeof mine, mine.cb);
    EXPECT_EQ(0u, mine.dwFlags & STARTF_USESHOWWINDOW);
    EXPECT_EQ(nullptr, mine.lpTitle);
}

TEST(ModuleHandle, StableForTheProgramAndNoneByName) {
    const HMODULE self = GetModuleHandleA(nullptr);
    EXPECT_NE(nullptr, self);
    EXPECT_EQ(self, GetModuleHandleA(nullptr));
    // Cleared first, so that the error read below can only come from the failed lookup.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, GetModuleHandleA("user32.dll"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
}

TEST(Ticks, SleepWaitsAtLeastItsTime) {
    const DWORD before = GetTickCount();
    Sleep(30);
    // Unsigned subtraction stays right even if the tick count wraps to zero during the sleep.
    const DWORD elapsed = GetTickCount() - before;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 5000u);
}

// Runs the probe program with `args` and returns its output; `status` gets its exit code.
std::string RunProbe(const std::vector<std::string>& args, int* exit_code) {
    int pipe_fds[2];
    EXPECT_EQ(0, pipe(pipe_fds));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> argv{const_cast<char*>(ENTRY_PROBE_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(0, posix_spawn(&pid, ENTRY_PROBE_PATH, &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before the reading starts; while it is open,
    // read would wait forever instead of reporting the end.
    close(pipe_fds[1]);
    std::string output;
    char chunk[256];
    ssize_t n;
    while ((n = read(pipe_fds[0], chunk, sizeof chunk)) > 0) output.append(chunk, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    // Waiting comes after the output is drained, as a probe blocked on a full pipe would never
    // exit.
    EXPECT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    *exit_code = WEXITSTATUS(status);
    return output;
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    char two[3];
    // Unsigned, or a byte such as 0x93 could be sign-extended and print as more than two digits.
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

TEST(Entry, HandsWinMainItsArgumentsAndReturnsItsResult) {
    const struct {
        std::vector<std::string> args;
        std::string line;
    } runs[] = {
        {{}, ""},
        {{"--x", "two words", "\xe5\x8b\x95\xe7\x94\xbb"}, "--x \"two words\" \x93\xae\x89\xe6"},
    };
    // The second line has 3 + 1 + 11 + 1 + 4 = 20 bytes, so its probe exits with 23.
    for (const auto& run : runs) {
        int exit_code = -1;
        const std::string output = RunProbe(run.args, &exit_code);
        EXPECT_EQ(output, "instance=module\nprevious=null\nshow=" + std::to_string(SW_SHOWDEFAULT) +
                              "\nline=" + Hex(run.line) + "\n");
        // The probe's WinMain returns the line's length plus 3.
        EXPECT_EQ(static_cast<int>(run.line.size()) + 3, exit_code);
    }
}

}  // namespace
