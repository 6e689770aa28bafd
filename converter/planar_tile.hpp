#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pelkor {

// How tiles are laid out in a .chr file.
struct TileFormat {
    int bitplanes = 4;
    bool mode7 = false;

    int bytes_per_tile() const;
};

// Plane pairs stored per planar tile: 3, 5 and 6 bitplanes keep only planes 0 and 1.
constexpr int plane_pairs_stored(int bitplanes) {
    switch (bitplanes) {
    case 4:
        return 2;
    case 8:
        return 4;
    default:
        return 1;
    }
}

// An 8 x 8 tile as eight bitplanes of eight row bytes: byte 8p + r is plane p of row r, with
// column 0 in bit 7. All eight planes are kept whatever depth the file uses.
class PlanarTile {
  public:
    static constexpr int size = 8;
    static constexpr int byte_count = 64;

    std::uint8_t pixel(int column, int row) const;
    void set_pixel(int column, int row, std::uint8_t colour);

    // The tile with the planes at and above the depth cleared: what a file of that depth keeps
    // and what tiles are compared by.
    PlanarTile reduced_to(int bitplanes) const;

    void serialise(TileFormat format, std::vector<std::uint8_t>& out) const;
    // Bytes missing at the end of a short last tile read as 0.
    static PlanarTile deserialise(std::span<const std::uint8_t> bytes, TileFormat format);

    const std::array<std::uint8_t, byte_count>& bytes() const { return bytes_; }
    bool operator==(const PlanarTile&) const = default;

  private:
    static constexpr std::uint8_t column_mask(int column) { return 0x80 >> column; }

    std::array<std::uint8_t, byte_count> bytes_{};
};

} // namespace pelkor
