#pragma once

#include "png_image.hpp"
#include "tileset.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace pelkor {

inline constexpr int screen_side = 32;
inline constexpr int mode7_map_side = 128;

// The bits a background map word adds to each cell besides its tile and palette.
struct MapBits {
    int tile_base = 0;
    int palette_base = 0;
    bool priority = false;
};

// A map word: tile number in bits 0-9, palette in bits 10-12, priority bit 13, horizontal
// flip bit 14, vertical flip bit 15.
std::uint16_t map_word(const CellTile& cell, MapBits bits);
CellTile cell_of_word(std::uint16_t word, MapBits bits);

// The cell order of a background map as video memory takes it: a map up to 32 cells wide row
// by row; a wider one in 32 x 32 screens, left, right, then the pair below, each whole when
// another follows. Cells beyond the image are -1.
std::vector<int> background_cell_order(int across, int down);

// The .map of a background: one 16-bit little-endian word per cell, no header.
std::vector<std::uint8_t> background_map_bytes(const Tileset& set, int across, int down,
                                               MapBits bits);

// The Mode 7 .map: one byte per cell in rows of 128 cells.
std::vector<std::uint8_t> mode7_map_bytes(const Tileset& set, int across, int down);

// The .rgb of the palettes, palette after palette.
std::vector<std::uint8_t>
palette_file_bytes(const std::vector<std::vector<std::uint16_t>>& palettes);

// 8-bit components of a 15-bit word, each 5-bit c widened to (c << 3) | (c >> 2).
Rgba widened_colour(std::uint16_t word);

// What the console shows for converted files, rebuilt from their bytes alone: the tiles of
// `chr` placed by `cells` (row by row, `across` wide) in the colours of `rgb`. Colour 0 shows
// the first colour of the file, as the backdrop does.
RgbPicture rebuild_picture(std::span<const std::uint8_t> chr, std::span<const std::uint8_t> rgb,
                           const std::vector<CellTile>& cells, int across, TileFormat format);

// The cells of a written background or Mode 7 map.
std::vector<CellTile> cells_of_background_map(std::span<const std::uint8_t> map, int across,
                                              int down, MapBits bits);
std::vector<CellTile> cells_of_mode7_map(std::span<const std::uint8_t> map, int across, int down);

} // namespace pelkor
