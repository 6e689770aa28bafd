// .map bytes: read (or refused, or a read past the end), then drawn over a full store.
#include "run_error.hpp"
#include "tile_map.hpp"
#include "tile_store.hpp"

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool mode7 = data[0] & 1;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    const auto map = std::make_unique<pelkor::TileMap>();
    pelkor::MapGrid grid;
    try {
        grid = pelkor::read_map_bytes(file, mode7, *map);
    } catch (const pelkor::RunError& error) {
        // Bytes that end too early are an expected outcome, and so is a refusal; another run-time
        // error code is a failure.
        if (error.code != pelkor::read_past_end) std::abort();
        return 0;
    } catch (const pelkor::Refusal&) {
        return 0;
    }
    if (grid.across * grid.down > pelkor::map_entry_count) std::abort();
    const auto store = std::make_unique<pelkor::TileStore>();
    // Marks one pixel per slot at a place that depends on its number, slot 10 at column 2, row 1,
    // so that drawn tiles are not blank.
    for (int slot = 0; slot < pelkor::tile_slot_count; ++slot)
        store->slot(slot).set_pixel(slot % 8, slot / 8 % 8, 0xFF);
    const auto canvas = std::make_unique<pelkor::Canvas>();
    store->draw_map(*canvas, *map, {grid.across, grid.down}, 8);
    // Writing the map back may drop surplus input bytes but must not produce more than were read.
    if (map_file_bytes(*map, grid, mode7).size() > file.size()) std::abort();
    return 0;
}
