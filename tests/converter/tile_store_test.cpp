/*
 * Checks TileStore, from cutting or reading tiles into slots, through removing duplicates, to
 * drawing them and writing them out. Duplicate removal is tested twice: on small cases with known
 * results, and on seeded random tiles against a slower reference. Most tests fill slots with the
 * solid tiles that filled() makes and look at single pixels or slots where a limit takes effect.
 */
#include "tile_store.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pelkor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The default column of -1 matches no x, so the tile is solid; a column from 0 to 7 gets the
// colour `other`.
PlanarTile filled(std::uint8_t colour, int column = -1, std::uint8_t other = 0) {
    PlanarTile tile;
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 8; ++x)
            tile.set_pixel(x, row, x == column ? other : colour);
    return tile;
}

std::vector<int> map_entries(const TileMap& map, int count) {
    return {map.entries.begin(), map.entries.begin() + count};
}

// `map` is the expected entry for each input tile, and `distinct` the expected slots after
// removal, in order.
struct DuplicateCase {
    const char* name;
    std::vector<PlanarTile> tiles;
    int bitplanes;
    std::vector<int> map;
    std::vector<PlanarTile> distinct;
};

TEST(RemoveDuplicateTiles, KeepsFirstAppearancesAndMapsToThem) {
    const PlanarTile a = filled(1), b = filled(2), c = filled(3);
    // Colour 5 stands in the first column of one tile and the last of the other, so they are
    // mirror images.
    const PlanarTile left = filled(0, 0, 5), right = filled(0, 7, 5);
    // Only the low bitplanes count in a comparison. 17 is binary 10001, which equals 1 in four
    // planes but not in five; 5 is binary 101, which equals 1 in two planes.
    const DuplicateCase cases[] = {
        {"two equal tiles", {a, a}, 4, {0, 0}, {a}},
        {"A B A C A", {a, b, a, c, a}, 4, {0, 1, 0, 2, 0}, {a, b, c}},
        {"colours 1 and 17 at 4 bitplanes", {filled(1), filled(17)}, 4, {0, 0}, {filled(1)}},
        {"colours 1 and 17 at 5 bitplanes",
         {filled(1), filled(17)},
         5,
         {0, 1},
         {filled(1), filled(17)}},
        {"colours 1 and 5 at 2 bitplanes", {filled(1), filled(5)}, 2, {0, 0}, {filled(1)}},
        {"mirror images stay apart", {left, right, left}, 8, {0, 1, 0}, {left, right}},
        {"one tile", {c}, 8, {0}, {c}},
        {"no tiles", {}, 8, {}, {}},
    };
    for (const DuplicateCase& test : cases) {
        TileStore store;
        for (std::size_t i = 0; i < test.tiles.size(); ++i)
            store.slot(static_cast<int>(i)) = test.tiles[i];
        TileMap map;
        // No case expects 99, so the entry checked beyond the tiles can only be 0 if the call
        // writes it.
        map.entries.fill(99);
        const int count = static_cast<int>(test.tiles.size());
        ASSERT_EQ(store.remove_duplicate_tiles(count, test.bitplanes, map),
                  static_cast<int>(test.distinct.size()))
            << test.name;
        EXPECT_EQ(map_entries(map, count), test.map) << test.name;
        EXPECT_EQ(map.entries[count + 1], 0) << test.name;
        for (std::size_t i = 0; i < test.distinct.size(); ++i)
            EXPECT_EQ(store.slot(static_cast<int>(i)), test.distinct[i])
                << test.name << " slot " << i;
    }
}

// The plain in-place algorithm: compare each tile with every distinct tile before it, and
// close the gap left by a duplicate.
int reference_remove_duplicates(std::vector<PlanarTile>& slots, int n, int bitplanes,
                                std::vector<int>& map) {
    // `m` numbers the original tiles and `i` the slot being examined; they drift apart by one with
    // each duplicate. Tile 0 has nothing before it, so map[0] stays 0. For A B A C A the map
    // becomes 0 1 0 2 0 and three tiles remain.
    map.assign(1024, 0);
    int m = 1;
    // `i` advances only when a tile is kept, because after a removal the next tile has moved into
    // slot `i`.
    for (int i = 1; i < n;) {
        int equal = -1;
        for (int j = 0; j < i && equal < 0; ++j)
            if (slots[i].reduced_to(bitplanes) == slots[j].reduced_to(bitplanes)) equal = j;
        if (equal >= 0) {
            // Lowering `n` first keeps slots[k + 1] within the tiles still in use.
            --n;
            for (int k = i; k < n; ++k)
                slots[k] = slots[k + 1];
            map[m] = equal;
        } else {
            map[m] = i;
            ++i;
        }
        ++m;
    }
    return n;
}

TEST(RemoveDuplicateTiles, AgreesWithThePlainAlgorithm) {
    // The fixed seed gives the same tiles in every run, so a failing round can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 60; ++round) {
        // The rounds cycle through 2 to 8 bitplanes.
        const int bitplanes = 2 + round % 7;
        const int count = 1 + static_cast<int>(random() % 1000);
        // Few patterns, with noise in random planes, so that duplicates and near misses abound.
        std::vector<PlanarTile> slots(1024);
        for (int i = 0; i < count; ++i) {
            PlanarTile tile = filled(static_cast<std::uint8_t>(random() % 6));
            // The noise sets one of two pixels to a colour with a single bit. If that bit lies
            // above the compared planes, the pixel counts as 0: 128 does so at two bitplanes.
            tile.set_pixel(static_cast<int>(random() % 2), 0,
                           static_cast<std::uint8_t>(1u << (random() % 8)));
            slots[i] = tile;
        }
        TileStore store;
        for (int i = 0; i < count; ++i)
            store.slot(i) = slots[i];
        std::vector<int> expected_map;
        const int expected = reference_remove_duplicates(slots, count, bitplanes, expected_map);
        TileMap map;
        ASSERT_EQ(store.remove_duplicate_tiles(count, bitplanes, map), expected) << round;
        EXPECT_EQ(map_entries(map, count),
                  std::vector<int>(expected_map.begin(), expected_map.begin() + count))
            << round;
        // The kept slots are compared without reduced_to, although duplicates were found by their
        // low planes only.
        for (int i = 0; i < expected; ++i)
            ASSERT_EQ(store.slot(i), slots[i]) << round << " " << i;
    }
}

