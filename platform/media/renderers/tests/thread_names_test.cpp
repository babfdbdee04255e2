// The threads a graph with the real renderers starts, read from /proc while it plays: each
// carries a name of its own, not the program's that it would inherit; FFmpeg's decoder
// threads too (where there are cores for them), which take the name of the thread that opens
// the decoder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "child_process.h"
#include "graph_handles.h"
#include "media.h"
#include "renderers.h"
#include "window.h"

namespace platform::media {
namespace {

using namespace std::chrono_literals;

// The name of each thread of the process, by its id.
std::map<std::string, std::string> ThreadNames() {
    std::map<std::string, std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) names[task.path().filename().string()] = name;
    }
    return names;
}

TEST(ThreadNames, EachThreadAGraphStartsHasANameOfItsOwn) {
    ASSERT_TRUE(platform::window::DisplayAvailable()) << "no X display: run under tools/with-desktop";
    char folder[] = "/tmp/pictorn-thread-names-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string clip = std::string(folder) + "/tone.avi";
    std::string output;
    ASSERT_EQ(0,
              pictorn_testing::RunCommand(
                  {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=4", "-f",
                   "lavfi", "-i", "sine=f=440:sample_rate=44100:d=4", "-c:v", "mpeg4", "-c:a", "pcm_s16le", clip},
                  &output, pictorn_testing::ErrorOutput::kWithOutput))
        << "the ffmpeg command is needed (apt-get install ffmpeg; scripts/setup.sh does): " << output;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RegisterClasses();
    RegisterRenderers();
    const std::map<std::string, std::string> before = ThreadNames();
    const std::string program = before.at(std::to_string(getpid()));
    const std::set<std::string> ours = {"pictorn-reader", "pictorn-audio", "pictorn-video", "pictorn-window",
                                        "pictorn-sound"};
    std::map<std::string, std::string> started;  // the graph's threads, as last seen
    {
        pictorn_testing::GraphHandles graph;
        ASSERT_EQ(S_OK, graph.Create(false)) << graph.failed_call;
        ASSERT_EQ(S_OK, graph.Render(clip)) << "a sound server is needed: run under tools/with-desktop --sound";
        ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
        std::set<std::string> seen;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!std::includes(seen.begin(), seen.end(), ours.begin(), ours.end()) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            for (const auto& [id, name] : ThreadNames())
                if (!before.count(id)) seen.insert(name);
        }
        // Named as they start: once ours are all there, every thread started has its name.
        for (const auto& [id, name] : ThreadNames())
            if (!before.count(id)) started[id] = name;
        for (const std::string& name : ours) EXPECT_TRUE(seen.count(name)) << name << " never ran";
    }
    CoUninitialize();
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(started.empty());
    for (const auto& [id, name] : started) EXPECT_NE(program, name) << "thread " << id << " has no name of its own";
}

}  // namespace
}  // namespace platform::media
