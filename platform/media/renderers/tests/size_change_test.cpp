// A stream that changes its picture size midway, played by the real graph into the real
// renderer: its own window takes the new size, as players' windows do.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "media.h"
#include "platform_api.h"
#include "renderers.h"
#include "renderers/window/window_video_renderer.h"
#include "window.h"
#include "window_wait.h"

namespace platform::media {
namespace {

using namespace std::chrono_literals;

// Borrowed from the unique_ptr that MakeVideo returns, to reach the window and ask its size; not
// to be used once the graph is released.
WindowVideoRenderer* window_renderer = nullptr;

std::unique_ptr<VideoRenderer> MakeVideo() {
    auto renderer = CreateWindowVideoRenderer();
    window_renderer = renderer.get();
    return renderer;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// One MPEG-TS of two encodes, 160 x 120 and then 320 x 180, a second each, joined by ffmpeg's
// concat demuxer here (the graph itself opens no list); empty when ffmpeg is missing.
std::string SizeChangingClip(const std::string& folder) {
    const std::string list = folder + "/parts.txt", clip = folder + "/sizes.ts";
    for (const char* size : {"160x120", "320x180"}) {
        // The size names the part as well, giving 160x120.ts and 320x180.ts, the names the list
        // below refers to.
        if (!Run("ffmpeg -loglevel error -y -f lavfi -i testsrc=s=" + std::string(size) +
                 ":r=25:d=1 -c:v mpeg2video -q:v 4 -f mpegts '" + folder + "/" + size + ".ts'"))
            return "";
    }
    FILE* file = std::fopen(list.c_str(), "w");
    if (!file) return "";
    // The paths are absolute, which the concat demuxer accepts only with "-safe 0".
    std::fprintf(file, "file '%s/160x120.ts'\nfile '%s/320x180.ts'\n", folder.c_str(), folder.c_str());
    // Closing writes out the buffered text, which ffmpeg must find in the list when it starts.
    std::fclose(file);
    // Copying the streams keeps each part's own picture size; encoding again would bring both to a
    // single size and leave no change to test.
    if (!Run("ffmpeg -loglevel error -y -f concat -safe 0 -i '" + list + "' -c copy -f mpegts '" + clip + "'"))
        return "";
    return clip;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return WaitServingWindows(done, limit);
}

::testing::AssertionResult ClientIs(HWND hwnd, int width, int height) {
    // A client rectangle starts at 0,0, so right and bottom are its width and height. On a
    // mismatch the message carries the size found.
    RECT client{};
    if (!GetClientRect(hwnd, &client)) return ::testing::AssertionFailure() << "the window is gone";
    if (client.right == width && client.bottom == height) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the client area is " << client.right << "x" << client.bottom;
}

// Plays the joined clip once and waits for the window to reach the second part's 320 x 180. The
// graph takes its renderer from the factory, so that is replaced before the graph is built and
// restored after its release.
TEST(SizeChange, TheRenderersOwnWindowTakesTheNewSizeMidStream) {
    ASSERT_TRUE(platform::window::DisplayAvailable()) << "no X display: run under tools/with-desktop --wm";
    char name[] = "/tmp/size-change.XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    const std::string folder = name;
    const std::string clip = SizeChangingClip(folder);
    ASSERT_NE(clip, "") << "cannot make the clip with ffmpeg: install the Debian package 'ffmpeg'";

    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RegisterClasses();
    RegisterRenderers();
    const RendererFactory saved = CurrentRendererFactory();
    // No audio factory is given: the clip has no sound, and the test then needs no sound server.
    SetRendererFactory({&MakeVideo, nullptr});
    IGraphBuilder* builder = nullptr;
    IMediaControl* control = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&builder)),
              S_OK);
    ASSERT_EQ(builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
    std::u16string wide(clip.begin(), clip.end());
    ASSERT_TRUE(SUCCEEDED(builder->RenderFile(reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr)));
    ASSERT_TRUE(window_renderer);
    HWND hwnd = window_renderer->Window();
    ::testing::AssertionResult grown = ::testing::AssertionFailure();
    ASSERT_EQ(control->Run(), S_OK);
    // The assignment keeps the latest result, so after a timeout the check below can print the
    // last size seen. The wait ends at the first match, while the picture may still be playing.
    WaitFor([&] { return bool(grown = ClientIs(hwnd, 320, 180)); }, 10s);
    EXPECT_TRUE(grown) << "the window keeps its first size after the pictures grew";

    // Both references go first, so the graph is let go while COM is still initialised and before
    // its clip is deleted.
    control->Release();
    builder->Release();
    SetRendererFactory(saved);
    CoUninitialize();
    // With an error_code, remove_all reports a failed deletion there instead of throwing, so
    // leftover files do not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace platform::media
