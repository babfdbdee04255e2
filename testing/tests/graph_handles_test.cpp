// The graph as the tests and tools make it: every interface there, the grabber connected in
// RGB24, and the path given in UTF-8 reaching RenderFile whatever its characters.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "child_process.h"
#include "graph_handles.h"
#include "media.h"

namespace pictorn_testing {
namespace {

class GraphHandlesTest : public ::testing::Test {
protected:
    // The classes are registered here because Create takes them from the COM class table unless
    // told otherwise.
    void SetUp() override {
        char folder[] = "/tmp/pictorn-graph-handles-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        folder_ = folder;
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        platform::media::RegisterClasses();
    }
    // The graphs are locals of the test bodies, so their interfaces are released before
    // CoUninitialize runs.
    void TearDown() override {
        CoUninitialize();
        std::filesystem::remove_all(folder_);
    }
    // A second of 160 x 120 pictures in `name`, made with the ffmpeg command.
    std::string Clip(const std::string& name) {
        const std::string path = folder_ + "/" + name;
        std::string output;
        // The path is a single argument with no shell in between, so spaces and non-ASCII letters
        // need no quoting.
        int code = RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=160x120:d=1",
                               "-c:v", "mpeg4", path},
                              &output, ErrorOutput::kWithOutput);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_EQ(0, code) << "the ffmpeg command is needed (apt-get install ffmpeg; scripts/setup.sh does): "
                           << output;
        return path;
    }

    std::string folder_;
};

TEST_F(GraphHandlesTest, MakesFramestepperGraphOnAPathOfAnyCharacters) {
    // Plain ASCII, then a space with two-byte letters, then Hangul with an emoji that takes two
    // UTF-16 units, which tests the conversion in Render.
    for (const char* name : {"plain.avi", "Müller Straße.avi", "한국어 🎬.avi"}) {
        SCOPED_TRACE(name);
        const std::string path = Clip(name);
        GraphHandles graph;
        ASSERT_EQ(S_OK, graph.Create(true)) << graph.failed_call;
        // The handles have different interface types; the casts give the list one common type.
        for (IUnknown* handle : {static_cast<IUnknown*>(graph.builder), static_cast<IUnknown*>(graph.control),
                                 static_cast<IUnknown*>(graph.events), static_cast<IUnknown*>(graph.seeking),
                                 static_cast<IUnknown*>(graph.grabber_filter), static_cast<IUnknown*>(graph.grabber)})
            EXPECT_NE(nullptr, handle);
        ASSERT_TRUE(SUCCEEDED(graph.Render(path))) << graph.failed_call;
        GrabbedPicture picture;
        ASSERT_EQ(S_OK, graph.ConnectedPicture(&picture));
        ASSERT_TRUE(picture.has_header);
        EXPECT_EQ(160, picture.header.biWidth);
        EXPECT_EQ(120, picture.header.biHeight);
        // 160 x 3 is 480 bytes a row, already a multiple of four, and 120 rows make 57600.
        EXPECT_EQ(static_cast<size_t>(Rgb24RowBytes(160) * 120), picture.bits.size());
        ASSERT_EQ(S_OK, graph.StepInFrames());
        // Start and stop are both 3, counted in frames since StepInFrames, so the graph plays one
        // picture and completes.
        ASSERT_EQ(S_OK, graph.PlaySegment(3, 3));
        ASSERT_EQ(S_OK, graph.control->Run());
        EXPECT_EQ(EC_COMPLETE, graph.WaitForEnd(std::chrono::seconds(60)));
        // Grab relies on the size ConnectedPicture gave `picture` above.
        EXPECT_EQ(S_OK, graph.Grab(&picture));
    }
}

TEST_F(GraphHandlesTest, NamesTheCallThatFailed) {
    GraphHandles graph;
    ASSERT_EQ(S_OK, graph.Create(false, ClassSource::kMediaModule));
    // Without a grabber Create returns after the seeking interface, so this pointer keeps its
    // initial null.
    EXPECT_EQ(nullptr, graph.grabber);
    // The folder exists but the file does not, so the path converts and the failure comes from
    // RenderFile itself.
    EXPECT_TRUE(FAILED(graph.Render(folder_ + "/missing.avi")));
    EXPECT_STREQ("RenderFile", graph.failed_call);
}

}  // namespace
}  // namespace pictorn_testing
