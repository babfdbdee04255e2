// The picture of the test clips: every frame carries its own index as big coloured cells, so a
// screenshot of any window that shows the video, at any size, tells which frame it shows.
//
//   row 0: red, green, green, green      which way is up and left (a flipped or mirrored
//                                         picture does not decode)
//   rows 1-2: eight cells, bit i of the frame index in cell i (row 1 left to right first):
//             yellow for 1, blue for 0
#pragma once

#include <optional>

#include "image.h"

namespace e2e {

inline constexpr int kFrameCodeColumns = 4;
inline constexpr int kFrameCodeRows = 3;
inline constexpr int kFrameCodeMaxFrames = 256;

// The frame with this index, drawn at the given size.
Image DrawCodedFrame(int index, int width, int height);

// The index of the frame shown stretched over the rectangle (x, y, width, height) of the
// picture, or nothing when that rectangle does not show one frame of the clips whole.
std::optional<int> ReadCodedFrame(const Image& picture, int x, int y, int width, int height);
inline std::optional<int> ReadCodedFrame(const Image& picture) {
    return ReadCodedFrame(picture, 0, 0, picture.width, picture.height);
}

// True when the rectangle's four corners (a few pixels in) show the colours of the clips'
// corner cells: the video reaches every edge of the rectangle.
bool CodedFrameReachesCorners(const Image& picture, int x, int y, int width, int height);

}  // namespace e2e
