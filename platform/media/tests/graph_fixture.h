// What the media tests share: a graph made the way the programs make it, renderers that
// record what reaches them, and waiting for events.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "clip_maker.h"
#include "graph_handles.h"
#include "media.h"
#include "platform_api.h"
#include "renderers/headless_renderers.h"

namespace media_test {

// What the recording renderers saw, across the graph's threads.
struct Record {
    std::mutex mutex;
    std::vector<int> drawn;           // frame numbers read from the pixels presented
    std::vector<long long> numbered;  // frame numbers the graph gave them
    int watched = 0;                  // of them, those handed on to be watched only
    long long audio_samples = 0;
    int user_aborts_to_send = 0;
    platform::media::VideoFormat video_format;  // as the video renderer was last connected
};
Record& Recorded();
void ResetRecord();

// Renderer factories for the tests: recording ones; one whose sound device cannot open.
platform::media::RendererFactory RecordingFactory();
platform::media::RendererFactory NoSoundFactory();
// The video renderer reports that the user closed its window when the first frame comes.
platform::media::RendererFactory ClosingWindowFactory();

// The graph's handles (graph_handles.h), made and checked as the tests want them.
struct Graph : pictorn_testing::GraphHandles {
    // Stage 2 of the programs: the graph, its interfaces and, when asked, an RGB24 grabber.
    void Create(bool with_grabber);
    // framestepper's stage 3 after RenderFile: buffered one-shot grabber, frames.
    void StepInFrames();
    // framestepper's start on `path`: made, rendered, in frames, the segment [first, first]
    // run to its end. `latest`, when given, gets the last frame; the range must start at 0.
    void StartStepping(const std::string& path, LONGLONG first = 0, LONGLONG* latest = nullptr);
    // The frame the grabber holds, by its drawn number; -1 when there is none.
    int GrabbedFrame();
};

// The next event within `timeout_ms`, its code; 0 when none came.
LONG NextEvent(IMediaEventEx* events, LONG timeout_ms);
// Seeks to frame `frame` (current and stop) and waits for its EC_COMPLETE.
bool StepTo(Graph& graph, LONGLONG frame);

using pictorn_testing::Rgb24RowBytes;

// A parameterised test's name from a clip's file name.
std::string TestNameOf(const std::string& file_name);
std::string ClipTestName(const ::testing::TestParamInfo<Clip>& info);

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace media_test
