// .chr bytes in any layout: read into the store, written back, drawn.
#include "tile_store.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte gives 2 to 8 bitplanes by its remainder and the second layout field by its
    // top bit: 0x85 is 133, divisible by 7, so 2 bitplanes with the flag set.
    const pelkor::TileFormat format{2 + data[0] % 7, (data[0] & 0x80) != 0};
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    const auto store = std::make_unique<pelkor::TileStore>();
    const int tiles = store->read_chr_bytes(file, format);
    if (tiles != std::min(pelkor::chr_tile_count(file.size(), format), pelkor::tile_slot_count))
        std::abort();
    const std::vector<std::uint8_t> written = store->chr_bytes(tiles, format);
    // Whole tiles come back byte for byte.
    const std::size_t whole =
        std::min(file.size(), written.size()) / format.bytes_per_tile() * format.bytes_per_tile();
    if (!std::equal(file.begin(), file.begin() + whole, written.begin())) std::abort();
    const auto canvas = std::make_unique<pelkor::Canvas>();
    // Rows of 40 tiles, rounded up, so 41 tiles take 2 rows. A full store of 1024 takes 26 rows,
    // 208 pixels, more than the canvas has.
    store->draw_tiles(*canvas, 0, {40, (tiles + 39) / 40}, format.bitplanes);
    return 0;
}
