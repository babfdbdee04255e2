// Between two iterations anyone may take GLib's default context for a moment: GLib's own
// threads do so to run work there at once (g_main_context_invoke). A dialog must still be
// off the screen when its call returns, though nothing runs GTK after it. A dialog child
// keeps the context busy so, and stays on after the call until the test has looked.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace dialog_tests {

class BusyMainContext {
public:
    BusyMainContext();
    ~BusyMainContext();
    BusyMainContext(const BusyMainContext&) = delete;
    BusyMainContext& operator=(const BusyMainContext&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What the child shares with the test: the call has returned, and the test has looked.
struct ReturnSeen {
    std::atomic<bool> returned{false};
    std::atomic<bool> may_end{false};

    // In the child, after the call: the caller goes on without GTK.
    void WaitUntilLookedAt() {
        for (int waited = 0; waited < 300 && !may_end; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
};

// In the test: true once the child's call has returned, false if the child ended or the
// time ran out first.
template <typename Child>
bool WaitForReturn(Child& child, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!child.Reported()->returned && child.Running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return child.Reported()->returned;
}

}  // namespace dialog_tests
