// How many pictures the engine keeps: the queue between the source reader and the video
// scheduler while playing or stepping, and the converter's pool of buffers beside it. Each
// picture of 1080p RGB24 is 6 MB and of a 4K window 33 MB: these bounds are most of the
// engine's memory.
#pragma once

#include <algorithm>
#include <cstddef>

namespace platform::media {

// Decoded frames waiting for their time; a few are enough to ride out a slow frame (the
// decoder's threads hold more in the making), and more than this many bytes of them only
// hold memory: four pictures for a 720p window, two of 1080p RGB24, one for a window of a
// 1080p or 4K clip's size (8 or 33 MB). Beside the one queued, the reader holds the next
// one made while it waits for the room, and the decoder's threads the frames after it.
constexpr size_t kPictureQueue = 4;
constexpr size_t kPictureQueueBytes = 15 << 20;
constexpr size_t kFewestQueuedPictures = 1;
// Stepping frames: one being shown, one ready.
constexpr size_t kSteppingPictureQueue = 2;
// Pictures held besides the queue: the one being converted, the one decoded ahead, the
// grabber's, the scheduler's hand-over and the window's pending and shown ones.
constexpr size_t kPicturesBesideQueue = 6;

// The queue for pictures of `bytes` each.
inline size_t PlayingQueue(size_t bytes) {
    return std::clamp<size_t>(kPictureQueueBytes / std::max<size_t>(bytes, 1), kFewestQueuedPictures, kPictureQueue);
}

}  // namespace platform::media
