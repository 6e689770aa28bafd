/*
 * Turns the command line into a ConverterOptions and picks the mode from it. Leading words that
 * start with '-' go through apply_option one by one; the next three words are read by place as
 * image, width and bitplanes. Unreadable numbers do not fail here but become a default or a marker
 * value.
 */
#include "options.hpp"

#include "integer_text.hpp"

#include <limits>
#include <string_view>

namespace pelkor {
namespace {

void apply_option(std::string_view option, ConverterOptions& options) {
    if (option == "-r") {
        options.redraw = true;
    } else if (option.starts_with("-f") && option.size() >= 3) {
        // Only the first digit is looked at: -f16 and -f1 both mean 16.
        switch (option[2]) {
        case '8':
            options.font_size = 8;
            break;
        case '1':
            options.font_size = 16;
            break;
        case '3':
            options.font_size = 32;
            break;
        case '6':
            options.font_size = 64;
            break;
        default:
            break;
        }
    } else if (option.starts_with("-p")) {
        const std::int32_t count = integer_value(option.substr(2));
        // -p16 sets 16 and -p300 sets -1, while a bare -p reads as 0 and leaves the limit off.
        options.palette_count = count >= 0 && count <= 256 ? static_cast<std::int16_t>(count) : -1;
    }
}

std::int16_t width_value(std::string_view text) {
    const std::int32_t width = integer_value(text);
    const bool fits = width >= std::numeric_limits<std::int16_t>::min() &&
                      width <= std::numeric_limits<std::int16_t>::max();
    return fits ? static_cast<std::int16_t>(width) : 0;
}

void apply_bitplanes(std::string_view text, ConverterOptions& options) {
    const std::int32_t bitplanes = integer_value(text);
    // 7 asks for Mode 7, whose tiles hold 8 bits per pixel.
    if (bitplanes == 7) {
        options.bitplanes = 8;
        options.mode7 = true;
    } else if (bitplanes >= 2 && bitplanes <= 8) {
        options.bitplanes = static_cast<std::uint8_t>(bitplanes);
    } else {
        // A missing parameter reads as 0 and lands here.
        options.bitplanes = 4;
    }
}

} // namespace

std::optional<ConverterOptions> parse_arguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    // A missing word reads as empty, which also ends the option loop below.
    const auto parameter = [&](std::size_t index) -> std::string_view {
        return index < arguments.size() ? std::string_view(arguments[index]) : std::string_view();
    };
    ConverterOptions options;
    std::size_t next = 0;
    for (; parameter(next).starts_with('-'); ++next)
        apply_option(parameter(next), options);
    options.image_parameter = std::string(parameter(next));
    options.image_name = options.image_parameter.substr(0, image_name_length);
    options.width_parameter = std::string(parameter(next + 1));
    options.image_width = width_value(parameter(next + 1));
    apply_bitplanes(parameter(next + 2), options);
    return options;
}

Mode chosen_mode(const ConverterOptions& options) {
    // The order is the precedence: with both -p16 and -f8 the palette wins. An invalid limit of -1
    // also gives palette_only.
    if (options.palette_count != 0) return Mode::palette_only;
    if (options.redraw) return Mode::redraw;
    if (options.font_size != 0) return Mode::font;
    return Mode::normal;
}

} // namespace pelkor
