#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pelkor {

inline constexpr int map_entry_count = 1024;

// The tile store slot of each grid cell, row by row; no palette, priority or flip bits.
struct TileMap {
    std::array<std::uint16_t, map_entry_count> entries{};
};

struct MapGrid {
    int across = 0;
    int down = 0;
};

// A .map file: the grid size in two bytes, then one entry per cell (16-bit little-endian, or
// the low byte only in Mode 7).
std::vector<std::uint8_t> map_file_bytes(const TileMap& map, MapGrid grid, bool mode7);

// Fills the map from a .map file. A file shorter than its header promises is a read past the
// end; a grid of more than 1024 cells is refused.
MapGrid read_map_bytes(std::span<const std::uint8_t> file, bool mode7, TileMap& map);

} // namespace pelkor
