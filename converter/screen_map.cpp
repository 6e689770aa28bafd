/*
 * Turns a tileset's cells into the bytes of a background map or a Mode 7 map, writes palettes as
 * bytes, and reads such maps back into cells from which rebuild_picture redraws the image. Words
 * are stored low byte first throughout. background_cell_order fixes the word order for both the
 * background writer and its reader, so a change there moves both together. A cell whose tile is -1
 * has no tile, and rebuild_picture leaves it black.
 */
#include "screen_map.hpp"

#include <algorithm>

namespace pelkor {

// Tile and palette wrap within their 10 and 3 bits after the base is added, so they cannot spill
// into the neighbouring fields. Tile 5 with base 0x100, palette 2 with base 1 and priority set,
// unflipped, gives 0x105 | 0xC00 | 0x2000 = 0x2D05.
std::uint16_t map_word(const CellTile& cell, MapBits bits) {
    return static_cast<std::uint16_t>(
        ((cell.tile + bits.tile_base) & 0x3FF) | ((cell.palette + bits.palette_base) & 7) << 10 |
        (bits.priority ? 1 : 0) << 13 | (cell.flip_horizontal ? 1 : 0) << 14 |
        (cell.flip_vertical ? 1 : 0) << 15);
}

// Undoes map_word when given the same bases: 0x2D05 with bases 0x100 and 1 gives tile 5, palette
// 2. The priority bit is dropped. A word below the bases, such as a filler 0, yields negative
// numbers.
CellTile cell_of_word(std::uint16_t word, MapBits bits) {
    return {(word & 0x3FF) - bits.tile_base, (word >> 10 & 7) - bits.palette_base,
            (word >> 14 & 1) != 0, (word >> 15 & 1) != 0};
}

// Lists the cell stored at each map position, -1 for filler. Up to one screen wide, the order is
// plain row-major without padding; wider maps go screen by screen. With across = screen_side + 1
// and down = 1, the first screen is padded to its full height and the second holds one row with a
// single real cell.
std::vector<int> background_cell_order(int across, int down) {
    std::vector<int> order;
    if (across <= screen_side) {
        for (int cell = 0; cell < across * down; ++cell)
            order.push_back(cell);
        return order;
    }
    const int screens_across = (across + screen_side - 1) / screen_side;
    const int screens_down = (down + screen_side - 1) / screen_side;
    for (int screen_row = 0; screen_row < screens_down; ++screen_row) {
        for (int screen_column = 0; screen_column < screens_across; ++screen_column) {
            const bool last = screen_row == screens_down - 1 && screen_column == screens_across - 1;
            // Only the final screen may stop early; a shorter one before it would shift the
            // screens that follow.
            const int rows = last ? down - screen_side * screen_row : screen_side;
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < screen_side; ++column) {
                    const int x = screen_side * screen_column + column;
                    const int y = screen_side * screen_row + row;
                    order.push_back(x < across && y < down ? across * y + x : -1);
                }
            }
        }
    }
    return order;
}

std::vector<std::uint8_t> background_map_bytes(const Tileset& set, int across, int down,
                                               MapBits bits) {
    std::vector<std::uint8_t> bytes;
    for (const int cell : background_cell_order(across, down)) {
        // Filler is a plain zero word, without the bases or the priority bit.
        const std::uint16_t word = cell < 0 ? 0 : map_word(set.cells[cell], bits);
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

// Rows are mode7_map_side bytes apart, so across must not exceed that; columns to the right of the
// picture stay 0. Only the low 8 bits of a tile number are kept.
std::vector<std::uint8_t> mode7_map_bytes(const Tileset& set, int across, int down) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(mode7_map_side) * down, 0);
    for (int y = 0; y < down; ++y)
        for (int x = 0; x < across; ++x)
            bytes[mode7_map_side * y + x] =
                static_cast<std::uint8_t>(set.cells[across * y + x].tile);
    return bytes;
}

// Palettes are joined without padding. rebuild_picture looks for palette p at entry p * colours,
// so a shorter palette would shift those after it.
std::vector<std::uint8_t>
palette_file_bytes(const std::vector<std::vector<std::uint16_t>>& palettes) {
    std::vector<std::uint8_t> bytes;
    for (const auto& palette : palettes) {
        for (const std::uint16_t word : palette) {
            bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        }
    }
    return bytes;
}

