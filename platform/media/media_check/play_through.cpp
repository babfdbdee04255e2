/*
 * Plays one file through a graph whose renderers record what reaches them, and joins that record
 * with the graph's own results. PlayThrough keeps a WatchingRenderers alive for the length of one
 * Play, so the graph made inside it gets WatchingVideo and WatchingAudio, which pass their calls
 * on to the headless bases and count into the one Watched behind Seen. That record belongs to the
 * whole process and is reset at the start of a play, so two plays must not overlap. The counts are
 * copied out once Play has returned and its graph is gone.
 */
#include "play_through.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "frame_number.h"
#include "graph_handles.h"
#include "media.h"
#include "renderers/headless_renderers.h"

namespace media_check {

namespace {

using platform::media::AudioBuffer;
using platform::media::AudioFormat;
using platform::media::HeadlessAudioRenderer;
using platform::media::HeadlessVideoRenderer;
using platform::media::RendererEvents;
using platform::media::RendererFactory;
using platform::media::VideoFormat;
using platform::media::VideoFrame;

// Room for a slow start and a loaded machine past the file's own length.
constexpr double kBoundFactor = 2.0;
constexpr LONG kBoundSlackMs = 10000;
constexpr LONG kBoundMaxMs = 120000;
constexpr double kMediaTimeUnitsPerSecond = 1e7;

// What the renderers of the one graph being played saw; they run on the graph's threads.
struct Watched {
    std::mutex mutex;
    long shown = 0;
    long out_of_order = 0;
    int first = -1;
    int last = -1;
    bool sound = false;
    long long sound_samples = 0;
};
Watched& Seen() {
    static Watched watched;
    return watched;
}

class WatchingVideo : public HeadlessVideoRenderer {
public:
    HRESULT Connect(const VideoFormat& format, RendererEvents* events) override {
        // Kept here as well because Present needs the size and stride to read the number out of
        // the raw pixels.
        format_ = format;
        return HeadlessVideoRenderer::Connect(format, events);
    }
    void Present(const VideoFrame& frame) override {
        HeadlessVideoRenderer::Present(frame);
        // Read before the lock is taken, so going through the pixels does not hold up the audio
        // thread, which counts under the same mutex.
        int drawn = pictorn_testing::FrameIndexOf(frame.pixels->Data(), format_.width, format_.height, format_.stride);
        Watched& w = Seen();
        std::lock_guard<std::mutex> lock(w.mutex);
        // Compared with the picture just before, not with the highest so far, and a repeat counts
        // too: 0, 1, 1, 3, 2 gives two, while 5, 3, 4 gives one.
        if (w.shown > 0 && drawn <= w.last) ++w.out_of_order;
        if (w.shown == 0) w.first = drawn;
        w.last = drawn;
        ++w.shown;
    }

private:
    VideoFormat format_;
};

class WatchingAudio : public HeadlessAudioRenderer {
public:
    HRESULT Connect(const AudioFormat& format, RendererEvents* events) override {
        HRESULT hr = HeadlessAudioRenderer::Connect(format, events);
        Watched& w = Seen();
        std::lock_guard<std::mutex> lock(w.mutex);
        w.sound = SUCCEEDED(hr);
        return hr;
    }
    HRESULT Write(const AudioBuffer& buffer) override {
        HRESULT hr = HeadlessAudioRenderer::Write(buffer);
        Watched& w = Seen();
        std::lock_guard<std::mutex> lock(w.mutex);
        // S_FALSE means the buffer was dropped by a stop or a flush, so only S_OK counts. The size
        // covers all channels: 100 ms of stereo at 48000 Hz adds 9600.
        if (hr == S_OK) w.sound_samples += static_cast<long long>(buffer.samples.size());
        return hr;
    }
};

// Graphs made while it lives use the watching renderers.
class WatchingRenderers {
public:
    // The old factory is fetched before the body replaces it; the destructor puts it back, also
    // when Play returns early.
    WatchingRenderers() : before_(platform::media::CurrentRendererFactory()) {
        Watched& w = Seen();
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            w.shown = w.out_of_order = 0;
            w.first = w.last = -1;
            w.sound = false;
            w.sound_samples = 0;
        }
        RendererFactory factory;
        factory.create_video = [] { return std::unique_ptr<platform::media::VideoRenderer>(new WatchingVideo); };
        factory.create_audio = [] { return std::unique_ptr<platform::media::AudioRenderer>(new WatchingAudio); };
        platform::media::SetRendererFactory(factory);
    }
    ~WatchingRenderers() { platform::media::SetRendererFactory(before_); }

private:
    RendererFactory before_;
};

// Plays `path` once; fills everything but what the renderers saw.
void Play(const std::string& path, PlayResult& result) {
    // Local, so every return below releases the graph while the watching factory is still
    // installed.
    pictorn_testing::GraphHandles graph;
    HRESULT hr = graph.Create(false);
    if (hr != S_OK) {
        result.failure = HresultText(graph.failed_call, hr);
        return;
    }
    result.render = graph.Render(path);
    if (FAILED(result.render)) {
        result.failure = HresultText("RenderFile", result.render);
        return;
    }
    LONGLONG duration = 0;
    graph.seeking->GetDuration(&duration);
    result.duration = duration / kMediaTimeUnitsPerSecond;
    // Twice the duration plus the slack, capped: a 3 s file gets 16000 ms, a 60 s file would get
    // 130000 and is held to 120000. A duration of 0 still leaves 10000 ms.
    result.bound_ms = static_cast<LONG>(
        std::min<double>(kBoundMaxMs, result.duration * kBoundFactor * kMillisecondsPerSecond + kBoundSlackMs));
    // The counter is a running total for the process, so this play's share is the difference
    // between two readings.
    long long dropped_before = platform::media::LatePicturesDropped();
    auto start = std::chrono::steady_clock::now();
    hr = graph.control->Run();
    if (FAILED(hr)) {
        result.failure = HresultText("Run", hr);
    } else {
        // When the bound runs out first, the seconds measured below are roughly the bound itself
        // and not the length of the play.
        graph.events->WaitForCompletion(result.bound_ms, &result.end);
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    result.late_dropped = platform::media::LatePicturesDropped() - dropped_before;
    // Drained also after a failed Run, and before the graph that owns the event interface goes out
    // of scope.
    result.events.Drain(graph.events);
}

}  // namespace

PlayResult PlayThrough(const std::string& path) {
    PlayResult result;
    {
        WatchingRenderers watching;
        Play(path, result);
    }
    // The graph is released: its threads are joined and the renderers gone.
    Watched& w = Seen();
    std::lock_guard<std::mutex> lock(w.mutex);
    result.shown = w.shown;
    result.out_of_order = w.out_of_order;
    result.first = w.first;
    result.last = w.last;
    result.sound = w.sound;
    result.sound_samples = w.sound_samples;
    return result;
}

}  // namespace media_check