TEST(ExtractTiles, CutsTheGridRowByRowWithBlankEdges) {
    Canvas canvas;
    // Each of the 180 pixels gets its own colour, at most 19 + 160 = 179, so a value tells where
    // it came from.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 20; ++x)
            canvas.set(x, y, static_cast<std::uint8_t>(x + 20 * y));
    TileStore store;
    EXPECT_EQ(store.extract_tiles(canvas, 0, {3, 2}), 6);
    // Slot 1 starts at column 8, so its pixel (2, 3) is canvas pixel (10, 3).
    EXPECT_EQ(store.slot(1).pixel(2, 3), 10 + 60);
    EXPECT_EQ(store.slot(2).pixel(3, 0), 19);
    EXPECT_EQ(store.slot(2).pixel(4, 0), 0);        // beyond the 20 columns
    EXPECT_EQ(store.slot(5).pixel(3, 0), 19 + 160); // row 8
    EXPECT_EQ(store.slot(5).pixel(3, 1), 0);        // beyond the 9 rows
    // The result is the slot after the last tile, not the number cut: two tiles from slot 10 give
    // 12.
    EXPECT_EQ(store.extract_tiles(canvas, 10, {2, 1}), 12);
}

TEST(DrawTiles, ShowsOnlyTheLowBitplanes) {
    TileStore store;
    store.slot(0) = filled(0x13);
    Canvas canvas;
    canvas.set(100, 100, 9);
    // 0x13 has bits 0, 1 and 4 set, so the shown colour changes only when the fifth plane is
    // included.
    for (const auto& [bitplanes, shown] : {std::pair{2, 0x03}, {3, 0x03}, {4, 0x03}, {5, 0x13}}) {
        store.draw_tiles(canvas, 0, {1, 1}, bitplanes);
        EXPECT_EQ(canvas.at(7, 7), shown) << bitplanes;
        EXPECT_EQ(canvas.at(8, 0), 0);
        EXPECT_EQ(canvas.at(100, 100), 0); // cleared first
    }
}

TEST(DrawMap, ClipsAtTheCanvasAndLeavesUnknownSlotsBlank) {
    TileStore store;
    store.slot(1) = filled(1);
    store.slot(1023) = filled(3);
    TileMap map;
    map.entries.fill(1);
    map.entries[0] = 1024; // no such slot
    map.entries[1] = 500;  // a slot nothing was read into
    map.entries[2] = 1023;
    Canvas canvas;
    // The grid uses 1020 entries. Pixel (319, 31) lies in column 39 of row 3, which is entry 3 *
    // 255 + 39 = 804.
    store.draw_map(canvas, map, {255, 4}, 8); // 2040 x 32 pixels: clipped at 320
    EXPECT_EQ(canvas.at(0, 0), 0);
    EXPECT_EQ(canvas.at(8, 0), 0);
    EXPECT_EQ(canvas.at(16, 0), 3);
    EXPECT_EQ(canvas.at(319, 31), 1);
    EXPECT_EQ(canvas.at(0, 32), 0);
    // Drawing a single cell must also remove what the larger map left at the far corner.
    store.draw_map(canvas, map, {1, 1}, 8);
    EXPECT_EQ(canvas.at(319, 31), 0);
}

TEST(ReadChr, AShortLastTileCounts) {
    TileStore store;
    // A tile with two bitplanes takes 16 bytes, so 40 bytes are two tiles and a half. The last 8
    // bytes fill rows 0 to 3 of slot 2, and the other rows must read as 0.
    EXPECT_EQ(store.read_chr_bytes(Bytes(40, 0xFF), {2, false}), 3);
    EXPECT_EQ(store.slot(2).pixel(0, 3), 3);
    for (int row = 4; row < 8; ++row)
        EXPECT_EQ(store.slot(2).pixel(0, row), 0) << row;
    EXPECT_EQ(chr_tile_count(0, {4, false}), 0);
    EXPECT_EQ(chr_tile_count(65, {8, true}), 2);
    // Five planes are not counted as 40 bytes a tile: that would make 32 bytes one short tile, not
    // two.
    EXPECT_EQ(chr_tile_count(32, {5, false}), 2);
}

TEST(ChrBytes, WritesTheCountedSlotsInTheFormat) {
    TileStore store;
    store.slot(0) = filled(0xFF);
    store.slot(1) = filled(0x01);
    EXPECT_EQ(store.chr_bytes(2, {2, false}).size(), 32u);
    EXPECT_EQ(store.chr_bytes(2, {8, true}).size(), 128u);
    // At 64 bytes a tile, byte 64 is the first of slot 1.
    EXPECT_EQ(store.chr_bytes(2, {8, true})[64], 0x01);
    EXPECT_TRUE(store.chr_bytes(0, {4, false}).empty());
}

} // namespace
} // namespace pelkor
