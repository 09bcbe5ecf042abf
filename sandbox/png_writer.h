#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvarin::sandbox {

// An 8-bit greyscale picture, row by row, 0 black and 255 white.
struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height

    GrayImage(int w, int h, uint8_t fill)
        : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    void Set(int x, int y, uint8_t value) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            pixels[size_t(y) * size_t(width) + size_t(x)] = value;
        }
    }
};

// A complete PNG file (signature, IHDR, IDAT, IEND) of the picture.
std::string EncodePng(const GrayImage& image);

}  // namespace kelvarin::sandbox
