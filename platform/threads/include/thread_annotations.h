// Locks that clang's thread-safety analysis can follow (-Wthread-safety): libstdc++'s
// std::mutex carries no capability attributes, so fields say which lock guards them through
// these types instead. Under other compilers the attributes expand to nothing and the types
// are std::mutex and std::unique_lock as they were.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define PICTORN_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define PICTORN_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) PICTORN_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY PICTORN_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) PICTORN_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) PICTORN_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) PICTORN_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) PICTORN_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) PICTORN_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define EXCLUDES(...) PICTORN_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) PICTORN_THREAD_ATTRIBUTE(assert_capability(x))
#define RETURN_CAPABILITY(x) PICTORN_THREAD_ATTRIBUTE(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS PICTORN_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace platform::threads {

// std::mutex as a capability; lock and unlock keep the standard's names, so that the
// standard's lock templates still take it.
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    // For a std::unique_lock that a condition variable waits on; MutexLock hands one out.
    std::mutex& native() { return mutex_; }

private:
    std::mutex mutex_;
};

// Holds a Mutex for its scope. A std::condition_variable waits on native(): the wait lets
// go of the lock and takes it again before it returns, so to the analysis it stays held.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.native()) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // Lets go for a while (work done outside the lock) and takes it again.
    void Unlock() RELEASE() { lock_.unlock(); }
    void Lock() ACQUIRE() { lock_.lock(); }
    std::unique_lock<std::mutex>& native() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

// A lock that a library takes and releases (PulseAudio's threaded main loop's), named so that
// fields can say they are guarded by it. The scoped lock around the library's own calls
// acquires it (ACQUIRE(the ForeignLock)); a callback that the library runs with its lock held
// says so through AssertHeld.
class CAPABILITY("mutex") ForeignLock {
public:
    void AssertHeld() const ASSERT_CAPABILITY(this) {}
};

}  // namespace platform::threads
