#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pelkor {

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
};

// A decoded PNG: palette indices and the palette when the file has one, else a colour for
// every pixel; row-major.
struct Image {
    int width = 0;
    int height = 0;
    bool indexed = false;
    std::vector<std::uint8_t> indices;
    std::vector<Rgba> palette;
    std::vector<Rgba> pixels;
};

// A picture of 8-bit red, green and blue components, row-major.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // 3 bytes per pixel
};

// Decodes a PNG whose sides are multiples of 8 and at most `max_side` pixels; anything else
// throws Refusal naming the cause.
Image decode_png(std::span<const std::uint8_t> bytes, int max_side);

std::vector<std::uint8_t> encode_png(const RgbPicture& picture);

} // namespace pelkor
