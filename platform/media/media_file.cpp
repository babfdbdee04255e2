/*
 * Opens a media file on its own descriptor, feeds it to libavformat through callbacks, and works
 * out when the frames of a video stream are shown. Open builds descriptor, I/O context and format
 * context in that order, and the destructor takes them down in reverse, also for an object that
 * Open gives up half built. Read and Interrupted look at the same abort flag, which is how another
 * thread ends a blocked read. VideoFrameTimes tries the container's index first and then packet
 * scans; ScanPackets and FirstFrameDelay open the path again for this, so the playing context
 * keeps its position.
 */
#include "media_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace platform::media {

namespace {

constexpr int kIoBufferSize = 64 * 1024;
// The longest a waiting read goes without looking at the abort flag.
constexpr int kPollMs = 50;

// Turns an errno into the HRESULT a caller on the platform expects. For a missing "/a/b.avi" the
// folder "/a" is checked as well; a bare name or a file directly under the root has no folder to
// check and counts as a missing file.
HRESULT OpenError(int err, const std::string& path) {
    switch (err) {
    case ENOENT: {
        // The platform tells a missing folder from a missing file.
        std::string::size_type slash = path.rfind('/');
        struct stat st;
        if (slash != std::string::npos && slash > 0 && stat(path.substr(0, slash).c_str(), &st) != 0)
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    case ENOTDIR:
    case ENAMETOOLONG:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR:
        return E_ACCESSDENIED;
    default:
        return E_FAIL;
    }
}

}  // namespace

// Reads up to the terminating zero, so `path` must be non-null and terminated.
std::string PathToUtf8(const WCHAR* path) {
    std::string out;
    for (size_t i = 0; path[i]; ++i) {
        std::uint32_t c = path[i];
        // Looking one unit ahead stays inside the string: after the last character it meets the
        // terminator, which is no low surrogate.
        if (c >= 0xD800 && c <= 0xDBFF && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of `i`
            // keeps the second half from being taken for an unpaired surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte carries the top bits and each following byte six more: U+00E9 becomes
            // C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The read callback of the I/O context. It returns as soon as it has some bytes, even fewer than
// asked for, and reports the end as AVERROR_EOF because libavformat does not take 0 for it.
int MediaFile::Read(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<MediaFile*>(opaque);
    for (;;) {
        // Checked on every round, so an abort is seen after a signal and after each poll as well
        // as on entry.
        if (self->Aborted()) return AVERROR_EXIT;
        ssize_t n = read(self->fd_, buf, static_cast<size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return AVERROR(errno);
        // A pipe without data: wait in short steps so an abort is seen.
        pollfd pfd = {self->fd_, POLLIN, 0};
        poll(&pfd, 1, kPollMs);
    }
}

std::int64_t MediaFile::Seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<MediaFile*>(opaque);
    // A question about the size, not a move: the position must stay as it is. Anything but a
    // regular file has no size to give.
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        if (fstat(self->fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        return st.st_size;
    }
    // AVSEEK_FORCE is libavformat's own flag and has to be masked out, since lseek knows only the
    // plain whence values.
    off_t r = lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : r;
}

int MediaFile::Interrupted(void* opaque) { return static_cast<MediaFile*>(opaque)->Aborted() ? 1 : 0; }

HRESULT MediaFile::Open(const std::string& utf8_path, std::unique_ptr<MediaFile>* out) {
    // Owned from the start, so each early return below runs the destructor on whatever has been
    // set up by then.
    std::unique_ptr<MediaFile> file(new MediaFile);
    file->path_ = utf8_path;
    // Non-blocking, so a pipe that stops delivering cannot hold a read forever.
    file->fd_ = open(utf8_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file->fd_ < 0) return OpenError(errno, utf8_path);
    struct stat st;
    if (fstat(file->fd_, &st) != 0) return OpenError(errno, utf8_path);
    if (S_ISDIR(st.st_mode)) return E_ACCESSDENIED;
    // Pipes and devices are read forwards only; they get no seek callback and no packet scan.
    file->seekable_ = S_ISREG(st.st_mode);
    file->size_at_open_ = st.st_size;

    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) return E_OUTOFMEMORY;
    file->io_ = avio_alloc_context(buffer, kIoBufferSize, 0, file.get(), &MediaFile::Read, nullptr,
                                   file->seekable_ ? &MediaFile::Seek : nullptr);
    // Until the I/O context exists the buffer is still ours to free; from then on it is released
    // through the context.
    if (!file->io_) {
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    file->io_->seekable = file->seekable_ ? AVIO_SEEKABLE_NORMAL : 0;

    AVFormatContext* context = avformat_alloc_context();
    if (!context) return E_OUTOFMEMORY;
    context->pb = file->io_;
    // Tells libavformat that the I/O context is not its own, so closing the input leaves `io_` for
    // the destructor to free.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->interrupt_callback.callback = &MediaFile::Interrupted;
    context->interrupt_callback.opaque = file.get();
    int err = avformat_open_input(&context, utf8_path.c_str(), nullptr, nullptr);
    if (err < 0) {
        // avformat_open_input frees the context on failure.
        return err == AVERROR_INVALIDDATA || err == AVERROR_EOF ? VFW_E_UNKNOWN_FILE_TYPE : VFW_E_INVALID_FILE_FORMAT;
    }
    // Stored only after the open succeeded: a failed one has already freed the context, and the
    // destructor would close it a second time.
    file->context_ = context;
    if (avformat_find_stream_info(context, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;
    *out = std::move(file);
    return S_OK;
}

// True when the file is now shorter than at opening, or can no longer be examined. Growth does not
// count, and a pipe is never reported.
bool MediaFile::Shrunk() const {
    struct stat st;
    return seekable_ && (fstat(fd_, &st) != 0 || st.st_size < size_at_open_);
}

MediaFile::~MediaFile() {
    // The format context goes first because it still refers to the I/O context, and the descriptor
    // last because the callbacks use it.
    if (context_) avformat_close_input(&context_);
    if (io_) {
        // Freed through the context and not through the pointer from Open, since libavformat may
        // have replaced the buffer in the meantime.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) close(fd_);
}

REFERENCE_TIME MediaFile::Duration() const {
    if (!context_ || context_->duration == AV_NOPTS_VALUE || context_->duration <= 0) return 0;
    // From microseconds to units of 100 ns: 2500000 becomes 25000000. av_rescale keeps the product
    // from overflowing on the way.
    return av_rescale(context_->duration, 10000000, AV_TIME_BASE);
}

// When this returns false, `times` may already hold part of the list.
bool MediaFile::ExactIndexTimes(int index, std::vector<std::int64_t>* times) const {
    // AVI's index lists every chunk with its frame number as timestamp; it is exact when it
    // has one entry of data per frame the header counts and no frame is reordered.
    AVStream* stream = context_->streams[index];
    if (std::strcmp(context_->iformat->name, "avi") != 0 || stream->codecpar->video_delay != 0) return false;
    int count = avformat_index_get_entries_count(stream);
    if (count <= 0 || count != stream->nb_frames) return false;
    times->clear();
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        // An entry without data brings no picture of its own, so one of them is enough to give up
        // the index and leave the stream to the packet scan.
        if (!entry || entry->size <= 0) return false;
        times->push_back(entry->timestamp);
    }
    return true;
}

// Decodes from the start of a separate opening until the first frame comes out, and returns that
// frame's time stamp minus the decoding time of the stream's first packet. If the first packet has
// 0 and the first frame is stamped 80, the delay is 80. `fallback` comes back when opening,
// decoding or either time stamp fails.
std::int64_t MediaFile::FirstFrameDelay(int index, std::int64_t fallback) const {
    constexpr int kPacketLimit = 64;
    std::unique_ptr<MediaFile> probe;
    if (FAILED(Open(path_, &probe))) return fallback;
    AVFormatContext* context = probe->context_;
    const AVCodecParameters* par = context->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::int64_t delay = fallback;
    // One thread, as the playing decoder for such a stream: frame threads would shift stamps.
    if (decoder && packet && frame && avcodec_parameters_to_context(decoder, par) >= 0 &&
        (decoder->pkt_timebase = context->streams[index]->time_base, decoder->thread_count = 1,
         avcodec_open2(decoder, codec, nullptr) >= 0)) {
        std::int64_t first_dts = AV_NOPTS_VALUE;
        bool found = false;
        // Only packets of this stream count towards the limit, so interleaved sound does not use
        // it up.
        for (int read = 0; !found && read < kPacketLimit && av_read_frame(context, packet) >= 0;) {
            if (packet->stream_index == index) {
                ++read;
                if (first_dts == AV_NOPTS_VALUE) first_dts = packet->dts;
                avcodec_send_packet(decoder, packet);
                // A decoder that still holds frames back gives none here, and the loop feeds it
                // the next packet.
                if (avcodec_receive_frame(decoder, frame) == 0) {
                    if (frame->best_effort_timestamp != AV_NOPTS_VALUE && first_dts != AV_NOPTS_VALUE) {
                        delay = frame->best_effort_timestamp - first_dts;
                    }
                    // Set even without a usable time stamp: later frames would not give the delay
                    // of the first.
                    found = true;
                }
            }
            av_packet_unref(packet);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return delay;
}

// Collects the times of one stream's packets in file order, without decoding. The lists are only
// appended to and the flags only cleared, so each scan needs a fresh `out`. With `as_stored` the
// times are those the file itself holds.
bool MediaFile::ScanPackets(int index, bool as_stored, PacketTimes* out) const {
    // A second context, so the scan leaves the playing one where it is.
    std::unique_ptr<MediaFile> scan;
    // The index is only meaningful if the second opening found the same number of streams.
    if (FAILED(Open(path_, &scan)) || scan->context_->nb_streams != context_->nb_streams) return false;
    AVFormatContext* context = scan->context_;
    // Keeps libavformat from filling in missing times, which would hide that the file has none.
    if (as_stored) context->flags |= AVFMT_FLAG_NOFILLIN;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    std::int64_t last = AV_NOPTS_VALUE;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return false;
    while (av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == index && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
            if (packet->dts == AV_NOPTS_VALUE || (last != AV_NOPTS_VALUE && packet->dts <= last))
                out->dts_each_later = false;
            // A missing decoding time is carried on from the packet before: 10, then a gap with
            // duration 2, then a gap without duration give 10, 12, 13.
            std::int64_t d = packet->dts != AV_NOPTS_VALUE ? packet->dts
                             : last != AV_NOPTS_VALUE     ? last + (packet->duration > 0 ? packet->duration : 1)
                                                          : 0;
            last = d;
            out->dts.push_back(d);
            if (packet->pts == AV_NOPTS_VALUE) out->all_pts = false;
            // Stored even when missing, so `pts` and `dts` keep one entry per packet and stay the
            // same length.
            out->pts.push_back(packet->pts);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return true;
}

// Tries the sources from the most to the least exact: the index, complete presentation times,
// stored decoding times moved by the decoder's delay, and last a guess. `timing` tells which kind
// the result is.
bool MediaFile::VideoFrameTimes(int index, std::vector<std::int64_t>* times, FrameTiming* timing) const {
    *timing = FrameTiming::kPresentation;
    if (ExactIndexTimes(index, times)) return true;
    // The scans open the path a second time and read it to the end, which a pipe does not allow
    // without taking data from the playing reader.
    if (!seekable_) return false;
    PacketTimes scanned;
    if (!ScanPackets(index, false, &scanned)) return false;
    std::vector<std::int64_t>& pts = scanned.pts;
    std::vector<std::int64_t>& dts = scanned.dts;
    const bool all_pts = scanned.all_pts;
    // Where presentation times are missing, whether every packet has a decoding time of its
    // own: the demuxer's filled-in ones do not tell.
    PacketTimes stored;
    // The second scan runs only when presentation times are missing. Equal counts make sure that
    // both scans saw the same packets.
    const bool dts_slots = !all_pts && ScanPackets(index, true, &stored) && stored.dts_each_later &&
                           stored.dts.size() == dts.size();
    if (all_pts) {
        *times = std::move(pts);
    } else if (dts_slots) {
        // The decoder stamps each frame with the decoding time of the packet that brought
        // it out, as many packets late as it holds frames back.
        *timing = FrameTiming::kDecodeSlots;
        // With stored times 0, 40, 80 and one frame of reordering, the step and the fallback delay
        // are 40, and the frames land on 40, 80, 120.
        std::int64_t step = stored.dts.size() >= 2 ? stored.dts[1] - stored.dts[0] : 1;
        std::int64_t delay = FirstFrameDelay(index, context_->streams[index]->codecpar->video_delay * step);
        for (std::int64_t& t : stored.dts) t += delay;
        *times = std::move(stored.dts);
    } else {
        // MPEG-PS leaves the times of reference frames out. Frames are shown in steps of the
        // decoding times, delayed by the reordering: the k-th shown frame is at the k-th
        // decoding time plus the delay of the first one shown.
        *timing = FrameTiming::kGuessed;
        std::int64_t min_pts = INT64_MAX;
        for (std::int64_t p : pts)
            if (p != AV_NOPTS_VALUE && p < min_pts) min_pts = p;
        std::vector<std::int64_t> sorted = dts;
        std::sort(sorted.begin(), sorted.end());
        // With decoding times 100, 200, 300 and 200 as the smallest known presentation time, the
        // delay is 100 and the frames get 200, 300, 400. Without any known presentation time it is
        // 0.
        std::int64_t delay = (min_pts != INT64_MAX && !sorted.empty()) ? min_pts - sorted.front() : 0;
        // A frame cannot be shown before it is decoded, so a negative delay is not applied.
        if (delay < 0) delay = 0;
        for (std::int64_t& t : sorted) t += delay;
        *times = std::move(sorted);
    }
    // Packets come in decoding order, so presentation times such as 0, 120, 40, 80 have to be
    // sorted. Equal times then collapse into one, and the list can be shorter than the number of
    // packets.
    std::sort(times->begin(), times->end());
    times->erase(std::unique(times->begin(), times->end()), times->end());
    return true;
}

}  // namespace platform::media
