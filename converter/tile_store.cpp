/*
 * Holds the tile slots between the canvas and the .chr bytes. Tiles come in from a canvas or a
 * file, can be reduced to the distinct ones with a map that remembers where each stood, and go out
 * as bytes or painted back onto a canvas. Both drawing methods share paint, which skips numbers
 * outside the slots.
 */
#include "tile_store.hpp"

#include <algorithm>
#include <unordered_map>

namespace pelkor {
namespace {

// Equal tiles hash alike, as the map requires; tiles that merely share a hash are still told apart
// by comparison.
struct TileHash {
    std::size_t operator()(const PlanarTile& tile) const {
        std::uint64_t hash = 0xcbf29ce484222325u;
        for (std::uint8_t byte : tile.bytes())
            hash = (hash ^ byte) * 0x100000001b3u;
        return static_cast<std::size_t>(hash);
    }
};

bool is_slot(int number) {
    return number >= 0 && number < tile_slot_count;
}

} // namespace

int TileStore::extract_tiles(const Canvas& canvas, int first, TileGrid grid) {
    int slot_number = first;
    for (int row = 0; row < grid.down; ++row) {
        for (int column = 0; column < grid.across; ++column, ++slot_number) {
            // The number still advances past tiles that have no slot: 8 tiles from slot 1020 fill
            // 1020-1023 and return 1028.
            if (!is_slot(slot_number)) continue;
            PlanarTile tile;
            for (int y = 0; y < PlanarTile::size; ++y)
                for (int x = 0; x < PlanarTile::size; ++x)
                    tile.set_pixel(x, y, canvas.at(8 * column + x, 8 * row + y));
            slots_[slot_number] = tile;
        }
    }
    return slot_number;
}

void TileStore::paint(Canvas& canvas, int slot_number, int cell, TileGrid grid,
                      int bitplanes) const {
    if (!is_slot(slot_number)) return;
    const PlanarTile& tile = slots_[slot_number];
    const int left = 8 * (cell % grid.across);
    const int top = 8 * (cell / grid.across);
    // Masks off the planes above the depth in use: with 2 bitplanes, colour 7 is painted as 3.
    const auto kept_bits = static_cast<std::uint8_t>((1 << bitplanes) - 1);
    for (int y = 0; y < PlanarTile::size; ++y)
        for (int x = 0; x < PlanarTile::size; ++x)
            canvas.set(left + x, top + y, tile.pixel(x, y) & kept_bits);
}

void TileStore::draw_tiles(Canvas& canvas, int first, TileGrid grid, int bitplanes) const {
    canvas.clear();
    for (int cell = 0; cell < grid.cells(); ++cell)
        paint(canvas, first + cell, cell, grid, bitplanes);
}

void TileStore::draw_map(Canvas& canvas, const TileMap& map, TileGrid grid, int bitplanes) const {
    canvas.clear();
    const int cells = std::min(grid.cells(), map_entry_count);
    for (int cell = 0; cell < cells; ++cell)
        paint(canvas, map.entries[cell], cell, grid, bitplanes);
}

// Tiles A B A C become slots A B C and a blank one, with map entries 0 1 0 2 and a result of 3.
int TileStore::remove_duplicate_tiles(int count, int bitplanes, TileMap& map) {
    map.entries.fill(0);
    count = std::clamp(count, 0, std::min(tile_slot_count, map_entry_count));
    // Each distinct tile moves down to the next free slot; a cell whose tile was seen before
    // takes the slot of its first appearance, which is the lowest equal slot.
    std::unordered_map<PlanarTile, std::uint16_t, TileHash> first_slot;
    first_slot.reserve(count);
    std::uint16_t distinct = 0;
    for (int cell = 0; cell < count; ++cell) {
        // The reduced tile serves only as the key; the slot keeps the first tile with all its
        // planes.
        const auto [found, is_new] =
            first_slot.try_emplace(slots_[cell].reduced_to(bitplanes), distinct);
        // `distinct` never exceeds `cell`, so a move down cannot overwrite a tile not yet looked
        // at.
        if (is_new) slots_[distinct++] = slots_[cell];
        map.entries[cell] = found->second;
    }
    // Blanks the slots freed by the moves; those from `count` on are untouched.
    std::fill(slots_.begin() + distinct, slots_.begin() + count, PlanarTile{});
    return distinct;
}

std::vector<std::uint8_t> TileStore::chr_bytes(int count, TileFormat format) const {
    std::vector<std::uint8_t> file;
    count = std::clamp(count, 0, tile_slot_count);
    file.reserve(static_cast<std::size_t>(count) * format.bytes_per_tile());
    for (int slot_number = 0; slot_number < count; ++slot_number)
        slots_[slot_number].serialise(format, file);
    return file;
}

// Slots past the tiles read keep their contents, and tiles past the last slot are ignored.
int TileStore::read_chr_bytes(std::span<const std::uint8_t> file, TileFormat format) {
    const auto tile_size = static_cast<std::size_t>(format.bytes_per_tile());
    const int count = std::min(chr_tile_count(file.size(), format), tile_slot_count);
    for (int slot_number = 0; slot_number < count; ++slot_number) {
        const std::size_t offset = slot_number * tile_size;
        // Only the last tile can be shorter than a full one.
        const std::size_t length = std::min(tile_size, file.size() - offset);
        slots_[slot_number] = PlanarTile::deserialise(file.subspan(offset, length), format);
    }
    return count;
}

int chr_tile_count(std::size_t file_size, TileFormat format) {
    const auto tile_size = static_cast<std::size_t>(format.bytes_per_tile());
    // Rounds up: at 32 bytes per tile, 70 bytes count as 3 tiles.
    return static_cast<int>((file_size + tile_size - 1) / tile_size);
}

} // namespace pelkor
