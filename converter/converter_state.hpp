#pragma once

#include <cstdint>

namespace pelkor {

// The counters of one run, shown in the summary.
struct ConverterState {
    std::int32_t image_height = 0;
    std::int32_t tiles_across = 0;
    std::int32_t tiles_down = 0;
    std::int32_t tiles_used = 0;
    std::int32_t mapped_tiles = 0;
    std::int32_t colours_converted = 0;
};

} // namespace pelkor
