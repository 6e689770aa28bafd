#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelkor {

inline constexpr std::size_t image_name_length = 8;

struct ConverterOptions {
    std::string image_name;
    std::string image_parameter; // the image as given, before the cut to 8 characters
    std::int16_t image_width = 0;
    std::string width_parameter; // the x-width as given, for messages
    std::uint8_t bitplanes = 4;
    bool mode7 = false;
    bool redraw = false;
    std::uint8_t font_size = 0;     // 0 = no font extraction, else 8, 16, 32 or 64
    std::int16_t palette_count = 0; // 0 = off, 1..256 = colour limit, -1 = invalid limit
};

enum class Mode { palette_only, redraw, font, normal };

// The options of a command line without the program name; nothing when it is empty (the caller
// shows the usage then).
std::optional<ConverterOptions> parse_arguments(const std::vector<std::string>& arguments);

Mode chosen_mode(const ConverterOptions& options);

} // namespace pelkor
