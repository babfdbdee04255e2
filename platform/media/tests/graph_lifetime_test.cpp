// The last Release stops everything and joins every thread, whatever the graph is doing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "graph_fixture.h"

namespace media_test {
namespace {

// Checks that giving up a graph gives back its threads. Each test counts the process's threads
// first, puts a graph into some state (playing, blocked on a silent pipe, or empty), releases it
// and expects the same count again. Frames reach the shared Record on graph threads, so progress
// is polled under its mutex. A graph must be running before its release means anything here.
int ThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// Polls up to 500 times, 10 ms apart, so it gives up after about five seconds. The lock is dropped
// before each sleep, or the renderer could not add frames.
bool WaitForFrames(size_t frames) {
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> lock(Recorded().mutex);
            if (Recorded().drawn.size() >= frames) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(MediaTest, ReleaseWhilePlayingJoinsEveryThread) {
    int before = ThreadCount();
    for (const Clip& clip : ContainerClips()) {
        SCOPED_TRACE(clip.name);
        // Frames of the clip before would otherwise satisfy WaitForFrames at once.
        ResetRecord();
        Graph graph;
        graph.Create(true);
        ASSERT_TRUE(SUCCEEDED(graph.Render(ClipPath(clip))));
        ASSERT_EQ(S_OK, graph.control->Run());
        ASSERT_TRUE(WaitForFrames(3));
        // Without this rise, the equal count after the release would prove nothing.
        EXPECT_GT(ThreadCount(), before);
        // No Stop: the programs release a running graph.
        graph.Release();
        EXPECT_EQ(before, ThreadCount());
    }
}

TEST_F(MediaTest, ReleaseWhileAReadIsBlockedReturns) {
    std::string fifo = ClipDirectory() + "/stalled.avi";
    unlink(fifo.c_str());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::string source = ClipPath(ContainerClips()[1]);
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The writer sends most of the clip and then keeps the pipe open without a word more.
    int before = ThreadCount();
    // Opened for reading too, so that open does not wait for a reader; held open, it keeps the
    // graph from seeing an end of file.
    int writer = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    std::thread feeder([&] {
        size_t part = bytes.size() * 6 / 10;
        for (size_t done = 0; done < part;) {
            ssize_t n = write(writer, bytes.data() + done, part - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    });
    {
        Graph graph;
        graph.Create(false);
        ASSERT_TRUE(SUCCEEDED(graph.Render(fifo)));
        ASSERT_EQ(S_OK, graph.control->Run());
        ASSERT_TRUE(WaitForFrames(5));
        feeder.join();
        // Let the source thread run dry and block on the pipe.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto start = std::chrono::steady_clock::now();
        graph.Release();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    EXPECT_EQ(before, ThreadCount());
    close(writer);
    unlink(fifo.c_str());
}

TEST_F(MediaTest, GraphWithoutAFileReleasesCleanly) {
    int before = ThreadCount();
    Graph graph;
    graph.Create(true);
    EXPECT_EQ(S_OK, graph.control->Run());
    LONG code = 0;
    // A zero timeout only polls: with no file nothing can complete.
    EXPECT_TRUE(FAILED(graph.events->WaitForCompletion(0, &code)));
    graph.Release();
    EXPECT_EQ(before, ThreadCount());
}

}  // namespace
}  // namespace media_test
