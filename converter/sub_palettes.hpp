#pragma once

#include "png_image.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace pelkor {

// The colour of each pixel of an 8 x 8 tile within its palette, row by row.
using TileIndices = std::array<std::uint8_t, 64>;

struct PalettedTile {
    TileIndices indices{};
    int palette = 0;
};

// An image cut into tiles, each with the sub-palette it is drawn in, and the sub-palettes as
// 15-bit words, `colours_per_palette` each.
struct PalettedImage {
    int tiles_across = 0;
    int tiles_down = 0;
    std::vector<PalettedTile> tiles; // row by row
    int colours_per_palette = 0;
    std::vector<std::vector<std::uint16_t>> palettes;
};

// The 15-bit word of 8-bit components: 5 bits of each kept, as for .pal colours.
std::uint16_t colour_word(Rgba colour);

// Palette-relative tiles of an image with 2^bitplanes colours per palette and at most
// `max_palettes` palettes. An indexed image keeps its indices, laid out in palette rows of the
// PNG palette; an RGB image gets palettes built for it, colour 0 being its pixels of alpha 0
// (or, when it has none, those of the top-left pixel's colour). Throws Refusal naming the tile
// that cannot be drawn.
PalettedImage palettes_of(const Image& image, int bitplanes, int max_palettes);

} // namespace pelkor
