// ASF data packets that count their padding outside their length, as GStreamer's asfmux ends
// some (the last always): the length field says where the payloads end, the padding field
// how far the fixed packet size is from there. FFmpeg's asf demuxer takes the padding as part
// of the length, so it loses the payloads lying where it thinks the padding is, or the whole
// packet where the padding is not shorter than the length ("invalid padsize"). The file's
// reader corrects such packets as it reads them: their padding reads 0, and the demuxer pads
// a packet shorter than the fixed size to it, as it does for any.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::media {

class AsfPadding {
public:
    // What there is to correct in the file open on `fd` (a regular file): nothing unless it is
    // ASF with packets of one fixed size. Reads with pread, the file's offset stays.
    static AsfPadding Of(int fd);
    // Corrects the `size` bytes read(2) just put into `buf`, which end at `fd`'s offset;
    // reads with pread what it needs of a packet beyond them.
    void CorrectRead(int fd, std::uint8_t* buf, std::size_t size) const;

private:
    std::int64_t first_packet_ = -1;  // -1: nothing to correct
    std::int64_t data_end_ = 0;
    std::uint32_t packet_size_ = 0;
};

}  // namespace platform::media
