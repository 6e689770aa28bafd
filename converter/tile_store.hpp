#pragma once

#include "canvas.hpp"
#include "planar_tile.hpp"
#include "tile_map.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace pelkor {

inline constexpr int tile_slot_count = 1024;

// A grid of tiles, `across` wide and `down` tall, starting at the canvas's top-left corner.
struct TileGrid {
    int across = 0;
    int down = 0;

    int cells() const { return across * down; }
};

// The converter's 1024 tile slots, zeroed on creation. Counts and first slots come from the
// callers, which keep within the slots; anything beyond them is ignored rather than reached.
class TileStore {
  public:
    TileStore() : slots_(tile_slot_count) {}

    const PlanarTile& slot(int number) const { return slots_.at(number); }
    PlanarTile& slot(int number) { return slots_.at(number); }

    // Cuts the grid's tiles out of the canvas into consecutive slots from `first`, row by row;
    // returns the slot after the last one.
    int extract_tiles(const Canvas& canvas, int first, TileGrid grid);

    // Clears the canvas and paints consecutive slots from `first` into the grid.
    void draw_tiles(Canvas& canvas, int first, TileGrid grid, int bitplanes) const;

    // Clears the canvas and paints each cell's slot as the map names it; cells naming no slot
    // stay blank.
    void draw_map(Canvas& canvas, const TileMap& map, TileGrid grid, int bitplanes) const;

    // Keeps the distinct tiles of slots 0..count-1 in order of first appearance, points each
    // cell's map entry at the lowest equal slot and returns the distinct count. Tiles are equal
    // when their planes below `bitplanes` are.
    int remove_duplicate_tiles(int count, int bitplanes, TileMap& map);

    std::vector<std::uint8_t> chr_bytes(int count, TileFormat format) const;

    // Reads a .chr file into slots 0, 1, ...; a short last tile counts. Returns the tile count.
    int read_chr_bytes(std::span<const std::uint8_t> file, TileFormat format);

  private:
    void paint(Canvas& canvas, int slot, int cell, TileGrid grid, int bitplanes) const;

    std::vector<PlanarTile> slots_;
};

// Tiles a .chr file of this size holds, a short last tile included.
int chr_tile_count(std::size_t file_size, TileFormat format);

} // namespace pelkor
