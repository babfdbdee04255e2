// The media module's face for the rest of the platform: the filter graph manager and the
// sample grabber (registered with the COM class table by RegisterClasses), and the hook
// through which the real renderers are plugged in.
//
// Inside, in the order a frame passes: graph/filter_graph (the COM face) and render_file
// build a Playback (graph/playback.h) on a MediaFile (file/media_file: FFmpeg's demuxer;
// file/frame_times and frame_table: every frame's time); engine/streaming_engine starts the
// threads over one EngineContext: engine/source_reader decodes, convert/video_converter makes
// the renderer's pixels, graph/sample_grabber keeps the decoded picture (and converts it to
// RGB24 when the program asks), engine/stamped_queue carries pictures to
// engine/video_scheduler, which hands them to a renderer (renderer.h; renderers/
// headless_renderers, or the real ones: renderers/window/ and renderers/pulse/); sound goes
// from the reader to engine/audio_decoder and convert/audio_converter, then to the audio
// renderer. file/media_time.h is the unit; log/media_log takes every message.
#pragma once

#include <memory>

#include "platform_api.h"
#include "renderer.h"

namespace platform::media {

// Makers of the renderers a graph uses. A null member, or no factory at all, means the
// headless renderer of that kind: frames and samples are consumed on the clock, nothing is
// shown or heard.
struct RendererFactory {
    std::unique_ptr<VideoRenderer> (*create_video)() = nullptr;
    std::unique_ptr<AudioRenderer> (*create_audio)() = nullptr;
};

// Graphs made after the call use `factory`.
void SetRendererFactory(const RendererFactory& factory);
RendererFactory CurrentRendererFactory();

// The classes behind CLSID_FilterGraph and CLSID_SampleGrabber, as CoCreateInstance calls
// them.
HRESULT CreateFilterGraph(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateSampleGrabber(IUnknown* outer, REFIID riid, void** ppv);

// Puts both classes in the COM class table. The platform calls it as the process starts
// (platform/register_modules.cpp); tests that make graphs call it in their set-up.
void RegisterClasses();

// Where the graph posts SetNotifyWindow's message; PostMessageA unless replaced (tests that
// record the posts). Null restores the default.
typedef BOOL (*MessagePoster)(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
void SetMessagePoster(MessagePoster poster);

// The decoder threads a graph gives a video stream: frame threads where its pictures carry
// timestamps of their own, else slice threads alone (frame threads would shift the decoding
// times such pictures are told by). Benchmarks decode with the same count.
int VideoDecoderThreads(bool frame_threads);

// How many times the graphs of this process have repositioned a file. A diagnostic: frame
// steps are meant to decode on without one.
long long SeekCount();

// How many pictures the graphs of this process left out because they came too late to be
// shown (the one after them was already due).
long long LatePicturesDropped();

}  // namespace platform::media
