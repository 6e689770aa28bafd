#include "palette.hpp"

#include "integer_text.hpp"

#include <algorithm>

namespace pelkor {
namespace {

// Reads lines ending in LF, CR LF or a lone CR; past the end every line is empty.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool at_end() const { return position_ >= text_.size(); }

    std::string_view next() {
        if (at_end()) return {};
        const std::size_t start = position_;
        const std::size_t end = std::min(text_.find_first_of("\r\n", start), text_.size());
        position_ = end;
        if (text_.substr(end).starts_with("\r\n"))
            position_ += 2;
        else if (end < text_.size())
            position_ += 1;
        return text_.substr(start, end - start);
    }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// The value before the first space, and the line with everything up to that space removed. A
// line without a space gives 0 and stays whole.
std::int32_t take_component(std::string_view& line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    const std::int32_t value = integer_value(line.substr(0, space));
    line.remove_prefix(space + 1);
    return value;
}

std::uint16_t five_bits(std::int32_t component) {
    return static_cast<std::uint16_t>((static_cast<std::uint16_t>(component) / 8) % 32);
}

} // namespace

void DisplayPalette::set(int colour_number, DisplayColour colour) {
    entries[colour_number % display_palette_size] = colour;
    entries_set = std::min(std::max(entries_set, colour_number + 1), display_palette_size);
}

ColourLine parse_colour_line(std::string_view line) {
    ColourLine colour;
    colour.red = take_component(line);
    colour.green = take_component(line);
    colour.blue = integer_value(line);
    return colour;
}

std::uint16_t snes_colour_word(const ColourLine& colour) {
    return static_cast<std::uint16_t>(five_bits(colour.red) + 32 * five_bits(colour.green) +
                                      1024 * five_bits(colour.blue));
}

DisplayColour display_colour(std::uint16_t word) {
    const auto component = [word](int shift) {
        return static_cast<std::uint8_t>(2 * ((word >> shift) % 32));
    };
    return {component(0), component(5), component(10)};
}

PaletteConversion convert_palette_text(std::string_view pal_text, int limit, int bitplanes) {
    PaletteConversion conversion;
    LineReader lines(pal_text);
    for (int header = 0; header < 3; ++header)
        lines.next();
    const int colours_kept = 1 << bitplanes;
    // The end is tested only after a colour, so even an empty file gives one (black) colour.
    do {
        const std::uint16_t word = snes_colour_word(parse_colour_line(lines.next()));
        if (conversion.colours < colours_kept) {
            conversion.rgb_file.push_back(static_cast<std::uint8_t>(word & 0xFF));
            conversion.rgb_file.push_back(static_cast<std::uint8_t>(word >> 8));
        }
        conversion.display.set(conversion.colours, display_colour(word));
        ++conversion.colours;
    } while (!lines.at_end() && !(limit > 0 && conversion.colours == limit));
    return conversion;
}

LoadedPalette load_rgb_bytes(std::span<const std::uint8_t> rgb_file) {
    LoadedPalette loaded;
    for (std::size_t offset = 0; offset < rgb_file.size(); offset += 2) {
        // A lone last byte gives only the low byte of its word.
        const int high = offset + 1 < rgb_file.size() ? rgb_file[offset + 1] : 0;
        const auto word = static_cast<std::uint16_t>(rgb_file[offset] | high << 8);
        loaded.display.set(loaded.colours, display_colour(word));
        ++loaded.colours;
    }
    loaded.bitplanes = bitplanes_for_colours(loaded.colours);
    return loaded;
}

int bitplanes_for_colours(int colours) {
    switch (colours) {
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    case 32:
        return 5;
    case 64:
        return 6;
    case 256:
        return 8;
    default:
        return 0;
    }
}

} // namespace pelkor
