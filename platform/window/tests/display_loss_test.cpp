// The X server going away under a process's window threads: their windows are destroyed
// as windows that vanish are, their message loops end, and the process lives on. Each case
// runs in a child process on an X server of its own, which the test kills.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "platform_api.h"

namespace {

using namespace std::chrono_literals;

// A private Xvfb, killed on demand.
class PrivateServer {
public:
    // Empty when it runs; what went wrong otherwise.
    std::string Start() {
        int answer[2];
        if (pipe(answer) != 0) return "no pipe";
        pid_ = fork();
        if (pid_ == 0) {
            close(answer[0]);
            const int quiet = open("/dev/null", O_WRONLY);  // displays it found taken
            if (quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            const std::string fd = std::to_string(answer[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(answer[1]);
        std::string number;
        char c;
        while (read(answer[0], &c, 1) == 1 && c != '\n') number += c;
        close(answer[0]);
        if (number.empty()) return "Xvfb did not start: install the Debian package 'xvfb' (scripts/setup.sh does)";
        display_ = ":" + number;
        return "";
    }
    const std::string& Display() const { return display_; }
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~PrivateServer() { Kill(); }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// What the child saw, in memory both processes share.
struct Seen {
    std::atomic<int> ready{0};               // window threads whose windows are up
    std::atomic<int> destroyed{0};           // WM_DESTROY calls
    std::atomic<int> nc_destroyed{0};        // WM_NCDESTROY calls
    std::atomic<int> loops_ended{0};         // GetMessageA loops that ended with 0 and WM_QUIT
    std::atomic<int> windows_left{0};        // windows IsWindow still knows after the loops
    std::atomic<bool> queue_works{false};    // a message posted afterwards comes through
    std::atomic<bool> no_new_window{false};  // and no window can be made any more
};

Seen* g_seen = nullptr;
constexpr UINT kPing = WM_APP + 7;

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        ++g_seen->destroyed;
        PostQuitMessage(0);  // each thread has one window
        return 0;
    }
    if (message == WM_NCDESTROY) ++g_seen->nc_destroyed;
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

void RunLoop() {
    MSG msg;
    BOOL got;
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) DispatchMessageA(&msg);
    if (got == 0 && msg.message == WM_QUIT) ++g_seen->loops_ended;
}

HWND MakeWindow(DWORD style, HWND parent) {
    return CreateWindowExA(0, "DisplayLossTest", "lost", style, 0, 0, 200, 150, parent, nullptr, nullptr, nullptr);
}

// The child: a top-level window on the first thread and, as a video renderer keeps one,
// a window of a second thread inside it; both threads wait in GetMessageA.
void ChildBody() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "DisplayLossTest";
    if (!RegisterClassA(&wc)) _exit(3);
    HWND main = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    if (!main) _exit(4);
    UpdateWindow(main);
    std::thread other([main] {
        HWND inner = MakeWindow(WS_OVERLAPPEDWINDOW, nullptr);
        if (!inner) _exit(5);
        SetWindowLongA(inner, GWL_STYLE, WS_CHILD);
        SetParent(inner, main);
        ShowWindow(inner, SW_SHOW);
        ++g_seen->ready;
        RunLoop();
        if (IsWindow(inner)) ++g_seen->windows_left;
    });
    ++g_seen->ready;
    RunLoop();
    other.join();
    if (IsWindow(main)) ++g_seen->windows_left;
    PostMessageA(nullptr, kPing, 0, 0);
    MSG msg;
    g_seen->queue_works = GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message == kPing;
    g_seen->no_new_window = MakeWindow(WS_OVERLAPPEDWINDOW, nullptr) == nullptr;
}

TEST(DisplayLoss, WindowsAreDestroyedTheLoopsEndAndTheProcessLivesOn) {
    PrivateServer server;
    const std::string problem = server.Start();
    ASSERT_EQ(problem, "");

    void* memory = mmap(nullptr, sizeof(Seen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Seen* seen = new (memory) Seen();
    char log_name[] = "/tmp/display-loss-log.XXXXXX";
    const int log = mkstemp(log_name);
    ASSERT_GE(log, 0);
    unlink(log_name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_seen = seen;
        dup2(log, STDERR_FILENO);
        setenv("DISPLAY", server.Display().c_str(), 1);
        ChildBody();
        _exit(0);
    }

    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (seen->ready.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(seen->ready.load(), 2) << "the child's windows did not come up";
    server.Kill();

    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline + 20s)
        std::this_thread::sleep_for(10ms);
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the child still runs 20 s after the server went away";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                              : "signal " + std::to_string(WTERMSIG(status)));
    EXPECT_EQ(seen->destroyed.load(), 2) << "WM_DESTROY for each window";
    EXPECT_EQ(seen->nc_destroyed.load(), 2) << "WM_NCDESTROY for each window";
    EXPECT_EQ(seen->loops_ended.load(), 2) << "both GetMessageA loops end with the quit message";
    EXPECT_EQ(seen->windows_left.load(), 0);
    EXPECT_TRUE(seen->queue_works.load()) << "the queue still gives posted messages without a display";
    EXPECT_TRUE(seen->no_new_window.load()) << "a window was made with no display";
    // What the child told, through the platform's log under the module's tag.
    std::string told;
    char chunk[512];
    for (ssize_t got; (got = pread(log, chunk, sizeof chunk, static_cast<off_t>(told.size()))) > 0;)
        told.append(chunk, static_cast<size_t>(got));
    close(log);
    EXPECT_EQ(told.find("pictorn window: lost the connection to the X server " + server.Display() + "\n"), 0u) << told;
    EXPECT_EQ(told.find("lost the connection"), told.rfind("lost the connection")) << "once for both threads: " << told;
    seen->~Seen();
    munmap(memory, sizeof(Seen));
}

}  // namespace
