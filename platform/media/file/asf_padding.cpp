#include "file/asf_padding.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::media {

namespace {

// Object GUIDs as the file stores them.
constexpr std::uint8_t kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::uint8_t kFilePropertiesObject[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                    0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr std::uint8_t kDataObject[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::size_t kGuidSize = 16;
constexpr std::size_t kObjectHeaderSize = 24;      // GUID, size
constexpr std::size_t kHeaderObjectSize = 30;      // + object count, two reserved bytes
constexpr std::size_t kDataObjectHeaderSize = 50;  // + file id, packet count, reserved
constexpr std::size_t kMinimumPacketSizeAt = 92;   // in the file properties; the maximum follows
constexpr std::uint32_t kHeaderObjectsAtMost = 1024;
// Packets larger than this are not looked at (every writer's are a few kilobytes).
constexpr std::uint32_t kPacketSizeAtMost = 1 << 20;

// Error correction flags.
constexpr std::uint8_t kErrorCorrectionPresent = 0x80;
constexpr std::uint8_t kErrorCorrectionLengthType = 0x60;
constexpr std::uint8_t kErrorCorrectionDataLength = 0x0F;
// Length type flags: fields of 0, 1, 2 or 4 bytes.
constexpr std::uint8_t kMultiplePayloadsPresent = 0x01;
constexpr int kSequenceTypeShift = 1;
constexpr int kPaddingLengthTypeShift = 3;
constexpr int kPacketLengthTypeShift = 5;
// Property flags.
constexpr int kReplicatedDataLengthTypeShift = 0;
constexpr int kOffsetIntoMediaObjectLengthTypeShift = 2;
constexpr int kMediaObjectNumberLengthTypeShift = 4;
// Payload flags.
constexpr std::uint8_t kNumberOfPayloads = 0x3F;
constexpr int kPayloadLengthTypeShift = 6;
constexpr std::size_t kSendTimeAndDurationSize = 6;
constexpr std::size_t kStreamNumberSize = 1;
// The padding length field ends within this many bytes of its packet's start (15 bytes of
// error correction data, the flags, packet length and sequence of four bytes each, itself).
constexpr std::size_t kPaddingFieldEndsWithin = 1 + 15 + 2 + 4 + 4 + 4;

constexpr std::size_t kFieldSizes[4] = {0, 1, 2, 4};

std::size_t FieldSize(std::uint8_t flags, int shift) { return kFieldSizes[(flags >> shift) & 3]; }

std::uint64_t LittleEndian(const std::uint8_t* p, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = size; i > 0; --i) value = value << 8 | p[i - 1];
    return value;
}

bool ReadAt(int fd, std::int64_t offset, void* out, std::size_t size) {
    return pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// A packet's bytes, read field by field; every read checked against its end.
class PacketReader {
public:
    PacketReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    bool Field(std::size_t field_size, std::uint32_t* value) {
        if (field_size > size_ - at_) return false;
        *value = static_cast<std::uint32_t>(LittleEndian(bytes_ + at_, field_size));
        at_ += field_size;
        return true;
    }
    bool Skip(std::uint64_t count) {
        if (count > size_ - at_) return false;
        at_ += static_cast<std::size_t>(count);
        return true;
    }
    std::size_t At() const { return at_; }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct PaddingField {
    std::size_t at = 0;    // from the packet's start
    std::size_t size = 0;  // 0: nothing to correct
};

// The padding field of a packet whose payloads end at its length and whose length and padding
// add up to the fixed size. A packet whose payloads end before its padding (the length counts
// it, as the format has it) or whose payload lengths are not written is left as it is.
PaddingField PaddingOutsideLength(const std::uint8_t* bytes, std::size_t size, std::uint32_t packet_size) {
    PacketReader packet(bytes, size);
    std::uint32_t flags = 0, length_flags = 0, property_flags = 0;
    if (!packet.Field(1, &flags)) return {};
    length_flags = flags;
    if (flags & kErrorCorrectionPresent) {
        if (flags & kErrorCorrectionLengthType) return {};
        if (!packet.Skip(flags & kErrorCorrectionDataLength) || !packet.Field(1, &length_flags)) return {};
    }
    const auto length_type = static_cast<std::uint8_t>(length_flags);
    std::uint32_t length = 0, sequence = 0, padding = 0, payload_flags = 0;
    const std::size_t length_size = FieldSize(length_type, kPacketLengthTypeShift);
    const std::size_t padding_size = FieldSize(length_type, kPaddingLengthTypeShift);
    if (!(length_type & kMultiplePayloadsPresent) || length_size == 0 || padding_size == 0) return {};
    if (!packet.Field(1, &property_flags) || !packet.Field(length_size, &length) ||
        !packet.Field(FieldSize(length_type, kSequenceTypeShift), &sequence))
        return {};
    const std::size_t padding_at = packet.At();
    if (!packet.Field(padding_size, &padding) || padding == 0 ||
        static_cast<std::uint64_t>(length) + padding != packet_size)
        return {};
    if (!packet.Skip(kSendTimeAndDurationSize) || !packet.Field(1, &payload_flags)) return {};
    const std::uint32_t payloads = payload_flags & kNumberOfPayloads;
    const std::size_t payload_length_size =
        FieldSize(static_cast<std::uint8_t>(payload_flags), kPayloadLengthTypeShift);
    if (payloads == 0 || payload_length_size == 0) return {};
    const auto properties = static_cast<std::uint8_t>(property_flags);
    for (std::uint32_t i = 0; i < payloads; ++i) {
        std::uint32_t ignored = 0, replicated = 0, payload_length = 0;
        if (!packet.Skip(kStreamNumberSize) ||
            !packet.Field(FieldSize(properties, kMediaObjectNumberLengthTypeShift), &ignored) ||
            !packet.Field(FieldSize(properties, kOffsetIntoMediaObjectLengthTypeShift), &ignored) ||
            !packet.Field(FieldSize(properties, kReplicatedDataLengthTypeShift), &replicated) ||
            !packet.Skip(replicated) || !packet.Field(payload_length_size, &payload_length) ||
            !packet.Skip(payload_length))
            return {};
    }
    // Where they end at the length, the padding follows it (it cannot be inside, where the
    // payloads are).
    if (packet.At() != length) return {};
    return {padding_at, padding_size};
}

bool SameGuid(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, kGuidSize) == 0; }

}  // namespace

AsfPadding AsfPadding::Of(int fd) {
    AsfPadding none;
    std::uint8_t header[kHeaderObjectSize];
    if (!ReadAt(fd, 0, header, sizeof header) || !SameGuid(header, kHeaderObject)) return none;
    const std::uint64_t header_size = LittleEndian(header + kGuidSize, 8);
    const auto objects = static_cast<std::uint32_t>(LittleEndian(header + kObjectHeaderSize, 4));
    struct stat st;
    if (fstat(fd, &st) != 0 || header_size > static_cast<std::uint64_t>(st.st_size)) return none;

    std::uint32_t packet_size = 0;
    std::uint64_t at = kHeaderObjectSize;
    for (std::uint32_t i = 0; i < std::min(objects, kHeaderObjectsAtMost) && at + kObjectHeaderSize <= header_size;
         ++i) {
        std::uint8_t object[kObjectHeaderSize];
        if (!ReadAt(fd, static_cast<std::int64_t>(at), object, sizeof object)) return none;
        const std::uint64_t object_size = LittleEndian(object + kGuidSize, 8);
        if (object_size < kObjectHeaderSize || object_size > header_size - at) return none;
        if (SameGuid(object, kFilePropertiesObject) && object_size >= kMinimumPacketSizeAt + 8) {
            std::uint8_t sizes[8];
            if (!ReadAt(fd, static_cast<std::int64_t>(at + kMinimumPacketSizeAt), sizes, sizeof sizes)) return none;
            const auto minimum = static_cast<std::uint32_t>(LittleEndian(sizes, 4));
            const auto maximum = static_cast<std::uint32_t>(LittleEndian(sizes + 4, 4));
            // Packets of one size, so that a packet's start follows from its number.
            if (minimum != maximum || minimum == 0 || minimum > kPacketSizeAtMost) return none;
            packet_size = minimum;
        }
        at += object_size;
    }
    std::uint8_t data[kObjectHeaderSize];
    if (packet_size == 0 || !ReadAt(fd, static_cast<std::int64_t>(header_size), data, sizeof data) ||
        !SameGuid(data, kDataObject))
        return none;
    const std::uint64_t data_size = LittleEndian(data + kGuidSize, 8);
    AsfPadding found;
    found.first_packet_ = static_cast<std::int64_t>(header_size + kDataObjectHeaderSize);
    // A data object of no size yet (a recording cut short) runs to the end of the file.
    found.data_end_ = data_size >= kDataObjectHeaderSize && data_size <= static_cast<std::uint64_t>(st.st_size)
                          ? static_cast<std::int64_t>(header_size + data_size)
                          : INT64_MAX;
    found.packet_size_ = packet_size;
    return found;
}

void AsfPadding::CorrectRead(int fd, std::uint8_t* buf, std::size_t size) const {
    if (first_packet_ < 0 || size == 0) return;
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end < 0) return;
    const std::int64_t read_end = end, read_start = read_end - static_cast<std::int64_t>(size);
    const std::int64_t step = packet_size_;
    // Packets whose padding field may lie in what was read.
    std::int64_t first = std::max<std::int64_t>(
        0, (read_start - first_packet_ - static_cast<std::int64_t>(kPaddingFieldEndsWithin)) / step);
    std::vector<std::uint8_t> straddling;
    for (std::int64_t number = first;; ++number) {
        const std::int64_t start = first_packet_ + number * step;
        if (start >= read_end || start >= data_end_) break;
        if (start + static_cast<std::int64_t>(kPaddingFieldEndsWithin) <= read_start) continue;
        const std::uint8_t* bytes = nullptr;
        std::size_t available = packet_size_;
        if (start >= read_start && start + step <= read_end) {
            bytes = buf + (start - read_start);
        } else {
            straddling.resize(packet_size_);
            ssize_t got = pread(fd, straddling.data(), packet_size_, static_cast<off_t>(start));
            if (got <= 0) continue;
            bytes = straddling.data();
            available = static_cast<std::size_t>(got);
        }
        const PaddingField field = PaddingOutsideLength(bytes, available, packet_size_);
        for (std::size_t i = 0; i < field.size; ++i) {
            const std::int64_t at = start + static_cast<std::int64_t>(field.at + i);
            if (at >= read_start && at < read_end) buf[at - read_start] = 0;
        }
    }
}

}  // namespace platform::media
