/*
 * Keeps an 8 x 8 tile as separate bitplanes and moves it to and from the file layouts. pixel and
 * set_pixel gather a colour's bits from the planes and spread them again. serialise and
 * deserialise mirror each other, so a change to a layout must be made in both.
 */
#include "planar_tile.hpp"

#include <algorithm>

namespace pelkor {

int TileFormat::bytes_per_tile() const {
    // 4 bitplanes give 2 pairs and 32 bytes, 8 give 4 pairs and 64.
    return mode7 ? PlanarTile::byte_count : 16 * plane_pairs_stored(bitplanes);
}

std::uint8_t PlanarTile::pixel(int column, int row) const {
    std::uint8_t colour = 0;
    for (int plane = 0; plane < 8; ++plane)
        if (bytes_[8 * plane + row] & column_mask(column)) colour |= 1 << plane;
    return colour;
}

void PlanarTile::set_pixel(int column, int row, std::uint8_t colour) {
    for (int plane = 0; plane < 8; ++plane) {
        std::uint8_t& plane_row = bytes_[8 * plane + row];
        if (colour & (1 << plane))
            plane_row |= column_mask(column);
        else
            plane_row &= static_cast<std::uint8_t>(~column_mask(column));
    }
}

PlanarTile PlanarTile::reduced_to(int bitplanes) const {
    PlanarTile reduced = *this;
    // For 4 bitplanes this clears bytes 32 to 63, which are planes 4 to 7.
    for (int index = 8 * bitplanes; index < byte_count; ++index)
        reduced.bytes_[index] = 0;
    return reduced;
}

void PlanarTile::serialise(TileFormat format, std::vector<std::uint8_t>& out) const {
    if (format.mode7) {
        for (int row = 0; row < size; ++row)
            for (int column = 0; column < size; ++column)
                out.push_back(pixel(column, row));
        return;
    }
    for (int pair = 0; pair < plane_pairs_stored(format.bitplanes); ++pair) {
        for (int row = 0; row < size; ++row) {
            // Pair 1, row 3 writes bytes 19 and 27, the even plane before the odd one.
            out.push_back(bytes_[8 * (2 * pair) + row]);
            out.push_back(bytes_[8 * (2 * pair + 1) + row]);
        }
    }
}

PlanarTile PlanarTile::deserialise(std::span<const std::uint8_t> bytes, TileFormat format) {
    PlanarTile tile;
    if (format.mode7) {
        for (std::size_t index = 0; index < bytes.size() && index < byte_count; ++index)
            tile.set_pixel(static_cast<int>(index % size), static_cast<int>(index / size),
                           bytes[index]);
        return tile;
    }
    // Bytes beyond one tile are ignored.
    const std::size_t count = std::min<std::size_t>(bytes.size(), format.bytes_per_tile());
    for (std::size_t index = 0; index < count; ++index) {
        // Within a pair block of 16 bytes, rows alternate between the even and the odd plane.
        const std::size_t pair = index / 16;
        // Index 21 is pair 1, plane 3, row 2, so it lands in byte 26.
        const std::size_t plane = 2 * pair + index % 2;
        const std::size_t row = (index % 16) / 2;
        tile.bytes_[8 * plane + row] = bytes[index];
    }
    return tile;
}

} // namespace pelkor
