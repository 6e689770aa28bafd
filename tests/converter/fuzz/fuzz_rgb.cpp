// .rgb bytes: every word loads, and the depth is known exactly for the sizes that have one.
#include "palette.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pelkor::LoadedPalette loaded = pelkor::load_rgb_bytes({data, size});
    if (loaded.colours != static_cast<int>((size + 1) / 2)) std::abort();
    if (loaded.bitplanes != 0 && 1 << loaded.bitplanes != loaded.colours) std::abort();
    for (const pelkor::DisplayColour& colour : loaded.display.entries)
        if (colour.red > 63 || colour.green > 63 || colour.blue > 63) std::abort();
    return 0;
}
