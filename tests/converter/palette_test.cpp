/*
 * Follows colours from a line of palette text to a 15-bit SNES word, then to the preview colour
 * and the bytes of an .rgb file, and from .rgb bytes back to a preview. The conversion tests feed
 * whole palette texts with a colour limit and a bitplane count, where a limit of 0 sets no limit.
 * The loading tests give raw bytes, from which the depth and the preview are derived.
 */
#include "palette.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace pelkor {
namespace {

using test::Bytes;

struct ColourLineCase {
    const char* line;
    std::uint16_t word;
    DisplayColour shown;
};

// Each part keeps its top five bits, red lowest: 255 128 0 becomes 31 + 32 * 16 = 543, or 0x021F.
// The preview doubles the five-bit values, which gives 62, 32, 0.
TEST(ColourLine, ConvertsToFifteenBitsAndTheSixBitPreview) {
    const ColourLineCase cases[] = {
        {"255 128 0", 0x021F, {62, 32, 0}},
        {"0 0 0", 0x0000, {0, 0, 0}},
        {"255 255 255", 0x7FFF, {62, 62, 62}},
        {"7 15 16", 0x0820, {0, 2, 4}},
        {"256 264 8", 0x0420, {0, 2, 2}},  // above 255: only bits 3..7 are kept
        {"-8 0 0", 0x001F, {62, 0, 0}},    // taken as the unsigned 16-bit 65528
        {"70000 0 0", 0x000E, {28, 0, 0}}, // low 16 bits: 4464
        {"red 128 x", 0x0200, {0, 32, 0}}, // unreadable numbers are 0
        {"255", 0x7C00, {0, 0, 62}},       // no space: the number is read as blue
        {"255 128", 0x401F, {62, 0, 32}},
        {"255  128 0", 0x001F, {62, 0, 0}}, // a second space leaves an empty green
        {"", 0x0000, {0, 0, 0}},
    };
    for (const ColourLineCase& c : cases) {
        const std::uint16_t word = snes_colour_word(parse_colour_line(c.line));
        EXPECT_EQ(word, c.word) << c.line;
        EXPECT_EQ(display_colour(word), c.shown) << c.line;
    }
}

// The three parts differ from entry to entry, so a shifted or swapped colour shows. Entry 255 is
// 255, 0, 249, because 7 * 255 = 1785 leaves 249 modulo 256.
std::vector<std::array<int, 3>> ramp(int count) {
    std::vector<std::array<int, 3>> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back({i, 255 - i, (7 * i) % 256});
    return colours;
}

TEST(ConvertPalette, WritesOnlyTheColoursTheDepthHoldsButShowsAll) {
    const PaletteConversion conversion = convert_palette_text(test::pal_text(ramp(256)), 0, 4);
    EXPECT_EQ(conversion.colours, 256);
    // Four bitplanes hold 16 colours of two bytes each, so 32 bytes are written although 256
    // colours are counted and shown.
    ASSERT_EQ(conversion.rgb_file.size(), 32u);
    EXPECT_EQ(conversion.display.entries_set, 256);
    EXPECT_EQ(conversion.display.entries[255], display_colour(snes_colour_word({255, 0, 249})));
}

TEST(ConvertPalette, StopsAtTheLimit) {
    // The limit of 10 is below what either depth holds, so it alone decides the 20 bytes.
    for (int bitplanes : {4, 8}) {
        const PaletteConversion conversion =
            convert_palette_text(test::pal_text(ramp(256)), 10, bitplanes);
        EXPECT_EQ(conversion.colours, 10);
        EXPECT_EQ(conversion.rgb_file.size(), 20u);
        EXPECT_EQ(conversion.display.entries_set, 10);
    }
}

TEST(ConvertPalette, CountsColourLinesWhateverTheLineEnds) {
    // The first three lines are a header and give no colours.
    const std::pair<const char*, int> cases[] = {
        {"a\nb\nc\n255 0 0\n0 255 0\n", 2},
        {"a\r\nb\r\nc\r\n255 0 0\r\n0 255 0\r\n", 2},
        {"a\rb\rc\r255 0 0\r0 255 0\r", 2},
        {"a\nb\nc\n255 0 0\n0 255 0", 2},
        {"a\nb\nc\n255 0 0\n0 255 0\n\n", 3}, // an empty last line is one more, black
        {"a\nb\nc\n", 1},                     // nothing after the header: one black colour
        {"", 1},
        {"a\nb", 1},
    };
    for (const auto& [text, count] : cases) {
        const PaletteConversion conversion = convert_palette_text(text, 0, 8);
        EXPECT_EQ(conversion.colours, count) << text;
        EXPECT_EQ(conversion.rgb_file.size(), 2u * count) << text;
    }
    // Words are stored low byte first: full red 0x001F gives 1F 00 and full blue 0x7C00 gives 00
    // 7C.
    const PaletteConversion crlf =
        convert_palette_text("a\r\nb\r\nc\r\n255 0 0\r\n0 0 255\r\n", 0, 8);
    EXPECT_EQ(crlf.rgb_file, (Bytes{0x1F, 0x00, 0x00, 0x7C}));
}

// Two bytes make a colour, so 32 bytes are 16 colours and 4 bitplanes. Sizes that match no
// supported depth give 0, among them 256 bytes, whose 128 colours would need 7 bitplanes.
TEST(LoadRgb, DepthFollowsTheColourCount) {
    const std::pair<std::size_t, int> cases[] = {
        {8, 2}, {16, 3}, {32, 4}, {64, 5},  {128, 6}, {512, 8},
        {0, 0}, {2, 0},  {30, 0}, {256, 0}, {514, 0},
    };
    for (const auto& [size, bitplanes] : cases)
        EXPECT_EQ(load_rgb_bytes(Bytes(size, 0)).bitplanes, bitplanes) << size;
    // A lone last byte is a colour of its own: 31 bytes hold 16 colours.
    EXPECT_EQ(load_rgb_bytes(Bytes(31, 0)).colours, 16);
    EXPECT_EQ(load_rgb_bytes(Bytes(31, 0)).bitplanes, 4);
}

TEST(LoadRgb, SetsThePreviewFromTheWords) {
    // Five bytes make the words 0x021F and 0xFFFF and a last colour of 0x21 alone, which is red 1
    // and green 1.
    const LoadedPalette loaded = load_rgb_bytes(Bytes{0x1F, 0x02, 0xFF, 0xFF, 0x21});
    EXPECT_EQ(loaded.colours, 3);
    EXPECT_EQ(loaded.display.entries[0], (DisplayColour{62, 32, 0}));
    EXPECT_EQ(loaded.display.entries[1], (DisplayColour{62, 62, 62})); // bit 15 ignored
    EXPECT_EQ(loaded.display.entries[2], (DisplayColour{2, 2, 0}));    // low byte only
}

} // namespace
} // namespace pelkor
