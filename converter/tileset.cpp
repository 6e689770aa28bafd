/*
 * Turns an image's cells into a tile set plus a map that refers to it, and packs such tiles into
 * bytes. build_tileset walks the cells once and, unless every tile is to be kept, looks each up
 * among the tiles stored so far, adding it when nothing matches. tileset_chr_bytes keeps the order
 * of the tiles, so the numbers held by the cells still fit its output.
 */
#include "tileset.hpp"

#include <map>

namespace pelkor {

TileIndices flipped(const TileIndices& tile, bool horizontal, bool vertical) {
    TileIndices result{};
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            result[8 * row + column] =
                tile[8 * (vertical ? 7 - row : row) + (horizontal ? 7 - column : column)];
    return result;
}

Tileset build_tileset(const PalettedImage& image, TileMatching matching) {
    Tileset set;
    std::map<TileIndices, int> known;
    for (const PalettedTile& cell : image.tiles) {
        CellTile placed{0, cell.palette, false, false};
        bool found = false;
        if (matching != TileMatching::every_tile) {
            const int variants = matching == TileMatching::flipped ? 4 : 1;
            // Unflipped first, then mirrored horizontally, vertically, both.
            for (int variant = 0; variant < variants && !found; ++variant) {
                // Bit 0 of the variant mirrors left to right and bit 1 top to bottom, so variant 3
                // does both.
                const bool horizontal = variant & 1;
                const bool vertical = variant & 2;
                // Mirroring twice restores a tile, so when the mirrored cell equals a stored tile,
                // drawing that tile with the same flips gives back the cell.
                const auto match = known.find(flipped(cell.indices, horizontal, vertical));
                if (match == known.end()) continue;
                placed.tile = match->second;
                placed.flip_horizontal = horizontal;
                placed.flip_vertical = vertical;
                found = true;
            }
        }
        if (!found) {
            placed.tile = static_cast<int>(set.tiles.size());
            set.tiles.push_back(cell.indices);
            known.emplace(cell.indices, placed.tile);
        }
        set.cells.push_back(placed);
    }
    return set;
}

std::vector<std::uint8_t> tileset_chr_bytes(const std::vector<TileIndices>& tiles,
                                            TileFormat format) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(tiles.size() * format.bytes_per_tile());
    for (const TileIndices& indices : tiles) {
        PlanarTile tile;
        for (int pixel = 0; pixel < 64; ++pixel)
            tile.set_pixel(pixel % 8, pixel / 8, indices[pixel]);
        tile.serialise(format, bytes);
    }
    return bytes;
}

} // namespace pelkor
