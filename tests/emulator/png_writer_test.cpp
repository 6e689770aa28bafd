/*
 * Tests the PNG encoder against fixed checksum values, the exact leading bytes of a file, and
 * round trips through the decoder of the test support. The pictures are synthetic, with a chosen
 * number of colours, which steers the encoder into its indexed or its true colour form.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "png_writer.hpp"
#include "test_support.hpp"

namespace snes_emu {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Pixels cycle through `colours` values. The factor is odd, so different counts stay different
// after the cut to 24 bits. The picture needs at least `colours` pixels to show them all.
Frame gradient(unsigned width, unsigned height, unsigned colours) {
    Frame frame{width, height, {}};
    for (unsigned n = 0; n < width * height; ++n)
        frame.pixels.push_back((n % colours) * 0x010203u & 0xFFFFFF);
    return frame;
}

TEST(PngChecksums, MatchTheirPublishedCheckValues) {
    EXPECT_EQ(crc32(bytes_of("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(bytes_of("")), 0u);
    EXPECT_EQ(adler32(bytes_of("Wikipedia")), 0x11E60398u);
    EXPECT_EQ(adler32(bytes_of("")), 1u);
}

TEST(EncodePng, StartsWithTheSignatureAndTheImageHeader) {
    const auto png = encode_png(gradient(300, 2, 3));
    // The 26 bytes are the signature (8), chunk length and type (8), width and height (8), bit
    // depth and colour type. The last one is png[25], which the palette test reads.
    const std::vector<std::uint8_t> start(png.begin(), png.begin() + 26);
    const std::vector<std::uint8_t> expected = {
        0x89, 'P', 'N',  'G',  '\r', '\n', 0x1A, '\n', // signature
        0,    0,   0,    13,   'I',  'H',  'D',  'R',  // header chunk
        0,    0,   0x01, 0x2C, 0,    0,    0,    2,    // width 300, height 2
        8,    3};                                      // 8 bits, indexed colour
    EXPECT_EQ(start, expected);
}

TEST(EncodePng, UsesAPaletteUpTo256ColoursAndTrueColourAbove) {
    // 256 and 257 sit on both sides of the palette limit; 1 is the smallest palette.
    for (unsigned colours : {1u, 2u, 256u, 257u}) {
        SCOPED_TRACE(colours);
        const Frame picture = gradient(40, 20, colours);
        const auto png = encode_png(picture);
        EXPECT_EQ(png[25], colours <= 256 ? 3 : 2); // colour type
        const Frame decoded = support::decode_stored_png(png);
        EXPECT_EQ(decoded.width, picture.width);
        EXPECT_EQ(decoded.height, picture.height);
        EXPECT_EQ(decoded.pixels, picture.pixels);
    }
}

TEST(EncodePng, SplitsLargeImagesIntoSeveralStoredBlocks) {
    // 300 x 300 true colour is 270300 bytes of scanlines: five blocks, the last one marked.
    const Frame picture = gradient(300, 300, 1000);
    // The 1000 colours rule out a palette. Four full blocks hold 262140 bytes, which leaves 8160
    // for the fifth.
    EXPECT_EQ(support::decode_stored_png(encode_png(picture)).pixels, picture.pixels);
}

TEST(EncodePng, ADamagedFileFailsItsChecksum) {
    auto png = encode_png(gradient(8, 8, 4));
    // The middle byte is a palette index in the pixel data. The flipped bit turns it into another
    // valid index, so the checksums are what gives the damage away.
    png[png.size() / 2] ^= 0x01;
    EXPECT_THROW(support::decode_stored_png(png), std::runtime_error);
}

} // namespace
} // namespace snes_emu
