/*
 * Checks the map file format from both sides, map_file_bytes and read_map_bytes. A file holds the
 * grid's width and height in one byte each, then its cells row by row, as two bytes with the low
 * one first or, in Mode 7, as one.
 */
#include "run_error.hpp"
#include "tile_map.hpp"

#include <gtest/gtest.h>

namespace pelkor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The copy does not check bounds, so the list must fit in the map.
TileMap map_of(std::vector<std::uint16_t> entries) {
    TileMap map;
    std::copy(entries.begin(), entries.end(), map.entries.begin());
    return map;
}

TEST(MapFile, WritesTheGridAndOneEntryPerCell) {
    // A 3 by 2 grid has six cells, so the two sevens must not reach the file.
    const TileMap map = map_of({0, 1, 0, 2, 0, 1, 7, 7});
    EXPECT_EQ(map_file_bytes(map, {3, 2}, false),
              (Bytes{3, 2, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0}));
    EXPECT_EQ(map_file_bytes(map, {3, 2}, true), (Bytes{3, 2, 0, 1, 0, 2, 0, 1}));
    EXPECT_EQ(map_file_bytes(map_of({0x0123}), {1, 1}, true), (Bytes{1, 1, 0x23}));
    EXPECT_EQ(map_file_bytes(map_of({0x0123}), {1, 1}, false), (Bytes{1, 1, 0x23, 0x01}));
    EXPECT_EQ(map_file_bytes(map, {3, 0}, false), (Bytes{3, 0}));
}

TEST(MapFile, ReadsBackWhatWasWritten) {
    const TileMap written = map_of({5, 300, 0, 999, 1, 2});
    for (bool mode7 : {false, true}) {
        // The nines make leftovers visible: entry 6 can only be 0 if reading clears it.
        TileMap read = map_of({9, 9, 9, 9, 9, 9, 9, 9});
        const MapGrid grid = read_map_bytes(map_file_bytes(written, {2, 3}, mode7), mode7, read);
        EXPECT_EQ(grid.across, 2);
        EXPECT_EQ(grid.down, 3);
        // One byte keeps the value modulo 256: 300 comes back as 44 and 999 as 231.
        EXPECT_EQ(read.entries[1], mode7 ? 300 % 256 : 300);
        EXPECT_EQ(read.entries[3], mode7 ? 999 % 256 : 999);
        EXPECT_EQ(read.entries[6], 0); // cleared beyond the grid
    }
}

TEST(MapFile, AFileShorterThanItsHeaderPromisesIsAReadPastTheEnd) {
    // The cases stop inside the header, right after it or inside the entries: {2, 2, 0, 0, 0}
    // promises four one-byte cells and has three.
    const std::pair<Bytes, bool> cases[] = {
        {{}, false},    {{1}, false}, {{1, 1}, false}, {{1, 1, 0}, false}, {{2, 2, 0, 0, 0}, true},
        {{1, 1}, true},
    };
    for (const auto& [file, mode7] : cases) {
        TileMap map;
        try {
            read_map_bytes(file, mode7, map);
            ADD_FAILURE() << "no error for " << file.size() << " bytes";
        } catch (const RunError& error) {
            EXPECT_EQ(error.code, 100);
        }
    }
}

TEST(MapFile, AGridBeyondTheMapIsRefused) {
    TileMap map;
    EXPECT_THROW(read_map_bytes(Bytes{255, 255}, false, map), Refusal);
    // 41 * 25 is 1025 cells, one more than the 32 * 32 = 1024 accepted below.
    EXPECT_THROW(read_map_bytes(Bytes{41, 25}, true, map), Refusal);
    Bytes largest(2 + 2 * 1024, 0);
    largest[0] = 32;
    largest[1] = 32;
    EXPECT_EQ(read_map_bytes(largest, false, map).across, 32);
}

} // namespace
} // namespace pelkor
