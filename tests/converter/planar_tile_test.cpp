/*
 * Checks a tile of 8 x 8 colour numbers against its stored bytes in planar and Mode 7 form. Tiles
 * are filled through set_pixel and serialised; the results are compared with hand-placed bytes, or
 * read back by deserialise and compared with the tile cut down to the planes the format keeps.
 * Input that ends early and the cutting down itself have tests of their own.
 */
#include "planar_tile.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace pelkor {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Pixel {
    int column, row;
    std::uint8_t colour;
};

struct LayoutCase {
    const char* name;
    std::vector<Pixel> pixels;
    TileFormat format;
    // Compared twice: with the length of the serialised bytes and with what the format reports as
    // its tile size.
    std::size_t size;
    std::map<std::size_t, std::uint8_t> nonzero; // every other byte is 0
};

// Starts from zeros, so a byte the case does not list must be 0 in the output. An index past the
// size throws from at() instead of widening the expectation.
Bytes expected_bytes(const LayoutCase& c) {
    Bytes bytes(c.size, 0);
    for (const auto& [index, value] : c.nonzero)
        bytes.at(index) = value;
    return bytes;
}

// Colour 5 at (1,2) sets planes 0 and 2. Column 1 is bit 6, or 0x40, and row 2 starts at byte 4 of
// a plane pair, so plane 0 lands in byte 4 and plane 2 in byte 16 + 4 = 20. Mode 7 stores a byte
// per pixel, so (2,1) is byte 8 + 2 = 10.
TEST(PlanarTile, SerialisesToEachLayout) {
    const LayoutCase cases[] = {
        {"colour 3 corner, 2bpp", {{0, 0, 3}}, {2, false}, 16, {{0, 0x80}, {1, 0x80}}},
        {"colour 3 corner, 4bpp", {{0, 0, 3}}, {4, false}, 32, {{0, 0x80}, {1, 0x80}}},
        {"colour 3 corner, mode 7", {{0, 0, 3}}, {8, true}, 64, {{0, 0x03}}},
        {"planes 2+ dropped, 3bpp", {{0, 0, 0x3F}}, {3, false}, 16, {{0, 0x80}, {1, 0x80}}},
        {"planes 2+ dropped, 5bpp", {{0, 0, 0x3F}}, {5, false}, 16, {{0, 0x80}, {1, 0x80}}},
        {"planes 2+ dropped, 6bpp", {{0, 0, 0x3F}}, {6, false}, 16, {{0, 0x80}, {1, 0x80}}},
        {"colour 5 at (1,2), 4bpp", {{1, 2, 5}}, {4, false}, 32, {{4, 0x40}, {20, 0x40}}},
        {"colour 6 at (1,2), 4bpp", {{1, 2, 6}}, {4, false}, 32, {{5, 0x40}, {20, 0x40}}},
        {"colour 255 at (7,7), 8bpp",
         {{7, 7, 0xFF}},
         {8, false},
         64,
         {{14, 1}, {15, 1}, {30, 1}, {31, 1}, {46, 1}, {47, 1}, {62, 1}, {63, 1}}},
        {"one plane each, 8bpp",
         {{0, 0, 0x01},
          {1, 0, 0x02},
          {2, 0, 0x04},
          {3, 0, 0x08},
          {4, 0, 0x10},
          {5, 0, 0x20},
          {6, 0, 0x40},
          {7, 0, 0x80}},
         {8, false},
         64,
         {{0, 0x80},
          {1, 0x40},
          {16, 0x20},
          {17, 0x10},
          {32, 0x08},
          {33, 0x04},
          {48, 0x02},
          {49, 0x01}}},
        {"pixel order, mode 7",
         {{2, 1, 0xA5}, {7, 7, 0x80}},
         {8, true},
         64,
         {{10, 0xA5}, {63, 0x80}}},
    };
    for (const LayoutCase& c : cases) {
        PlanarTile tile;
        for (const Pixel& pixel : c.pixels)
            tile.set_pixel(pixel.column, pixel.row, pixel.colour);
        Bytes bytes;
        tile.serialise(c.format, bytes);
        EXPECT_EQ(bytes, expected_bytes(c)) << c.name;
        EXPECT_EQ(c.format.bytes_per_tile(), static_cast<int>(c.size)) << c.name;
    }
}

TEST(PlanarTile, ReadsBackWhatItWrote) {
    // The fixed seed gives the same tiles in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const TileFormat format :
         {TileFormat{2, false}, TileFormat{3, false}, TileFormat{4, false}, TileFormat{5, false},
          TileFormat{6, false}, TileFormat{8, false}, TileFormat{8, true}}) {
        PlanarTile tile;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                tile.set_pixel(column, row, static_cast<std::uint8_t>(random()));
        Bytes bytes;
        tile.serialise(format, bytes);
        // Formats of 3, 5 and 6 bitplanes store one plane pair, so two planes survive the round
        // trip; comparing with the uncut tile would fail for random colours.
        const int planes_kept = format.mode7 ? 8 : 2 * plane_pairs_stored(format.bitplanes);
        EXPECT_EQ(PlanarTile::deserialise(bytes, format), tile.reduced_to(planes_kept))
            << format.bitplanes << (format.mode7 ? " mode 7" : "");
    }
}

TEST(PlanarTile, ShortTileReadsMissingBytesAsZero) {
    // Eight bytes cover rows 0 to 3 at two bytes a row. With both planes set there the colour is
    // 3, and rows 4 to 7 read as 0.
    PlanarTile planar = PlanarTile::deserialise(Bytes(8, 0xFF), {2, false});
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(planar.pixel(0, row), row < 4 ? 3 : 0) << row;
    PlanarTile mode7 = PlanarTile::deserialise(Bytes{9, 8}, {8, true});
    EXPECT_EQ(mode7.pixel(0, 0), 9);
    EXPECT_EQ(mode7.pixel(1, 0), 8);
    EXPECT_EQ(mode7.pixel(2, 0), 0);
}

TEST(PlanarTile, ReducedToClearsTheHigherPlanesOnly) {
    PlanarTile tile;
    // 0xF1 has planes 0 and 4 to 7 set: keeping four leaves 0x01, and keeping five adds plane 4
    // for 0x11.
    tile.set_pixel(3, 4, 0xF1);
    EXPECT_EQ(tile.reduced_to(4).pixel(3, 4), 0x01);
    EXPECT_EQ(tile.reduced_to(5).pixel(3, 4), 0x11);
    EXPECT_EQ(tile.reduced_to(8).pixel(3, 4), 0xF1);
}

} // namespace
} // namespace pelkor
