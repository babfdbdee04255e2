// What the audio tests share: a tone maker, a recorder on the null sink's monitor and a
// pitch meter.
#pragma once

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audio_test {

constexpr int kMonitorRate = 48000;

inline std::vector<std::int16_t> Tone(double hz, int rate, int channels, double seconds, double amplitude = 0.5) {
    const int frames = static_cast<int>(seconds * rate);
    std::vector<std::int16_t> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        auto v = static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i) * channels + c] = v;
    }
    return out;
}

inline std::vector<float> ToneFloat(double hz, int rate, int channels, double seconds) {
    const int frames = static_cast<int>(seconds * rate);
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        auto v = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * i / rate));
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i) * channels + c] = v;
    }
    return out;
}

// Records the null sink's monitor (mono, 16 bit) on a thread of its own, with the time each
// block arrived, until destroyed: of the server PULSE_SERVER names, or of `server`.
class MonitorRecorder {
public:
    explicit MonitorRecorder(const std::string& server = "") {
        pa_sample_spec format{PA_SAMPLE_S16LE, kMonitorRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(kMonitorRate * 2 / 100);  // 10 ms blocks
        int error = 0;
        simple_ = pa_simple_new(server.empty() ? nullptr : server.c_str(), "monitor-recorder", PA_STREAM_RECORD,
                                "null.monitor", "test", &format, nullptr, &attr, &error);
        if (!simple_) {
            error_ = std::string("cannot record null.monitor (is the test run under with-desktop --sound?): ") +
                     pa_strerror(error);
            return;
        }
        start_ = std::chrono::steady_clock::now();
        thread_ = std::thread([this] { Run(); });
    }
    ~MonitorRecorder() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (simple_) pa_simple_free(simple_);
    }
    const std::string& Error() const { return error_; }
    // The monitor takes a moment to start (the sink may be waking from suspend); tests
    // start their sound once blocks arrive.
    bool WaitUntilRecording() {
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!arrivals_.empty()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<std::int16_t> Samples() {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }
    // Seconds since recording started at which the monitor first carried sound.
    double FirstSoundSeconds(int threshold = 2000) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < samples_.size(); ++i)
            if (std::abs(samples_[i]) > threshold) return SecondsOfSampleLocked(i);
        return -1;
    }
    // The wall clock (steady_clock) at which sample `index` was heard, from the block times.
    double SecondsOfSample(size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        return SecondsOfSampleLocked(index);
    }

private:
    double SecondsOfSampleLocked(size_t index) {
        // Blocks arrive once recorded; the latest arrival gives the best anchor for the count.
        if (arrivals_.empty()) return -1;
        const auto& last = arrivals_.back();
        return last.second - static_cast<double>(last.first - index) / kMonitorRate;
    }
    void Run() {
        std::vector<std::int16_t> block(kMonitorRate / 100);
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(simple_, block.data(), block.size() * 2, &error) < 0) break;
            double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            std::lock_guard<std::mutex> lock(mutex_);
            samples_.insert(samples_.end(), block.begin(), block.end());
            arrivals_.emplace_back(samples_.size(), now);
        }
    }

    pa_simple* simple_ = nullptr;
    std::string error_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::vector<std::pair<size_t, double>> arrivals_;

public:
    std::chrono::steady_clock::time_point start_;
};

struct SoundStretch {
    size_t first = 0;  // first loud sample
    size_t last = 0;   // last loud sample
    bool found = false;
};

inline SoundStretch FindSound(const std::vector<std::int16_t>& s, int threshold = 2000) {
    SoundStretch r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) > threshold) {
            if (!r.found) r.first = i;
            r.last = i;
            r.found = true;
        }
    }
    return r;
}

// Frequency by rising zero crossings over the loud stretch, leaving out its edges.
inline double MeasureHz(const std::vector<std::int16_t>& s, int threshold = 2000) {
    SoundStretch r = FindSound(s, threshold);
    if (!r.found) return 0;
    size_t margin = kMonitorRate / 20;
    if (r.last - r.first < 4 * margin) return 0;
    size_t begin = r.first + margin, end = r.last - margin;
    size_t first_crossing = 0, last_crossing = 0;
    long crossings = -1;
    for (size_t i = begin + 1; i < end; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings < 0) first_crossing = i;
            last_crossing = i;
            ++crossings;
        }
    }
    if (crossings <= 0) return 0;
    return crossings * static_cast<double>(kMonitorRate) / static_cast<double>(last_crossing - first_crossing);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace audio_test
