// A filter graph as the programs make it, for the media tests, benchmarks, the fuzz target and
// the checker: the filter graph manager with the interfaces the programs ask it for and, for
// framestepper's graph, an RGB24 sample grabber added before RenderFile. Released in the
// programs' order, the grabber first and the graph last.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform_api.h"

namespace pictorn_testing {

// Where the graph's classes come from: the COM class table, as the programs make them (after
// platform::media::RegisterClasses), or the media module's makers called directly, which keeps
// the class table out of the fuzz target's path.
enum class ClassSource { kClassTable, kMediaModule };

// The RGB24 picture the grabber connected: bottom-up rows padded to four bytes.
struct GrabbedPicture {
    bool has_header = false;  // the connected type carried a VIDEOINFOHEADER
    BITMAPINFOHEADER header{};
    int stride = 0;
    std::vector<BYTE> bits;  // one sample (lSampleSize bytes)
};

// Bytes a row of a bottom-up RGB24 picture: whole pixels, padded to four bytes.
inline int Rgb24RowBytes(int width) { return (width * 3 + 3) & ~3; }

struct GraphHandles {
    IGraphBuilder* builder = nullptr;
    IMediaControl* control = nullptr;
    IMediaEventEx* events = nullptr;
    IMediaSeeking* seeking = nullptr;
    IBaseFilter* grabber_filter = nullptr;
    ISampleGrabber* grabber = nullptr;
    // The call that failed last in Create, StepInFrames or ConnectedPicture ("RenderFile" is
    // Render's); null while none did.
    const char* failed_call = nullptr;

    GraphHandles() = default;
    GraphHandles(const GraphHandles&) = delete;
    GraphHandles& operator=(const GraphHandles&) = delete;
    ~GraphHandles() { Release(); }

    // Stage 2 of the programs: the graph, its interfaces and, with `with_grabber`, the grabber
    // restricted to RGB24 in the graph. S_OK, or the first call's result that was not, that
    // call named in failed_call; what was made is kept until Release.
    HRESULT Create(bool with_grabber, ClassSource source = ClassSource::kClassTable);
    // RenderFile of a path given in UTF-8.
    HRESULT Render(const std::string& path);
    // framestepper's stage 3 after RenderFile: the grabber buffers a sample in one-shot mode,
    // positions in frames. All three calls are made whatever the others give; the first
    // failure, or S_OK.
    HRESULT StepInFrames();
    // The segment [current, stop] in absolute positions (one frame: both the same).
    HRESULT PlaySegment(LONGLONG current, LONGLONG stop);
    // The event that ends a segment: EC_COMPLETE, EC_ERRORABORT or EC_USERABORT, whichever
    // comes first within `limit`; 0 when none came. Other events are passed over.
    LONG WaitForEnd(std::chrono::milliseconds limit);
    // The grabber's connected type: `picture` sized for one sample.
    HRESULT ConnectedPicture(GrabbedPicture* picture);
    // The sample the grabber holds, copied into `picture` (sized by ConnectedPicture).
    HRESULT Grab(GrabbedPicture* picture);
    void Release();
};

}  // namespace pictorn_testing
