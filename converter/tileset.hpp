#pragma once

#include "planar_tile.hpp"
#include "sub_palettes.hpp"

#include <cstdint>
#include <vector>

namespace pelkor {

// What one cell of a map shows: a tile of the set, in a palette, maybe mirrored.
struct CellTile {
    int tile = 0;
    int palette = 0;
    bool flip_horizontal = false;
    bool flip_vertical = false;
};

struct Tileset {
    std::vector<TileIndices> tiles;
    std::vector<CellTile> cells; // row by row
};

enum class TileMatching {
    every_tile, // each cell keeps its own tile, in order (sprites)
    unflipped,  // equal tiles are kept once
    flipped,    // also tiles equal to an earlier one mirrored either way or both
};

TileIndices flipped(const TileIndices& tile, bool horizontal, bool vertical);

// The distinct tiles of an image in order of first appearance, compared by their colours
// within their palettes.
Tileset build_tileset(const PalettedImage& image, TileMatching matching);

// The tiles in the .chr layout of the format.
std::vector<std::uint8_t> tileset_chr_bytes(const std::vector<TileIndices>& tiles,
                                            TileFormat format);

} // namespace pelkor
