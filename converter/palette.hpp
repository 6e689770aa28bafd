#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pelkor {

inline constexpr int display_palette_size = 256;

// A preview palette entry with 6-bit components (0..63).
struct DisplayColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const DisplayColour&) const = default;
};

// The preview palette and how many of its entries were set (from 0 upward).
struct DisplayPalette {
    std::array<DisplayColour, display_palette_size> entries{};
    int entries_set = 0;

    void set(int colour_number, DisplayColour colour);
};

// One colour line of a .pal file; unreadable components are 0.
struct ColourLine {
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
};

ColourLine parse_colour_line(std::string_view line);

// The 15-bit word of 8-bit components (each taken as an unsigned 16-bit value, 3 low bits
// dropped, 5 bits kept).
std::uint16_t snes_colour_word(const ColourLine& colour);

// The preview colour of a 15-bit word: each 5-bit component c shows as 2c.
DisplayColour display_colour(std::uint16_t word);

struct PaletteConversion {
    std::vector<std::uint8_t> rgb_file;
    DisplayPalette display;
    int colours = 0; // colour lines converted, those beyond the file's 2^bitplanes included
};

// Converts the text of a .pal file. A limit of 0 converts every colour line.
PaletteConversion convert_palette_text(std::string_view pal_text, int limit, int bitplanes);

struct LoadedPalette {
    DisplayPalette display;
    int colours = 0;
    int bitplanes = 0; // 0 when no bitplane depth has that many colours
};

LoadedPalette load_rgb_bytes(std::span<const std::uint8_t> rgb_file);

// 2..6 or 8 for 4, 8, 16, 32, 64 or 256 colours; 0 for any other count.
int bitplanes_for_colours(int colours);

} // namespace pelkor
