// What the message queue adds to a frame stepper's cycle. Another thread posts a message;
// the window procedure takes it, invalidates the window and hands the turn back; the window
// paints (BeginPaint and EndPaint only) once its queue is empty; the other thread, given the
// turn, works 100 us (a frame delivered) and posts the next. That is framestepper's
// completion, step and paint. The baseline is the same hand-over between the two threads
// through a mutex and a condition variable alone, measured in the same run: the floor of
// any step that crosses threads. Prints the time and the receiving thread's CPU time a
// cycle, and their ratios to the baseline. Run under tools/with-desktop:
// platform_message_bench [cycles]
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform_api.h"

namespace {

constexpr int kDefaultCycles = 10000;
// What the posting thread does before each post (a frame delivered): long enough that the
// receiving thread waits for every message, as framestepper's does.
constexpr auto kPosterWork = std::chrono::microseconds(100);

void Work() {
    const auto until = std::chrono::steady_clock::now() + kPosterWork;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Whose turn it is, passed back and forth.
class Turn {
public:
    void Give(bool to_poster) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            posters_turn_ = to_poster;
        }
        changed_.notify_one();
    }
    void WaitFor(bool poster) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return posters_turn_ == poster; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool posters_turn_ = true;
};

Turn turn;
int cycles_left = 0;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

LRESULT CALLBACK BenchProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_APP:
        InvalidateRect(hwnd, nullptr, FALSE);
        if (--cycles_left == 0) PostQuitMessage(0);
        turn.Give(true);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

struct Figures {
    double seconds_a_cycle = 0;
    double cpu_a_cycle = 0;  // the receiving thread's
};

// Runs `poster` on a thread of its own and `receive` here; the figures are receive's.
template <typename Poster, typename Receive>
Figures Measure(int cycles, Poster poster, Receive receive) {
    std::thread posting(poster);
    const double cpu = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    receive();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Figures figures{elapsed / cycles, (ThreadCpuSeconds() - cpu) / cycles};
    posting.join();
    return figures;
}

Figures ThroughTheQueue(HWND hwnd, int cycles) {
    cycles_left = cycles;
    return Measure(
        cycles,
        [=] {
            for (int i = 0; i < cycles; ++i) {
                turn.WaitFor(true);
                turn.Give(false);
                Work();
                PostMessageA(hwnd, WM_APP, 0, 0);
            }
        },
        [] {
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        });
}

Figures HandOverAlone(int cycles) {
    return Measure(
        cycles,
        [=] {
            for (int i = 0; i < cycles; ++i) {
                turn.WaitFor(true);
                Work();
                turn.Give(false);
            }
        },
        [=] {
            for (int i = 0; i < cycles; ++i) {
                turn.WaitFor(false);
                turn.Give(true);
            }
        });
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : kDefaultCycles;
    if (cycles <= 0) {
        std::fprintf(stderr, "usage: %s [cycles]\n", argv[0]);
        return 2;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = BenchProc;
    wc.lpszClassName = "MessageBench";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, "MessageBench", "bench", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 160, 120,
                                nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) {
        std::fprintf(stderr, "no window: is DISPLAY set (tools/with-desktop)?\n");
        return 1;
    }
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    const Figures alone = HandOverAlone(cycles);
    const Figures queued = ThroughTheQueue(hwnd, cycles);
    std::printf(
        "%d cycles: through the queue %.2f us a cycle (CPU %.2f us), the hand-over alone %.2f us (CPU %.2f "
        "us); ratio %.2f (CPU %.2f)\n",
        cycles, queued.seconds_a_cycle * 1e6, queued.cpu_a_cycle * 1e6, alone.seconds_a_cycle * 1e6,
        alone.cpu_a_cycle * 1e6, queued.seconds_a_cycle / alone.seconds_a_cycle,
        queued.cpu_a_cycle / alone.cpu_a_cycle);
    DestroyWindow(hwnd);
    return 0;
}