Rgba widened_colour(std::uint16_t word) {
    const auto widen = [](int component) {
        // Repeating the top bits in the low ones maps the full range: 0 stays 0, 16 becomes 128 |
        // 4 = 132 and 31 becomes 255.
        return static_cast<std::uint8_t>(component << 3 | component >> 2);
    };
    return {widen(word & 31), widen(word >> 5 & 31), widen(word >> 10 & 31), 255};
}

RgbPicture rebuild_picture(std::span<const std::uint8_t> chr, std::span<const std::uint8_t> rgb,
                           const std::vector<CellTile>& cells, int across, TileFormat format) {
    const int down = across == 0 ? 0 : static_cast<int>(cells.size()) / across;
    RgbPicture picture{8 * across, 8 * down, {}};
    picture.rgb.assign(static_cast<std::size_t>(3) * picture.width * picture.height, 0);
    const std::size_t tile_bytes = format.bytes_per_tile();
    const std::size_t tile_count = chr.size() / tile_bytes;
    const int colours = format.mode7 ? 256 : 1 << format.bitplanes;
    const auto colour = [&](std::size_t entry) -> std::uint16_t {
        // Entries past the end of the palette data read as black.
        if (2 * entry + 1 >= rgb.size()) return 0;
        return static_cast<std::uint16_t>(rgb[2 * entry] | rgb[2 * entry + 1] << 8);
    };
    for (std::size_t index = 0; index < cells.size(); ++index) {
        const CellTile& cell = cells[index];
        if (cell.tile < 0 || static_cast<std::size_t>(cell.tile) >= tile_count) continue;
        const PlanarTile tile =
            PlanarTile::deserialise(chr.subspan(cell.tile * tile_bytes, tile_bytes), format);
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                const int source_column = cell.flip_horizontal ? 7 - column : column;
                const int source_row = cell.flip_vertical ? 7 - row : row;
                const int value = tile.pixel(source_column, source_row) % colours;
                // Value 0 takes entry 0 whatever the cell's palette. Otherwise, at 4 bitplanes,
                // palette 2 and value 3 give entry 2 * 16 + 3 = 35, read from bytes 70 and 71. A
                // negative palette counts as 0.
                const std::size_t entry =
                    value == 0
                        ? 0
                        : static_cast<std::size_t>(std::max(cell.palette, 0)) * colours + value;
                const Rgba shown = widened_colour(colour(entry));
                const int x = 8 * static_cast<int>(index % across) + column;
                const int y = 8 * static_cast<int>(index / across) + row;
                std::uint8_t* pixel =
                    &picture.rgb[3 * (static_cast<std::size_t>(y) * picture.width + x)];
                pixel[0] = shown.red;
                pixel[1] = shown.green;
                pixel[2] = shown.blue;
            }
        }
    }
    return picture;
}

// Cells start with tile -1, so those a short map does not reach stay without a tile.
std::vector<CellTile> cells_of_background_map(std::span<const std::uint8_t> map, int across,
                                              int down, MapBits bits) {
    std::vector<CellTile> cells(static_cast<std::size_t>(across) * down,
                                CellTile{-1, 0, false, false});
    const std::vector<int> order = background_cell_order(across, down);
    for (std::size_t position = 0; position < order.size(); ++position) {
        if (order[position] < 0 || 2 * position + 1 >= map.size()) continue;
        cells[order[position]] = cell_of_word(
            static_cast<std::uint16_t>(map[2 * position] | map[2 * position + 1] << 8), bits);
    }
    return cells;
}

std::vector<CellTile> cells_of_mode7_map(std::span<const std::uint8_t> map, int across, int down) {
    std::vector<CellTile> cells;
    for (int y = 0; y < down; ++y) {
        for (int x = 0; x < across; ++x) {
            const std::size_t at = static_cast<std::size_t>(mode7_map_side) * y + x;
            cells.push_back({at < map.size() ? map[at] : -1, 0, false, false});
        }
    }
    return cells;
}

} // namespace pelkor
