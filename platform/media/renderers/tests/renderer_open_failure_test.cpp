// A renderer that cannot open says why in the log, beside the failure it returns; each case in
// a process of its own (renderer_open_probe) that asks for the log's warnings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform_api.h"

namespace {

TEST(RendererOpenFailure, TheRenderersReasonReachesTheLog) {
    struct Case {
        const char* name;
        std::vector<const char*> probe;  // the probe's arguments
        const char* unset;               // a variable the case takes away, or null
        const char* pulse_server;        // PULSE_SERVER, or null to keep the test's
        HRESULT failure;
        std::string line;  // the start of the reason's line
    } cases[] = {
        {"no sound server",
         {"audio"},
         nullptr,
         "unix:/nonexistent/pictorn-no-such-socket",
         VFW_E_NO_AUDIO_HARDWARE,
         "pictorn media: audio renderer: cannot connect to the sound server: "},
        {"no display",
         {"video", "0"},
         "DISPLAY",
         nullptr,
         E_FAIL,
         "pictorn media: video renderer: cannot create the video window"},
        {"a turn the window cannot show",
         {"video", "45"},
         nullptr,
         nullptr,
         E_FAIL,
         "pictorn media: video renderer: the video's turn is not a multiple of 90 degrees\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pictorn_testing::ChildEnd end = pictorn_testing::RunInChild([&](int fd) {
            dup2(fd, STDERR_FILENO);
            setenv("PICTORN_LOG", "warning", 1);
            if (c.unset) unsetenv(c.unset);
            if (c.pulse_server) setenv("PULSE_SERVER", c.pulse_server, 1);
            std::vector<char*> argv = {const_cast<char*>(RENDERER_OPEN_PROBE_PATH)};
            for (const char* word : c.probe) argv.push_back(const_cast<char*>(word));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            std::fprintf(stderr, "cannot start %s\n", argv[0]);
        });
        ASSERT_TRUE(end.started);
        char returned[32];
        std::snprintf(returned, sizeof returned, "returned 0x%08x\n", static_cast<unsigned>(c.failure));
        EXPECT_NE(end.written.find(returned), std::string::npos) << end.written;
        EXPECT_NE(end.written.find(c.line), std::string::npos) << end.written;
    }
}

}  // namespace
