/*
 * Turns the raw video of an emulator core into frames of 0xRRGGBB pixels and reduces such pixels
 * to SNES colours. convert_frame decodes pixel by pixel through pixel_at; native_resolution and
 * snes_colour work on the result, whatever format the core sent.
 */
#include "frame.hpp"

#include <cstring>

namespace snes_emu {
namespace {

// `c` must be below 32: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
std::uint32_t widen5(std::uint32_t c) {
    return (c << 3) | (c >> 2);
}
std::uint32_t widen6(std::uint32_t c) {
    return (c << 2) | (c >> 4);
}

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

std::uint32_t pixel_at(const unsigned char* row, unsigned x, PixelFormat format) {
    if (format == PixelFormat::xrgb8888) {
        std::uint32_t value;
        // memcpy reads the value in the machine's byte order without requiring the row to be
        // aligned.
        std::memcpy(&value, row + 4 * std::size_t{x}, 4);
        return value & 0xFFFFFF;
    }
    std::uint16_t value;
    std::memcpy(&value, row + 2 * std::size_t{x}, 2);
    if (format == PixelFormat::rgb565)
        return rgb(widen5(value >> 11), widen6((value >> 5) & 0x3F), widen5(value & 0x1F));
    // The masks keep bit 15, which carries no colour, out of red.
    return rgb(widen5((value >> 10) & 0x1F), widen5((value >> 5) & 0x1F), widen5(value & 0x1F));
}

} // namespace

Frame convert_frame(const void* data, unsigned width, unsigned height, std::size_t pitch,
                    PixelFormat format) {
    Frame frame{width, height, std::vector<std::uint32_t>(std::size_t{width} * height)};
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            frame.pixels[std::size_t{y} * width + x] = pixel_at(bytes + y * pitch, x, format);
    return frame;
}

Frame native_resolution(const Frame& frame) {
    if (frame.width % 2 != 0) return frame;
    // A single unequal pair anywhere means real double-width detail, so the whole frame is checked
    // before any column is dropped.
    for (unsigned y = 0; y < frame.height; ++y)
        for (unsigned x = 0; x < frame.width; x += 2)
            if (frame.at(x, y) != frame.at(x + 1, y)) return frame;
    Frame half{frame.width / 2, frame.height, {}};
    half.pixels.reserve(std::size_t{half.width} * half.height);
    for (unsigned y = 0; y < frame.height; ++y)
        for (unsigned x = 0; x < frame.width; x += 2)
            half.pixels.push_back(frame.at(x, y));
    return half;
}

// 0xFF8400 gives red 31, green 16 and blue 0, which pack to 31 + 16 * 32 = 543.
std::uint16_t snes_colour(std::uint32_t rgb) {
    const std::uint32_t r = (rgb >> 19) & 0x1F;
    const std::uint32_t g = (rgb >> 11) & 0x1F;
    const std::uint32_t b = (rgb >> 3) & 0x1F;
    return static_cast<std::uint16_t>(r | (g << 5) | (b << 10));
}

} // namespace snes_emu
