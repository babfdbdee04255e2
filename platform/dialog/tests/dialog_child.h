// Runs a dialog call in a child process while the test drives the desktop: the child gets
// its own GTK and X connections, and a hung dialog cannot take the test runner with it.
#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <new>
#include <thread>
#include <type_traits>

namespace dialog_tests {

// Shared is what the child reports; it lives in memory both processes see, so fields the
// test reads while the child runs should be std::atomic.
template <typename Shared>
class DialogChild {
public:
    explicit DialogChild(const std::function<void(Shared*)>& body) {
        void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        shared_ = new (memory) Shared();
        pid_ = fork();
        if (pid_ == 0) {
            body(shared_);
            _exit(0);
        }
    }

    ~DialogChild() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        shared_->~Shared();
        munmap(shared_, sizeof(Shared));
    }
    DialogChild(const DialogChild&) = delete;
    DialogChild& operator=(const DialogChild&) = delete;

    // True when the child ended by itself, with exit status 0, within the time.
    bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!ended_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                clean_exit_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                break;
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return clean_exit_;
    }

    bool Running() {
        if (ended_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            clean_exit_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        return !ended_;
    }

    Shared* Reported() { return shared_; }

private:
    Shared* shared_ = nullptr;
    pid_t pid_ = -1;
    bool ended_ = false;
    bool clean_exit_ = false;
};

}  // namespace dialog_tests
