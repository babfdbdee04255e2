// Screenshots as plain RGB pictures, and saving one so that a failure can be looked at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3, top row first

    Rgb At(int x, int y) const;
    // Mean colour of the square of side 2*radius+1 around (x, y), clipped to the picture.
    Rgb MeanAround(int x, int y, int radius) const;
};

int Distance(Rgb a, Rgb b);

// Writes the picture as a PNG file; false when the file cannot be written.
bool SavePng(const Image& image, const std::string& path);

}  // namespace e2e
