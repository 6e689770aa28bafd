#pragma once

#include "pelkor.hpp"

#include <string>
#include <vector>

namespace pelkor {

struct PngOptions {
    std::string image; // the PNG file
    std::string stem;  // outputs are stem + .chr, .map, .rgb
    int bitplanes = 4; // 2, 4 or 8; 8 in Mode 7
    bool mode7 = false;
    int tile_base = 0;
    int palette_base = 0;
    bool priority = false;
    int max_palettes = 8;
    bool flips = true;
    bool sprite = false;
    std::string preview;         // empty: no preview picture
    std::string sprite_palettes; // with sprite: the palette of each tile, a byte each
};

// True when the first parameter that is not an option (nor the stem after -o) names a PNG.
bool is_png_command(const std::vector<std::string>& arguments);

// The options of a PNG command line; throws Refusal for one that cannot be run.
PngOptions parse_png_arguments(const std::vector<std::string>& arguments);

// Converts the PNG, writes its files and prints the summary; returns the exit status.
int run_png_conversion(const std::vector<std::string>& arguments, const RunContext& context);

} // namespace pelkor
