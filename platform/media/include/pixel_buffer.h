// The bytes of one picture as the graph hands it on, with room after the end: libswscale's
// vector code writes whole vectors, up to a few dozen bytes past the last pixel it was asked
// for, and FFmpeg's writes are not seen by the sanitizers.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform_api.h"

namespace platform::media {

// What a scaler may write or read past the end of its last row: a vector of 64 pixels of 4
// bytes, the widest libswscale uses, with room to spare.
constexpr size_t kScalerSlack = 512;

class PixelBuffer {
public:
    explicit PixelBuffer(size_t size) : storage_(size + kScalerSlack), size_(size) {}
    BYTE* Data() { return storage_.data(); }
    const BYTE* Data() const { return storage_.data(); }
    // The picture's own bytes, the slack not counted.
    size_t Size() const { return size_; }

private:
    std::vector<BYTE> storage_;
    size_t size_;
};

typedef std::shared_ptr<const PixelBuffer> Pixels;

// A copy of `size` bytes at `bytes`.
inline Pixels CopyPixels(const BYTE* bytes, size_t size) {
    auto buffer = std::make_shared<PixelBuffer>(size);
    std::copy(bytes, bytes + size, buffer->Data());
    return buffer;
}

}  // namespace platform::media
