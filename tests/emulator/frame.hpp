// Video frames as the tests and the screenshot tool see them: 8-bit components, row-major.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace snes_emu {

// The pixel layouts a libretro core can send; the values are the codes the core announces.
enum class PixelFormat : unsigned { rgb1555 = 0, xrgb8888 = 1, rgb565 = 2 };

// A picture of 0xRRGGBB values, row by row from the top.
struct Frame {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(unsigned x, unsigned y) const { return pixels[std::size_t{y} * width + x]; }
};

// Converts a raw frame whose rows lie `pitch` bytes apart. 5- and 6-bit components are widened
// by repeating their top bits, so full intensity stays full intensity.
Frame convert_frame(const void* data, unsigned width, unsigned height, std::size_t pitch,
                    PixelFormat format);

// A frame whose columns come in equal pairs (low-resolution video sent at double width) at half
// its width; any other frame unchanged.
Frame native_resolution(const Frame& frame);

// The 15-bit SNES colour of a pixel (red in bits 0-4, green 5-9, blue 10-14): the top five
// bits of each component, which every widening of a 5-bit component keeps.
std::uint16_t snes_colour(std::uint32_t rgb);

} // namespace snes_emu
