/*
 * Converts a tile map to and from the bytes of a .map file, whose two leading bytes give the grid
 * that decides how many entries follow.
 */
#include "tile_map.hpp"

#include "run_error.hpp"

#include <algorithm>
#include <string>

namespace pelkor {

std::vector<std::uint8_t> map_file_bytes(const TileMap& map, MapGrid grid, bool mode7) {
    std::vector<std::uint8_t> file{static_cast<std::uint8_t>(grid.across),
                                   static_cast<std::uint8_t>(grid.down)};
    const int cells = std::min(grid.across * grid.down, map_entry_count);
    for (int cell = 0; cell < cells; ++cell) {
        file.push_back(static_cast<std::uint8_t>(map.entries[cell] & 0xFF));
        if (!mode7) file.push_back(static_cast<std::uint8_t>(map.entries[cell] >> 8));
    }
    return file;
}

MapGrid read_map_bytes(std::span<const std::uint8_t> file, bool mode7, TileMap& map) {
    // Cleared before any check, so cells outside the grid are 0, and a file that is refused leaves
    // an empty map.
    map.entries.fill(0);
    if (file.size() < 2) throw RunError{read_past_end, {}};
    const MapGrid grid{file[0], file[1]};
    const int cells = grid.across * grid.down;
    if (cells > map_entry_count)
        throw Refusal{"map grid of " + std::to_string(grid.across) + "x" +
                      std::to_string(grid.down) + " tiles has more than " +
                      std::to_string(map_entry_count) + " cells"};
    const std::size_t entry_size = mode7 ? 1 : 2;
    // A 32 x 28 grid needs 2 + 2 * 896 = 1794 bytes, or 898 in Mode 7. Bytes after the last entry
    // are ignored.
    if (file.size() < 2 + entry_size * cells) throw RunError{read_past_end, {}};
    for (int cell = 0; cell < cells; ++cell) {
        const std::size_t offset = 2 + entry_size * cell;
        map.entries[cell] =
            mode7 ? file[offset] : static_cast<std::uint16_t>(file[offset] | file[offset + 1] << 8);
    }
    return grid;
}

} // namespace pelkor
