#include "file/media_file.h"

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

#include "file/open_limits.h"
#include "log/media_log.h"

namespace platform::media {

namespace {

// Reads of a megabyte: a frame count reads a whole file, and the demuxer's reads are many
// small ones (measured: an MPEG-PS hour of 275 MB counted in 306 ms, 409 ms with 64 KB).
constexpr int kIoBufferSize = 1024 * 1024;
constexpr int kPollMs = 50;

std::atomic<long long> openings{0};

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
    case ENAMETOOLONG: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR: return E_ACCESSDENIED;
    default: return E_FAIL;
    }
}

}  // namespace

std::string PathToUtf8(const WCHAR* path) {
    std::string out;
    for (size_t i = 0; path[i]; ++i) {
        std::uint32_t c = path[i];
        if (c >= 0xD800 && c <= 0xDBFF && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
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

int MediaFile::Read(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<MediaFile*>(opaque);
    for (;;) {
        if (self->Aborted()) return AVERROR_EXIT;
        ssize_t n = read(self->fd_, buf, static_cast<size_t>(size));
        if (n > 0) {
            self->asf_padding_.CorrectRead(self->fd_, buf, static_cast<size_t>(n));
            return static_cast<int>(n);
        }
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
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        if (fstat(self->fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        return st.st_size;
    }
    off_t r = lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : r;
}

int MediaFile::RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char* url, int, AVDictionary**) {
    MediaLog(LogLevel::kWarning, "the file names another to open (%s): refused", url ? url : "?");
    return AVERROR(EPERM);
}

int MediaFile::Interrupted(void* opaque) { return static_cast<MediaFile*>(opaque)->Aborted() ? 1 : 0; }

long long MediaFile::OpeningCount() { return openings; }

HRESULT MediaFile::Open(const std::string& utf8_path, std::unique_ptr<MediaFile>* out) {
    return OpenAs(utf8_path, Opening::kFirst, out);
}

HRESULT MediaFile::OpenAgain(const MediaFile& leader, std::unique_ptr<MediaFile>* out) {
    HRESULT hr = OpenAs(leader.path_, Opening::kAgain, out);
    if (SUCCEEDED(hr)) (*out)->FollowAborts(&leader);
    return hr;
}

HRESULT MediaFile::OpenPacketsAgain(const MediaFile& leader, std::unique_ptr<MediaFile>* out) {
    HRESULT hr = OpenAs(leader.path_, Opening::kDemuxerOnly, out);
    if (SUCCEEDED(hr)) (*out)->FollowAborts(&leader);
    return hr;
}

HRESULT MediaFile::OpenAs(const std::string& utf8_path, Opening opening, std::unique_ptr<MediaFile>* out) {
    std::unique_ptr<MediaFile> file(new MediaFile);
    file->path_ = utf8_path;
    // Non-blocking, so a pipe that stops delivering cannot hold a read forever.
    file->fd_ = open(utf8_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file->fd_ < 0) return OpenError(errno, utf8_path);
    ++openings;
    struct stat st;
    if (fstat(file->fd_, &st) != 0) return OpenError(errno, utf8_path);
    if (S_ISDIR(st.st_mode)) return E_ACCESSDENIED;
    file->seekable_ = S_ISREG(st.st_mode);
    file->size_at_open_ = st.st_size;
    if (file->seekable_) file->asf_padding_ = AsfPadding::Of(file->fd_);

    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) return E_OUTOFMEMORY;
    file->io_ = avio_alloc_context(buffer, kIoBufferSize, 0, file.get(), &MediaFile::Read, nullptr,
                                   file->seekable_ ? &MediaFile::Seek : nullptr);
    if (!file->io_) {
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    file->io_->seekable = file->seekable_ ? AVIO_SEEKABLE_NORMAL : 0;

    AVFormatContext* context = avformat_alloc_context();
    if (!context) return E_OUTOFMEMORY;
    context->pb = file->io_;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->interrupt_callback.callback = &MediaFile::Interrupted;
    context->interrupt_callback.opaque = file.get();
    // The file chosen is the only one read: a playlist or reference inside it (HLS, DASH,
    // concat lists, MOV references) must not make the graph open other files or addresses.
    // Demuxers that would are not even offered, nor decoders outside the graph's.
    context->io_open = &MediaFile::RefuseNestedOpen;
    if (!LimitOpening(context)) {
        avformat_free_context(context);
        return E_OUTOFMEMORY;
    }
    int err = avformat_open_input(&context, utf8_path.c_str(), nullptr, nullptr);
    if (err < 0) {
        // avformat_open_input frees the context on failure. A format refused is one the
        // graph does not know.
        return err == AVERROR_INVALIDDATA || err == AVERROR_EOF || err == AVERROR(EINVAL) ? VFW_E_UNKNOWN_FILE_TYPE
                                                                                          : VFW_E_INVALID_FILE_FORMAT;
    }
    file->context_ = context;
    if (opening == Opening::kFirst && (context->ctx_flags & AVFMTCTX_NOHEADER) && !file->LateStreamsFit())
        return VFW_E_INVALID_FILE_FORMAT;
    if (opening != Opening::kDemuxerOnly && !FindStreamInfo(context)) return VFW_E_INVALID_FILE_FORMAT;
    *out = std::move(file);
    return S_OK;
}

bool MediaFile::FindStreamInfo(AVFormatContext* context) {
    // Probing decodes a first picture of each stream: with the limits of the graph's own
    // decoders, or a header claiming a huge picture is allocated before anyone looks at it.
    std::vector<AVDictionary*> options(context->nb_streams, nullptr);
    bool ok = true;
    for (AVDictionary*& stream_options : options) ok = ok && AddDecoderLimits(&stream_options);
    ok = ok && avformat_find_stream_info(context, options.empty() ? nullptr : options.data()) >= 0;
    for (AVDictionary*& stream_options : options) av_dict_free(&stream_options);
    return ok;
}

bool MediaFile::Shrunk(std::int64_t reading_at) const {
    struct stat st;
    return seekable_ && (fstat(fd_, &st) != 0 || (st.st_size < size_at_open_ && st.st_size <= reading_at));
}

MediaFile::~MediaFile() {
    if (context_) avformat_close_input(&context_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) close(fd_);
}

}  // namespace platform::media
