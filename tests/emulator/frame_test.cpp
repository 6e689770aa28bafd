#include <gtest/gtest.h>

#include <cstring>

#include "frame.hpp"

namespace snes_emu {
namespace {

struct PixelCase {
    PixelFormat format;
    std::uint32_t raw;
    std::uint32_t rgb;
};

TEST(ConvertFrame, WidensEveryPixelFormatToEightBitComponents) {
    const PixelCase cases[] = {
        {PixelFormat::xrgb8888, 0xAA123456, 0x123456}, // the X byte is not colour
        {PixelFormat::rgb565, 0xF800, 0xFF0000},
        {PixelFormat::rgb565, 0x07E0, 0x00FF00},
        {PixelFormat::rgb565, 0x001F, 0x0000FF},
        {PixelFormat::rgb565, 0x0821, 0x080408}, // lowest step of each: 5, 6 and 5 bits
        {PixelFormat::rgb1555, 0x7C00, 0xFF0000},
        {PixelFormat::rgb1555, 0x03E0, 0x00FF00},
        {PixelFormat::rgb1555, 0x001F, 0x0000FF},
        {PixelFormat::rgb1555, 0x8000, 0x000000}, // bit 15 is not colour
        {PixelFormat::rgb1555, 0x4210, 0x848484},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << static_cast<unsigned>(c.format) << " raw "
                                          << std::hex << c.raw);
        unsigned char bytes[4];
        std::memcpy(bytes, &c.raw, 4);
        const Frame frame = convert_frame(bytes, 1, 1, 4, c.format);
        ASSERT_EQ(frame.pixels.size(), 1u);
        EXPECT_EQ(frame.at(0, 0), c.rgb);
    }
}

TEST(ConvertFrame, SkipsThePaddingAtTheEndOfEachRow) {
    // Two rows of two 16-bit pixels, 6 bytes apart: the last 2 bytes of each row are padding.
    const std::uint16_t rows[] = {0x001F, 0x03E0, 0xFFFF, 0x7C00, 0x0000, 0xFFFF};
    const Frame frame = convert_frame(rows, 2, 2, 6, PixelFormat::rgb1555);
    EXPECT_EQ(frame.pixels, (std::vector<std::uint32_t>{0x0000FF, 0x00FF00, 0xFF0000, 0x000000}));
}

TEST(SnesColour, GivesBackTheColourACoreWidened) {
    // The SNES keeps red in the low bits, 0RGB1555 in the high bits.
    for (std::uint16_t snes : {0x0000, 0x7FFF, 0x7EAE, 0x0421, 0x14C4, 0x001F, 0x7C00}) {
        const std::uint16_t r = snes & 0x1F, g = (snes >> 5) & 0x1F, b = snes >> 10;
        const std::uint16_t raw = static_cast<std::uint16_t>(r << 10 | g << 5 | b);
        EXPECT_EQ(snes_colour(convert_frame(&raw, 1, 1, 2, PixelFormat::rgb1555).at(0, 0)), snes)
            << std::hex << snes;
    }
}

TEST(NativeResolution, HalvesOnlyFramesWhoseColumnsComeInEqualPairs) {
    const Frame doubled{4, 2, {1, 1, 2, 2, 3, 3, 4, 4}};
    const Frame halved = native_resolution(doubled);
    EXPECT_EQ(halved.width, 2u);
    EXPECT_EQ(halved.height, 2u);
    EXPECT_EQ(halved.pixels, (std::vector<std::uint32_t>{1, 2, 3, 4}));

    const Frame high_resolution{4, 2, {1, 1, 2, 2, 3, 3, 4, 5}}; // one pair differs
    EXPECT_EQ(native_resolution(high_resolution).pixels, high_resolution.pixels);
    const Frame odd{3, 1, {1, 1, 1}};
    EXPECT_EQ(native_resolution(odd).width, 3u);
}

} // namespace
} // namespace snes_emu
