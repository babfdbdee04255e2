// A playback stream on the desktop's sound server (PulseAudio's client library; PipeWire
// serves the same protocol). It takes interleaved PCM in the decoder's format, resamples it
// to what the server prefers, and tells how far playback has got, corrected for the
// server's and the device's latency, so that it can drive a clock. A server that goes away
// is looked for again, every half second, for the life of the output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform_api.h"

namespace platform::media {

// A count of sample frames (one sample of every channel) at a stream's rate.
using SampleCount = std::int64_t;

enum class PcmSample { kS16, kFloat };

struct PcmFormat {
    int sample_rate = 0;
    int channels = 0;
    PcmSample sample = PcmSample::kS16;
};

class PulseOutput {
public:
    // Connects to the server and opens a stream at the server's own rate and channel count.
    // Gives up after `connect_timeout_ms` when no server answers; `error` says why.
    static std::unique_ptr<PulseOutput> Open(const PcmFormat& input, const std::string& stream_name,
                                             int connect_timeout_ms, std::string* error);
    virtual ~PulseOutput() = default;

    // The output's epoch, moved on by each Flush and Cancel, and when a new stream takes the
    // place of one the server lost. A write given an older one writes nothing, so that a
    // caller can tie its data to the segment (and the stream) it checked. Its own word: the
    // graph's segments are counted by their generation, which this does not follow.
    using Epoch = std::uint64_t;
    virtual Epoch CurrentEpoch() = 0;
    // Queues `frames` frames of input. Blocks while the server's buffer is full; false when
    // Cancel or Flush interrupted it (part of the data may have gone) or the stream failed.
    virtual bool Write(const void* samples, int frames) = 0;
    virtual bool Write(const void* samples, int frames, Epoch epoch) = 0;
    // Queues silence, as for a gap between two buffers.
    virtual bool WriteSilence(REFERENCE_TIME duration, Epoch epoch) = 0;
    // Writes out what the resampler still holds; before Drain at the end of a stream.
    virtual void FlushResampler() = 0;
    // Drops everything queued and not yet heard (a seek). Interrupts a blocked Write.
    virtual void Flush() = 0;
    // Makes a blocked Write return false; later writes block again.
    virtual void Cancel() = 0;
    // Holds or resumes playback (cork); the queued data stays.
    virtual void SetPaused(bool paused) = 0;
    virtual bool Paused() const = 0;
    // Calls `done` on the output's own thread once everything queued has been heard (with
    // the output's lock held: `done` must not call back into it), or at once should the
    // stream have failed, unless a Flush comes first (then never). One request at a time; a
    // new one replaces the last.
    virtual void Drain(void (*done)(void* context), void* context) = 0;

    // How long until a sample queued now is heard: what is queued plus the device's latency.
    // False while the server has not told the timing yet.
    virtual bool Latency(REFERENCE_TIME* latency) = 0;
    // Asks the server for its timing and waits for the answer, so that Latency is known and
    // fresh: before the first sample of a run is placed.
    virtual void RefreshTiming() = 0;
    // Where playback is in the stream's own time line (heard so far since the stream opened):
    // negative while the device still plays what it had before the stream's first sample.
    virtual bool Position(REFERENCE_TIME* position) = 0;
    // The end of what was written, in the same time line.
    virtual bool Written(REFERENCE_TIME* written) = 0;
    // True while data is flowing to the device: not paused, not waiting to fill up, not run dry.
    virtual bool Playing() = 0;

    // The server went away or dropped the stream: nothing written is heard, and writes return
    // at once. Once a server answers again at the address, a new stream at the same format,
    // held or playing as the output was last set, ends this.
    virtual bool Failed() = 0;

    virtual int OutputRate() const = 0;
    virtual int OutputChannels() const = 0;
};

}  // namespace platform::media
