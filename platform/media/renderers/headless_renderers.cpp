/*
 * Implements renderers without a screen or a sound device that still keep a graph's timing: video
 * remembers the last frame and counts, audio blocks its writer against the system clock as a
 * device with a small buffer would. Writes and end-of-stream calls carry a generation, which lets
 * the audio side drop what was sent before a flush. Its Write and EndOfStream wait in WaitUntil,
 * and Run, Pause, Stop and Flush change the state under the same mutex and wake them. The end of a
 * segment goes back to the graph through the events pointer given to Connect.
 */
#include "renderers/headless_renderers.h"
#include "file/media_time.h"

#include <chrono>

namespace platform::media {

namespace {
// How far ahead of the clock a sound device takes samples; writes block beyond it.
constexpr REFERENCE_TIME kDeviceLead = 2000000;  // 200 ms
}  // namespace

HRESULT HeadlessVideoRenderer::Connect(const VideoFormat& format, RendererEvents* events) {
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = format;
    events_ = events;
    // Takes the window's own mutex while the renderer's is held; the window methods never take the
    // renderer's, so the two cannot deadlock.
    window_.SetWindowPosition(0, 0, format.width, format.height);
    return S_OK;
}

void HeadlessVideoRenderer::Present(const VideoFrame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = frame;
    ++presented_;
}

void HeadlessVideoRenderer::Run() {
    // A real renderer's window appears when the graph first runs.
    window_.PutVisible(OATRUE);
}

void HeadlessVideoRenderer::EndOfStream(Generation generation) {
    // Frames arrive at their time, so the last one is already "on screen".
    if (events_) events_->EndOfSegmentReached(generation);
}

HRESULT HeadlessVideoWindow::PutWindowStyle(LONG style) {
    std::lock_guard<std::mutex> lock(mutex_);
    style_ = style;
    return S_OK;
}

HRESULT HeadlessVideoWindow::GetWindowStyle(LONG* style) {
    if (!style) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *style = style_;
    return S_OK;
}

HRESULT HeadlessVideoWindow::PutVisible(LONG visible) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Any nonzero value is stored as OATRUE, so a caller that passes 1 reads back -1.
    visible_ = visible ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT HeadlessVideoWindow::GetVisible(LONG* visible) {
    if (!visible) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *visible = visible_;
    return S_OK;
}

HRESULT HeadlessVideoWindow::PutOwner(OAHWND owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    owner_ = owner;
    return S_OK;
}

HRESULT HeadlessVideoWindow::GetOwner(OAHWND* owner) {
    if (!owner) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *owner = owner_;
    return S_OK;
}

HRESULT HeadlessVideoWindow::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
    // Refused before anything is stored, so the old position stays.
    if (width < 0 || height < 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept as edges, which GetWindowPosition turns back into a size: left 10 and width 320 are
    // stored as 10 and 330.
    position_ = {left, top, left + width, top + height};
    return S_OK;
}

HRESULT HeadlessVideoWindow::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
    if (!left || !top || !width || !height) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *left = position_.left;
    *top = position_.top;
    *width = position_.right - position_.left;
    *height = position_.bottom - position_.top;
    return S_OK;
}

VideoFrame HeadlessVideoRenderer::LastFrame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}

long HeadlessVideoRenderer::PresentedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return presented_;
}

HRESULT HeadlessAudioRenderer::Connect(const AudioFormat& format, RendererEvents* events) {
    // Write divides by the channel count and works out lengths from the rate, so neither may be
    // zero.
    if (format.sample_rate <= 0 || format.channels < 1 || format.channels > 2) return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = format;
    events_ = events;
    return S_OK;
}

// Called with the lock held and returns with it held; it is given up only while sleeping, which
// lets Run, Stop or Flush in. True means the clock has reached `until` while running; false means
// a stop or another generation has made the wait pointless.
bool HeadlessAudioRenderer::WaitUntil(std::unique_lock<std::mutex>& lock, REFERENCE_TIME until, Generation generation) {
    for (;;) {
        if (generation_ != generation || stopped_) return false;
        REFERENCE_TIME now = SystemClock().Now();
        if (running_ && now >= until) return true;
        // Short waits: the clock is read, not signalled.
        REFERENCE_TIME left = running_ ? until - now : kUnitsPerSecond;
        // At most 20 ms per sleep, also while paused. Dividing by 10 turns units of 100 ns into
        // microseconds, and the added 1 keeps the sleep from being zero.
        if (left > 200000) left = 200000;
        wake_.wait_for(lock, std::chrono::microseconds(left / 10 + 1));
    }
}

HRESULT HeadlessAudioRenderer::Write(const AudioBuffer& buffer) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A buffer from before the last flush is dropped without waiting, while a newer generation is
    // taken over as the current one.
    if (buffer.generation < generation_ || stopped_) return S_FALSE;
    generation_ = buffer.generation;
    long long frames = static_cast<long long>(buffer.samples.size()) / format_.channels;
    // 9600 samples of stereo at 48000 Hz are 4800 frames, or 1000000 units. Due at 5000000, the
    // buffer is taken once the clock reaches 4000000, which is 100 ms ahead of its time.
    REFERENCE_TIME length = UnitsFromSamples(frames, format_.sample_rate);
    // A device takes samples until its buffer holds kDeviceLead of sound.
    if (!WaitUntil(lock, buffer.due + length - kDeviceLead, buffer.generation)) return S_FALSE;
    // Counted only after the wait, so a buffer given up by a stop or a flush adds nothing.
    played_ += frames;
    end_of_last_ = buffer.due + length;
    return S_OK;
}

void HeadlessAudioRenderer::Run() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
    stopped_ = false;
    wake_.notify_all();
}

void HeadlessAudioRenderer::Pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    // A paused renderer accepts buffers again after a stop, but their writers block until Run,
    // because WaitUntil succeeds only while running.
    stopped_ = false;
    wake_.notify_all();
}

void HeadlessAudioRenderer::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    stopped_ = true;
    // Forgets the old sound, so a later end of stream with nothing written does not wait for it.
    end_of_last_ = 0;
    wake_.notify_all();
}

void HeadlessAudioRenderer::Flush(Generation generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    // It is the changed number that makes a waiting Write or EndOfStream give up; the wake-up only
    // makes them notice sooner.
    generation_ = generation;
    end_of_last_ = 0;
    wake_.notify_all();
}

void HeadlessAudioRenderer::EndOfStream(Generation generation) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (generation < generation_) return;
    generation_ = generation;
    // The end is reached when the last sample written has been heard.
    if (!WaitUntil(lock, end_of_last_, generation)) return;
    // Released before the callback, so that a handler calling back into this renderer does not
    // block on the mutex.
    lock.unlock();
    if (events_) events_->EndOfSegmentReached(generation);
}

// Counts frames, so a stereo pair is one, and runs on over stops and flushes.
long long HeadlessAudioRenderer::SamplesPlayed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return played_;
}

}  // namespace platform::media
