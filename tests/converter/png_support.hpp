#pragma once

#include "test_support.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace pelkor::test {

using Colour = std::array<std::uint8_t, 4>; // red, green, blue, alpha

// PNG files written with libpng, for the converter to read.
Bytes indexed_png(int width, int height, const std::vector<std::uint8_t>& indices,
                  const std::vector<Colour>& palette);
Bytes rgba_png(int width, int height, const std::vector<Colour>& pixels);

// A PNG written as stored: `samples` holds each pixel's channels (or its palette index) at
// `bit_depth` bits, row by row; `gamma` is the gAMA chunk's value, none when 0.
struct StoredPng {
    int width = 8;
    int height = 8;
    int colour_type = 0; // the PNG colour type: 0 grey, 2 RGB, 3 indexed, 4 grey-alpha, 6 RGBA
    int bit_depth = 8;
    std::vector<std::uint16_t> samples;
    std::vector<Colour> palette;
    double gamma = 0;
    bool interlaced = false;
};
Bytes stored_png(const StoredPng& png);

// A picture as 15-bit colours, one per pixel, row-major.
struct Picture15 {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> pixels;
    bool operator==(const Picture15&) const = default;
};

std::uint16_t word15(const Colour& colour);

// The colour number of pixel (column, row) of 8 x 8 tile `tile` of a planar .chr.
int planar_pixel(const Bytes& chr, int tile, int bitplanes, int column, int row);

// What the SNES shows for written files, decoded here from their bytes alone. `bitplanes` is
// 2, 4 or 8; `mode7` reads the Mode 7 layouts; a `palettes` list (sprites, which have no map)
// gives the palette of each tile in grid order.
struct Outputs {
    Bytes chr;
    Bytes map;
    Bytes rgb;
};

Picture15 decode_background(const Outputs& files, int across, int down, int bitplanes,
                            int tile_base = 0, int palette_base = 0);
Picture15 decode_mode7(const Outputs& files, int across, int down);
// Sprites: every tile in grid order; each tile drawn in the first palette that gives `expected`.
Picture15 decode_sprites(const Outputs& files, int across, int down, const Picture15& expected);

// Decodes a PNG written by the converter's preview into 15-bit colours (top 5 bits).
Picture15 decode_preview(const Bytes& png);

} // namespace pelkor::test
