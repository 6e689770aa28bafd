// The PNG path: converted files decoded here, independently of the converter, must show the
// PNG at 15-bit colour.
#include "png_support.hpp"
#include "process_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace pelkor {
namespace {

using test::Bytes;
using test::Colour;
using test::Picture15;

// Opaque, and so different from a transparent pixel stored as black, although both give the word
// 0x0000.
constexpr Colour black{0, 0, 0, 255};

Colour grey(int level) {
    const auto value = static_cast<std::uint8_t>(level);
    return {value, value, value, 255};
}

// Palette rows of 16 colours; colour 0 of each row is black, the rest distinct per row.
std::vector<Colour> palette_rows(int rows, int colours = 16) {
    // Steps of 8 in red and 64 in green survive the cut to five bits: colour 3 of row 2 is red 3
    // and green 16. A byte of green tells up to four rows apart, since 64 * 4 wraps to 0.
    std::vector<Colour> palette;
    for (int row = 0; row < rows; ++row) {
        for (int colour = 0; colour < colours; ++colour) {
            if (colour == 0)
                palette.push_back(black);
            else
                palette.push_back({static_cast<std::uint8_t>(8 * colour),
                                   static_cast<std::uint8_t>(64 * row), 200, 255});
        }
    }
    return palette;
}

// An indexed image of tiles given as (pattern, palette row); pattern p draws an asymmetric
// shape whose colours depend on p, so its mirror images differ from it.
struct IndexedArt {
    int width;
    int height;
    std::vector<std::uint8_t> indices;
    std::vector<Colour> palette;

    // Palette indices are looked up in the full palette, not per row, so this depends neither on
    // tiles nor on how the converter splits palettes. An index past the palette throws.
    Picture15 expected() const {
        Picture15 picture{width, height, {}};
        for (const std::uint8_t index : indices)
            picture.pixels.push_back(test::word15(palette.at(index)));
        return picture;
    }
};

// A tile whose pixel (c, r) has colour shape(c, r) of palette row `row`, mirrored as asked.
template <typename Shape>
void draw_tile(IndexedArt& art, int tile_x, int tile_y, int row, bool h, bool v, Shape shape,
               int colours = 16) {
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            // Mirroring is done by asking the shape for the opposite pixel, so any shape can be
            // drawn in four orientations from one definition.
            const int value = shape(h ? 7 - c : c, v ? 7 - r : r);
            // Background pixels use index 0 in whatever row, so they commit the tile to no palette
            // row beyond the one its other colours name. Value 5 of row 2 is index 2 * 16 + 5 =
            // 37.
            art.indices[(8 * tile_y + r) * art.width + 8 * tile_x + c] =
                static_cast<std::uint8_t>(value == 0 ? 0 : row * colours + value);
        }
}

// Fills the top left triangle with values 1 to 11. (1, 0) gives 2 and (0, 1) gives 3, and the
// triangle sits in one corner, so its mirror images differ from it and from one another.
int corner_shape(int c, int r) {
    return c + r < 6 ? 1 + (c + 2 * r) % 15 : 0;
}
// A column at 1 crossed by a row at 6, with values 3 to 6. Mirrored, the column moves to 6, so the
// two tiles match only through a flip.
int bar_shape(int c, int r) {
    return c == 1 || r == 6 ? 3 + c % 4 : 0;
}

// Looks files up by at(), so a missing output throws here instead of decoding as an empty file.
// Sprite runs pass false because they write no .map.
test::Outputs outputs(const test::MemoryRun& run, const std::string& stem, bool with_map = true) {
    test::Outputs files;
    files.chr = run.files.files.at(stem + ".chr");
    if (with_map) files.map = run.files.files.at(stem + ".map");
    files.rgb = run.files.files.at(stem + ".rgb");
    return files;
}

TEST(PngPath, IndexedImageWithPalettesAndFlipsRebuildsExactly) {
    IndexedArt art{32, 16, std::vector<std::uint8_t>(32 * 16, 0), palette_rows(3)};
    // Row 0: the corner shape plain, mirrored, flipped, both; row 1: the same shape in other
    // palettes, a bar, and a blank tile.
    draw_tile(art, 0, 0, 0, false, false, corner_shape);
    draw_tile(art, 1, 0, 0, true, false, corner_shape);
    draw_tile(art, 2, 0, 1, false, true, corner_shape);
    draw_tile(art, 3, 0, 2, true, true, corner_shape);
    draw_tile(art, 0, 1, 2, false, false, corner_shape);
    draw_tile(art, 1, 1, 1, false, false, bar_shape);
    draw_tile(art, 2, 1, 1, true, false, bar_shape);
    test::MemoryRun run;
    run.files.files["art/bg.png"] =
        test::indexed_png(art.width, art.height, art.indices, art.palette);
    // The outputs take the image's path without its extension, so they land in art/ beside it,
    // while the preview goes where its option says.
    run.run({"--preview=art/bg_preview.png", "art/bg.png", "4"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const test::Outputs files = outputs(run, "art/bg");
    // Palette rows do not make a tile different: the pixel values within the palette are the same,
    // and the map word carries the palette.
    EXPECT_EQ(files.chr.size(), 3u * 32); // corner, bar, blank
    EXPECT_EQ(files.map.size(), 2u * 4 * 2);
    EXPECT_EQ(files.rgb.size(), 3u * 32);
    EXPECT_EQ(test::decode_background(files, 4, 2, 4), art.expected());
    EXPECT_EQ(test::decode_preview(run.files.files.at("art/bg_preview.png")), art.expected());
    EXPECT_NE(run.console.find("mapped tiles  : 3\n"), std::string::npos) << run.console;

    // Without flips the mirrored tiles are tiles of their own.
    test::MemoryRun unflipped;
    unflipped.files.files["bg.png"] = run.files.files["art/bg.png"];
    unflipped.run({"--no-flip", "-o", "out/plain", "bg.png"});
    ASSERT_EQ(unflipped.status, 0) << unflipped.errors;
    const test::Outputs plain = outputs(unflipped, "out/plain");
    // The corner shape appears in four orientations, the bar in two, and the blank tile is the
    // seventh. The plain corner at (0, 1) still shares the tile of (0, 0), in another palette.
    EXPECT_EQ(plain.chr.size(), 7u * 32);
    EXPECT_EQ(test::decode_background(plain, 4, 2, 4), art.expected());
}

TEST(PngPath, MapWordsCarryTheBasesPriorityAndFlipBits) {
    // Rows of four colours, because at 2 bitplanes a palette holds four and the palette row is the
    // index divided by 4.
    IndexedArt art{16, 8, std::vector<std::uint8_t>(16 * 8, 0), palette_rows(2, 4)};
    // The triangle below the diagonal keeps its place under neither mirroring, so the second cell
    // needs both flip bits to share the first one's tile.
    draw_tile(
        art, 0, 0, 1, false, false, [](int c, int r) { return c < r ? 1 + c % 3 : 0; }, 4);
    draw_tile(
        art, 1, 0, 1, true, true, [](int c, int r) { return c < r ? 1 + c % 3 : 0; }, 4);
    test::MemoryRun run;
    run.files.files["t.png"] = test::indexed_png(art.width, art.height, art.indices, art.palette);
    run.run({"--tile-base=256", "--palette-base=3", "--priority", "t.png", "2"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const test::Outputs files = outputs(run, "t");
    // Tile 256, palette 1 + 3, priority; then the same tile flipped both ways.
    EXPECT_EQ(files.map, (Bytes{0x00, 0x31, 0x00, 0xF1}));
    EXPECT_EQ(files.chr.size(), 16u);
    // The decoder gets the same bases as the converter, since the files hold one tile and two
    // palettes counted from 0.
    EXPECT_EQ(test::decode_background(files, 2, 1, 2, 256, 3), art.expected());
}

// An RGB image of `across` x `down` tiles in which tile t has colours from group t % groups.
struct RgbArt {
    int width;
    int height;
    std::vector<Colour> pixels;

    // Pixels of alpha 0 are shown as colour 0, so the caller names the colour that entry 0 must
    // hold. For a picture without transparent pixels the argument has no effect.
    Picture15 expected(Colour transparent_as) const {
        Picture15 picture{width, height, {}};
        for (const Colour& pixel : pixels)
            picture.pixels.push_back(test::word15(pixel[3] == 0 ? transparent_as : pixel));
        return picture;
    }
};

RgbArt grouped_rgb(int across, int down, int groups, int colours_per_group) {
    RgbArt art{8 * across, 8 * down, {}};
    art.pixels.assign(static_cast<std::size_t>(art.width) * art.height, Colour{10, 20, 30, 0});
    for (int tile = 0; tile < across * down; ++tile) {
        const int group = tile % groups;
        for (int pixel = 0; pixel < 64; ++pixel) {
            // Shades run from 0 to colours_per_group and repeat within the 64 pixels, so with 15
            // colours a tile uses its whole group. Adding the tile number moves the pattern, which
            // keeps neighbouring tiles different.
            const int shade = (pixel + tile) % (colours_per_group + 1);
            if (shade == 0) continue; // transparent
            // Groups are 40 apart in green, five steps at 15 bits, so no two groups share a colour
            // and full groups cannot be merged into one palette.
            Colour colour{static_cast<std::uint8_t>(8 * shade),
                          static_cast<std::uint8_t>(40 * group),
                          static_cast<std::uint8_t>(255 - 8 * shade), 255};
            art.pixels[(8 * (tile / across) + pixel / 8) * art.width + 8 * (tile % across) +
                       pixel % 8] = colour;
        }
    }
    return art;
}

TEST(PngPath, RgbImageGetsItsPalettesBuilt) {
    // Five groups of 15 colours: five palettes of 16 at 4 bitplanes.
    const RgbArt art = grouped_rgb(10, 2, 5, 15);
    test::MemoryRun run;
    run.files.files["rgb.png"] = test::rgba_png(art.width, art.height, art.pixels);
    run.run({"rgb.png", "4"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const test::Outputs files = outputs(run, "rgb");
    // Each group fills the 15 places beside colour 0, so five palettes of 32 bytes are the least
    // possible.
    EXPECT_EQ(files.rgb.size(), 5u * 32);
    EXPECT_EQ(test::decode_background(files, 10, 2, 4), art.expected({10, 20, 30, 255}));

    // 8 bitplanes: all of them in one palette of 256.
    test::MemoryRun deep;
    deep.files.files["rgb.png"] = run.files.files["rgb.png"];
    deep.run({"rgb.png", "8"});
    ASSERT_EQ(deep.status, 0) << deep.errors;
    const test::Outputs deep_files = outputs(deep, "rgb");
    // The 75 opaque colours and colour 0 would need 152 bytes, but the file holds the full 256
    // entries of two bytes.
    EXPECT_EQ(deep_files.rgb.size(), 512u);
    EXPECT_EQ(test::decode_background(deep_files, 10, 2, 8), art.expected({10, 20, 30, 255}));
}

// Pixel (0, 0) is red, since 0 + 0 is divisible by 3. Red then takes colour 0, and grey, green and
// blue fill the other three entries. A separate black for colour 0 would leave the left tile's
// red, grey and green no room for blue and need a second palette.
TEST(PngPath, TwoBitplaneRgbWithoutTransparencyTakesTheTopLeftColourAsColourZero) {
    RgbArt art{16, 8, std::vector<Colour>(16 * 8, grey(248))};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            if ((x + y) % 3 == 0)
                art.pixels[16 * y + x] = x < 8 ? Colour{255, 0, 0, 255} : Colour{0, 0, 255, 255};
    // Replaces one red pixel, as 2 + 7 is divisible by 3, so the left tile has three colours.
    art.pixels[16 * 7 + 2] = Colour{0, 255, 0, 255};
    test::MemoryRun run;
    run.files.files["two.png"] = test::rgba_png(art.width, art.height, art.pixels);
    run.run({"two.png", "2"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const test::Outputs files = outputs(run, "two");
    EXPECT_EQ(files.rgb.size(), 8u); // red and green with grey fit one palette of 4
    EXPECT_EQ(test::decode_background(files, 2, 1, 2), art.expected(black));
}

TEST(PngPath, OpaquePixelsOfTheTransparentColourKeepAColourOfTheirOwn) {
    // An opaque black border round a red column, on transparent pixels stored as black or as
    // another colour: only alpha 0 is colour 0, opaque black is an entry of its own.
    struct Case {
        const char* name;
        Colour transparent;
        Colour border;
        std::vector<std::string> arguments;
        int bitplanes;
        // The first three words: colour 0 with the stored colour of the transparent pixels, then
        // the two opaque colours. For the grey case 80 / 8 = 10 in each part gives 10 + 320 +
        // 10240 = 0x294A, which appears twice, as entry 0 and as entry 2.
        Bytes rgb_start;
    };
    const std::vector<Case> cases = {
        {"black sprite",
         {0, 0, 0, 0},
         black,
         {"--sprite", "t.png"},
         4,
         {0x00, 0x00, 0x00, 0x00, 0x1F, 0x00}},
        {"grey background",
         {80, 80, 80, 0},
         {80, 80, 80, 255},
         {"t.png", "2"},
         2,
         {0x4A, 0x29, 0x1F, 0x00, 0x4A, 0x29}},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        std::vector<Colour> pixels(64, example.transparent);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (x == 0 || y == 0 || x == 7 || y == 7) pixels[8 * y + x] = example.border;
        // The red column stays inside the border and leaves transparent pixels on both sides, so
        // the tile holds the three kinds of pixel the checks below tell apart.
        for (int y = 1; y < 7; ++y)
            pixels[8 * y + 3] = Colour{255, 0, 0, 255};
        test::MemoryRun run;
        run.files.files["t.png"] = test::rgba_png(8, 8, pixels);
        run.run(example.arguments);
        ASSERT_EQ(run.status, 0) << run.errors;
        const Bytes& chr = run.files.files.at("t.chr");
        const Bytes& rgb = run.files.files.at("t.rgb");
        EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 6), example.rgb_start);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // With a single tile in palette 0, the colour number is also the entry in the .rgb
                // file.
                const int number = test::planar_pixel(chr, 0, example.bitplanes, x, y);
                const Colour& pixel = pixels[8 * y + x];
                if (pixel[3] == 0) {
                    EXPECT_EQ(number, 0) << x << ", " << y;
                } else {
                    // Comparing colours alone would miss the failure, because entry 0 holds the
                    // same word as the border; the number itself has to differ from 0.
                    EXPECT_NE(number, 0) << x << ", " << y;
                    EXPECT_EQ(rgb.at(2 * number) | rgb.at(2 * number + 1) << 8, test::word15(pixel))
                        << x << ", " << y;
                }
            }
    }
}

TEST(PngPath, SamplesAreTakenAsStoredWithoutGamma) {
    // Four levels in a pattern; each case stores them its own way and the converted picture
    // must show the 8-bit values drawn: a 16-bit sample by its high byte, no gamma applied
    // for any gAMA chunk or for its absence.
    struct Case {
        const char* name;
        int colour_type;
        int bit_depth;
        std::array<std::uint16_t, 4> stored; // per level
        double gamma;
        bool interlaced;
    };
    // 0x47FF separates the high byte from rounding: scaled to 8 bits it would be nearest to 0x48,
    // and 0x48 / 8 is 9, while the expected 0x47 / 8 is 8. A gamma curve would shift the middle
    // levels as well.
    const std::array<std::uint8_t, 4> drawn = {0x00, 0x47, 0x80, 0xC8};
    const std::vector<Case> cases = {
        {"16-bit grey, no gAMA", 0, 16, {0x0000, 0x47FF, 0x8080, 0xC8C8}, 0, false},
        {"16-bit RGB, gAMA 1.0", 2, 16, {0x0000, 0x47FF, 0x8080, 0xC8C8}, 1.0, false},
        {"16-bit RGBA, gAMA 1/2.2", 6, 16, {0x0000, 0x47FF, 0x8080, 0xC8C8}, 1 / 2.2, false},
        {"8-bit RGB, gAMA 1.0, interlaced", 2, 8, {0x00, 0x47, 0x80, 0xC8}, 1.0, true},
        {"8-bit grey-alpha, gAMA 1.0", 4, 8, {0x00, 0x47, 0x80, 0xC8}, 1.0, false},
        {"indexed, gAMA 1.0", 3, 8, {0, 1, 2, 3}, 1.0, false},
        {"indexed of 2 bits, gAMA 1.0", 3, 2, {0, 1, 2, 3}, 1.0, false},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        test::StoredPng png;
        png.colour_type = example.colour_type;
        png.bit_depth = example.bit_depth;
        png.gamma = example.gamma;
        png.interlaced = example.interlaced;
        // Indexed samples are positions in the palette, so the drawn levels go there and the
        // stored values are 0 to 3.
        if (example.colour_type == 3)
            for (const std::uint8_t level : drawn)
                png.palette.push_back(grey(level));
        Picture15 expected{8, 8, {}};
        for (int pixel = 0; pixel < 64; ++pixel) {
            // Mixes steps of three pixels with a period of five, so the four levels do not line up
            // with rows or columns and a misplaced row shows.
            const int level = (pixel / 3 + pixel % 5) % 4;
            const std::uint16_t sample = example.stored[level];
            const int colours = example.colour_type == 2 ? 3 : example.colour_type == 6 ? 4 : 1;
            // Channel 3 exists for RGBA alone, and 0xFFFF is its opaque value at the 16 bits that
            // case uses.
            for (int channel = 0; channel < colours; ++channel)
                png.samples.push_back(channel == 3 ? 0xFFFF : sample);
            // Grey-alpha has one grey sample and then alpha, at 8 bits here, so 0xFF is opaque.
            if (example.colour_type == 4) png.samples.push_back(0xFF);
            expected.pixels.push_back(test::word15(grey(drawn[level])));
        }
        test::MemoryRun run;
        run.files.files["g.png"] = test::stored_png(png);
        run.run({"g.png", "4"});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(test::decode_background(outputs(run, "g"), 1, 1, 4), expected);
    }
}

TEST(PngPath, WideMapsAreWrittenInScreensOfThirtyTwoByThirtyTwo) {
    // 64 x 33 cells: four screens, the last one only as deep as the image.
    RgbArt art{512, 264, std::vector<Colour>(512 * 264, Colour{0, 0, 0, 0})};
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x * 7 + y * 3) % 5 == 0)
                art.pixels[(8 * y + x % 8) * 512 + 8 * x + y % 8] =
                    Colour{static_cast<std::uint8_t>(8 * (x % 4)), 255,
                           static_cast<std::uint8_t>(8 * (y % 3)), 255};
    test::MemoryRun run;
    run.files.files["wide.png"] = test::rgba_png(art.width, art.height, art.pixels);
    run.run({"wide.png"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const test::Outputs files = outputs(run, "wide");
    // The last cell, (63, 32), is in screen 3 at word 3 * 1024 + 31. Screen 2 also has one used
    // row, but is filled up to 1024 words because screen 3 follows it.
    EXPECT_EQ(files.map.size(), 2u * (3 * 1024 + 32));
    EXPECT_EQ(test::decode_background(files, 64, 33, 4), art.expected(black));

    // 40 cells wide: the right screen's cells beyond the image are 0.
    RgbArt narrow{320, 8, std::vector<Colour>(320 * 8, Colour{0, 0, 0, 0})};
    for (int x = 0; x < 40; ++x)
        narrow.pixels[x % 8 * 320 + 8 * x] = Colour{255, static_cast<std::uint8_t>(6 * x), 0, 255};
    // The same MemoryRun is used again; another image name keeps these outputs apart from those of
    // the wide picture.
    run.files.files["narrow.png"] = test::rgba_png(narrow.width, narrow.height, narrow.pixels);
    run.run({"narrow.png"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const test::Outputs narrow_files = outputs(run, "narrow");
    // The left screen is stored whole, though one row is used, and the right one adds a row of 32.
    // The last cell, x = 39, is word 1024 + 7.
    EXPECT_EQ(narrow_files.map.size(), 2u * (1024 + 32));
    EXPECT_EQ(test::decode_background(narrow_files, 40, 1, 4), narrow.expected(black));
}

TEST(PngPath, ModeSevenHasOnePaletteAndByteMapsOfRowsOf128) {
    RgbArt art{24, 16, std::vector<Colour>(24 * 16, black)};
    // 31 values of red and 8 of green give at most 248 colours, so the picture fits the single
    // palette of 256.
    for (std::size_t pixel = 0; pixel < art.pixels.size(); ++pixel)
        art.pixels[pixel] = Colour{static_cast<std::uint8_t>(pixel % 31 * 8),
                                   static_cast<std::uint8_t>(pixel / 24 % 8 * 16), 77, 255};
    // The last tile repeats the first; Mode 7 has no flips, so mirrored tiles stay apart.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            art.pixels[(8 + r) * 24 + 16 + c] = art.pixels[r * 24 + c];
    test::MemoryRun run;
    run.files.files["m7.png"] = test::rgba_png(art.width, art.height, art.pixels);
    run.run({"m7.png", "7"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const test::Outputs files = outputs(run, "m7");
    // Six cells with one repeat leave five tiles, at a byte per pixel.
    EXPECT_EQ(files.chr.size(), 5u * 64);
    // Both map rows take 128 bytes although the picture is three cells wide.
    EXPECT_EQ(files.map.size(), 2u * 128);
    EXPECT_EQ(files.rgb.size(), 512u);
    EXPECT_EQ(test::decode_mode7(files, 3, 2), art.expected(black));
    EXPECT_NE(run.console.find("bitplanes     : 8, mode 7\n"), std::string::npos);
}

TEST(PngPath, SpritesKeepEveryTileInGridOrder) {
    // A 16 x 16 sprite whose four quarters are the same, beside one in another palette.
    IndexedArt art{32, 16, std::vector<std::uint8_t>(32 * 16, 0), palette_rows(2)};
    // Draws the same quarter four times in each sprite. A background would share one tile among
    // the eight cells, which is what the sprite path must not do.
    for (int quarter = 0; quarter < 4; ++quarter) {
        draw_tile(art, quarter % 2, quarter / 2, 0, false, false, corner_shape);
        draw_tile(art, 2 + quarter % 2, quarter / 2, 1, true, false, corner_shape);
    }
    test::MemoryRun run;
    run.files.files["spr.png"] = test::indexed_png(art.width, art.height, art.indices, art.palette);
    run.run({"--sprite", "spr.png"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.files.files.count("spr.map"), 0u);
    const test::Outputs files = outputs(run, "spr", false);
    EXPECT_EQ(files.chr.size(), 8u * 32);
    // The expected picture is passed in to choose palettes and then compared again, since
    // decode_sprites returns wrong pixels when no palette fits.
    EXPECT_EQ(test::decode_sprites(files, 4, 2, art.expected()), art.expected());
}

TEST(PngPath, SpritePalettesNameThePaletteOfEachTile) {
    IndexedArt indexed{32, 8, std::vector<std::uint8_t>(32 * 8, 0), palette_rows(3)};
    draw_tile(indexed, 0, 0, 2, false, false, corner_shape);
    draw_tile(indexed, 1, 0, 1, false, false, bar_shape);
    draw_tile(indexed, 3, 0, 2, true, false, bar_shape); // tile 2 is blank
    // Tiles 0 to 7 take groups 0, 1 and 2 in turn, so the palettes of neighbouring tiles differ.
    const RgbArt built = grouped_rgb(4, 2, 3, 15);
    struct Case {
        const char* name;
        Bytes png;
        int across;
        int down;
        Picture15 expected;
        Bytes palettes; // when the image fixes them: its palette rows
    };
    // For the indexed image the palette rows of the file decide the numbers: rows 2 and 1, then 0
    // for the blank tile, then 2. The built palettes may come in any order, so that case leaves
    // the list empty and is judged by the redrawn picture alone.
    const std::vector<Case> cases = {
        {"indexed",
         test::indexed_png(32, 8, indexed.indices, indexed.palette),
         4,
         1,
         indexed.expected(),
         {2, 1, 0, 2}},
        {"built",
         test::rgba_png(built.width, built.height, built.pixels),
         4,
         2,
         built.expected({10, 20, 30, 255}),
         {}},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        test::MemoryRun run;
        run.files.files["s.png"] = example.png;
        run.run({"--sprite", "--sprite-palettes=s.spr", "s.png"});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.console.find("wrote         : s.spr\n"), std::string::npos);
        const Bytes& palettes = run.files.files.at("s.spr");
        // One byte per tile. This has to end the test on failure, because palettes[tile] below is
        // indexed without a check.
        ASSERT_EQ(palettes.size(), static_cast<std::size_t>(example.across * example.down));
        if (!example.palettes.empty()) {
            EXPECT_EQ(palettes, example.palettes);
        }
        // Each tile drawn in the palette the file names shows the picture.
        const Bytes& chr = run.files.files.at("s.chr");
        const Bytes& rgb = run.files.files.at("s.rgb");
        Picture15 shown{8 * example.across, 8 * example.down, {}};
        shown.pixels.resize(example.expected.pixels.size());
        for (int tile = 0; tile < example.across * example.down; ++tile)
            for (int pixel = 0; pixel < 64; ++pixel) {
                const int number = test::planar_pixel(chr, tile, 4, pixel % 8, pixel / 8);
                // Number 5 in palette 2 is entry 16 * 2 + 5 = 37, while number 0 shows entry 0 in
                // any palette.
                const std::size_t entry = number == 0 ? 0 : 16u * palettes[tile] + number;
                shown.pixels[(8 * (tile / example.across) + pixel / 8) * shown.width +
                             8 * (tile % example.across) + pixel % 8] =
                    static_cast<std::uint16_t>(rgb.at(2 * entry) | rgb.at(2 * entry + 1) << 8);
            }
        EXPECT_EQ(shown, example.expected);
    }
}

struct ErrorCase {
    // Becomes part of the test's name, so it has to be unique in the list and made of letters and
    // digits.
    const char* name;
    std::vector<std::string> arguments;
    Bytes png;
    // Matched as the start of the text after "pelkor: ", so a message may stop early. One that
    // ends in a line break also fixes where the line ends.
    std::string message; // what standard error must hold
};

// Opaque black throughout, so the picture has one colour and one distinct tile whatever its size,
// and an error can come only from the size or the arguments.
Bytes blank_rgb(int width, int height) {
    return test::rgba_png(width, height,
                          std::vector<Colour>(static_cast<std::size_t>(width) * height, black));
}

TEST(PngPath, SpriteSheetsBeyondWhatSpritesAddressAreWrittenWithAWarning) {
    // 32 tiles a row: 16 rows are the 512 tiles sprites address, 17 one row more.
    for (const int rows : {16, 17}) {
        SCOPED_TRACE(rows);
        test::MemoryRun run;
        run.files.files["s.png"] = blank_rgb(256, 8 * rows);
        run.run({"--sprite", "s.png"});
        ASSERT_EQ(run.status, 0) << run.errors;
        // Sheets past the limit are written in full: 17 rows of 32 tiles are 544 tiles of 32
        // bytes. The run still succeeds, and the warning is the one difference.
        EXPECT_EQ(run.files.files.at("s.chr").size(), 32u * 32 * rows);
        EXPECT_EQ(run.errors, rows == 16 ? ""
                                         : "pelkor: s.png: warning: 544 sprite tiles written, "
                                           "sprites address only the first 512\n");
    }
}

Bytes many_distinct_tiles(int count) {
    const int across = 64;
    // Rounds up to full rows of 64 cells: 1031 tiles need 17 rows, or 1088 cells, of which the
    // last 57 repeat tile 0.
    const int down = (count + across - 1) / across;
    std::vector<Colour> pixels(static_cast<std::size_t>(8 * across) * 8 * down, black);
    // Tile t shows bit k of t as pixel k white: all distinct, none a mirror of another
    // (pixel 63 is always white).
    // Cells past the count repeat tile 0.
    for (int tile = 0; tile < across * down; ++tile)
        for (int bit = 0; bit < 64; ++bit)
            if (bit == 63 || (bit < 12 && tile < count && (tile >> bit & 1)) || bit == 12)
                pixels[(8 * (tile / across) + bit / 8) * 8 * across + 8 * (tile % across) +
                       bit % 8] = grey(255);
    return test::rgba_png(8 * across, 8 * down, pixels);
}

// Builds the images in a function, so each case holds finished PNG bytes. Most images are made to
// break a single rule, so that the message checked is the first and only one.
std::vector<ErrorCase> error_cases() {
    IndexedArt mixed{8, 8, std::vector<std::uint8_t>(64, 0), palette_rows(2)};
    mixed.indices[0] = 1;
    // Indices 1 and 17 belong to rows 0 and 1 of 16 colours, side by side in the same tile.
    mixed.indices[1] = 17;
    IndexedArt high{16, 8, std::vector<std::uint8_t>(128, 0), palette_rows(10)};
    // Pixel 8 is the first of the second tile, and 9 * 16 + 1 = 145 is colour 1 of palette 9. The
    // error must therefore name (8, 0).
    high.indices[8] = 9 * 16 + 1;
    std::vector<Colour> colourful(64, black);
    // Red runs from 8 to 160 in steps of 8, so the 20 colours stay distinct at five bits. The
    // remaining pixels are black, which is colour 0 and not counted.
    for (int pixel = 0; pixel < 20; ++pixel)
        colourful[pixel] = Colour{static_cast<std::uint8_t>(8 * pixel + 8), 0, 0, 255};
    const RgbArt three_groups = grouped_rgb(3, 1, 3, 15);
    // For the tile base, two tiles from 1023 reach number 1024, one more than ten bits can hold.
    // For the palettes, three full groups cannot share, so a limit of 2 must fail.
    return {
        {"OddSize",
         {"a.png"},
         blank_rgb(12, 8),
         "a.png: image of 12x8 pixels: width and height must be multiples of 8"},
        {"TooLarge",
         {"a.png"},
         blank_rgb(520, 8),
         "a.png: image of 520x8 pixels is larger than 512x512"},
        {"BadBitplanes",
         {"a.png", "3"},
         blank_rgb(8, 8),
         "a.png: bitplanes must be 2, 4, 8 or 7 (Mode 7), not 3"},
        {"NotPng", {"a.png"}, test::bytes_of("GIF89a"), "a.png: not a readable PNG image"},
        {"MixedPalettes",
         {"a.png"},
         test::indexed_png(8, 8, mixed.indices, mixed.palette),
         "a.png: the tile at (0, 0) mixes colours of palettes 0 and 1 (16 colours each)"},
        {"PaletteBeyondEight",
         {"a.png"},
         test::indexed_png(16, 8, high.indices, high.palette),
         "a.png: the tile at (8, 0) uses palette 9, at most 8 palettes are allowed"},
        {"TooManyColoursInATile",
         {"a.png"},
         test::rgba_png(8, 8, colourful),
         "a.png: the tile at (0, 0) has 20 colours besides colour 0; a palette holds 15"},
        {"TooManyPalettes",
         {"--palettes=2", "a.png"},
         test::rgba_png(24, 8, three_groups.pixels),
         "a.png: the tiles need 3 palettes of 16 colours, at most 2 are allowed; the tile at"},
        {"TooManyTiles",
         {"a.png"},
         many_distinct_tiles(1031),
         "a.png: 1031 distinct tiles, a background holds at most 1024"},
        {"TileBaseTooHigh",
         {"--tile-base=1023", "a.png"},
         many_distinct_tiles(2),
         "a.png: tile numbers from --tile-base=1023 up to 1024 do not fit 10 bits"},
        {"UnknownOption", {"--flip", "a.png"}, blank_rgb(8, 8), "a.png: unknown option --flip"},
        {"LoneDash", {"-", "a.png"}, blank_rgb(8, 8), "a.png: unknown option -\n"},
        {"SpritePalettesWithoutSprite",
         {"--sprite-palettes=a.spr", "a.png"},
         blank_rgb(8, 8),
         "a.png: --sprite-palettes belongs to --sprite\n"},
        {"SpritePalettesWithoutName",
         {"--sprite", "--sprite-palettes=", "a.png"},
         blank_rgb(8, 8),
         "a.png: --sprite-palettes needs a file name\n"},
        {"SpriteDepth",
         {"--sprite", "a.png", "2"},
         blank_rgb(8, 8),
         "a.png: sprites are converted with 4 bitplanes"},
        {"MissingFile", {"b.png"}, blank_rgb(8, 8), "cannot open b.png: No such file or directory"},
    };
}

class PngErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(PngErrors, NameTheFileAndTheCauseAndWriteNothing) {
    const ErrorCase& error = GetParam();
    test::MemoryRun run;
    run.files.files["a.png"] = error.png;
    // An output name that already exists: if the converter opened it before finding the error, the
    // old content would be gone.
    run.files.files["a.rgb"] = test::bytes_of("old");
    run.run(error.arguments);
    EXPECT_NE(run.status, 0);
    // rfind with position 0 looks at the start alone, so 0 means the text begins with the message.
    EXPECT_EQ(run.errors.rfind("pelkor: " + error.message, 0), 0u) << run.errors;
    // One line break means one message, so a first error must not lead to further ones.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    // Still the image and the old .rgb file, with no .chr or .map added.
    EXPECT_EQ(run.files.files.size(), 2u);
    EXPECT_EQ(run.files.files["a.rgb"], test::bytes_of("old"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PngErrors, testing::ValuesIn(error_cases()),
                         [](const auto& info) { return info.param.name; });

// Runs the real program in a directory on disk, where the other conversion tests use files in
// memory. The stem has ten characters and stays whole, unlike the eight that parse_arguments keeps
// of a name.
TEST(PngPath, UpperCaseExtensionAndDirectoriesKeepTheWholeName) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "art");
    dir.write("art/background.PNG", blank_rgb(256, 224));
    const test::ProcessRun run = test::run_pelkor_process(dir, "art/background.PNG 4");
    ASSERT_EQ(run.status, 0) << run.output;
    // A picture of one colour has a single tile and a single palette of 16, while the map still
    // has a word for each of its 32 x 28 cells.
    EXPECT_EQ(dir.read("art/background.chr").size(), 32u);
    EXPECT_EQ(dir.read("art/background.map").size(), 2u * 32 * 28);
    EXPECT_EQ(dir.read("art/background.rgb").size(), 32u);
    EXPECT_EQ(dir.read("stderr.txt"), Bytes{});

    const test::ProcessRun missing = test::run_pelkor_process(dir, "art/missing.png 4");
    // A file that cannot be opened ends with status 2; the refused outputs in the next test end
    // with 1.
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(dir.read("stderr.txt"),
              test::bytes_of("pelkor: cannot open art/missing.png: No such file or directory\n"));
}

TEST(PngPath, AnOutputThatIsTheImageOrAnotherOutputIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* arguments;
        const char* link;   // made before the run: a hard link of in.png, or a symbolic one
        const char* target; //   to `target` when that is set
        std::string message;
    };
    // The same file is reached by its plain name, by a path through a directory, by a hard link
    // and by a symbolic link. Comparing names as text would catch only the plain ones, so the
    // check has to recognise the file itself.
    const std::vector<Case> cases = {
        {"--preview=in.png in.png", nullptr, nullptr,
         "the output in.png would replace the image itself"},
        {"--preview=./dir/../in.png in.png", nullptr, nullptr,
         "the output ./dir/../in.png would replace the image itself"},
        {"-o out in.png", "out.rgb", nullptr, "the output out.rgb would replace the image itself"},
        {"--sprite -o out in.png", "out.chr", "in.png",
         "the output out.chr would replace the image itself"},
        {"--preview=in.chr in.png", nullptr, nullptr,
         "the outputs in.chr and in.chr are the same file"},
        {"--preview=view.png in.png", "view.png", "in.map",
         "the outputs in.map and view.png are the same file"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.arguments);
        test::TempDir dir;
        // The path ./dir/../in.png can be resolved only if dir exists.
        std::filesystem::create_directory(dir.path() / "dir");
        const Bytes image = blank_rgb(8, 8);
        dir.write("in.png", image);
        // Gives view.png a target to point to, and shows afterwards that an existing output was
        // left alone.
        dir.write("in.map", test::bytes_of("old map"));
        if (example.link != nullptr && example.target == nullptr)
            std::filesystem::create_hard_link(dir.path() / "in.png", dir.path() / example.link);
        if (example.link != nullptr && example.target != nullptr)
            std::filesystem::create_symlink(example.target, dir.path() / example.link);
        // Lists names rather than contents, so an output or temporary file left behind by a
        // refused run shows up as an extra name.
        const auto names = [&dir] {
            std::set<std::string> found; // but the run's own stdin.txt, stdout.txt, stderr.txt
            for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
                if (!entry.path().filename().string().starts_with("std"))
                    found.insert(entry.path().filename().string());
            return found;
        };
        // Taken after the links are made, so they count as present before the run.
        const std::set<std::string> before = names();
        const test::ProcessRun run = test::run_pelkor_process(dir, example.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(dir.read("stderr.txt"),
                  test::bytes_of("pelkor: in.png: " + example.message + "\n"));
        EXPECT_EQ(dir.read("in.png"), image);
        EXPECT_EQ(dir.read("in.map"), test::bytes_of("old map"));
        EXPECT_EQ(names(), before);
    }
}

} // namespace
} // namespace pelkor

namespace pelkor {
namespace {

TEST(PngPath, TheUsageOfThePngPathGoesToStandardError) {
    test::MemoryRun run;
    run.run({});
    EXPECT_EQ(run.errors.rfind("PNG images: pelkor [options] IMAGE.png [BITPLANES]\n", 0), 0u);
}

TEST(LongOptions, HelpAndVersionPrintOnlyTheirTextWhereverTheyStand) {
    // The first element spells out its type because the loop deduces the list's element type from
    // it; the bare brace lists are then converted to that type.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--help"},
                                                      {"picture", "--help", "64", "4"},
                                                      {"a.png", "--help"}}) {
        test::MemoryRun run;
        run.run(arguments);
        // No a.png exists in this run, so status 0 with empty errors shows that --help is acted on
        // before the image is opened.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console.rfind("usage: PELKOR [options] <image> <x-width> <bitplanes>\n", 0),
                  0u);
        EXPECT_NE(run.console.find("PNG images: pelkor [options] IMAGE.png [BITPLANES]\n"),
                  std::string::npos);
        EXPECT_NE(run.console.find("  --version "), std::string::npos);
        EXPECT_TRUE(run.errors.empty());
        EXPECT_TRUE(run.files.files.empty());
    }
    test::MemoryRun run;
    run.run({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "pelkor 1.0\n");
}

TEST(PngPath, TheBundledBackgroundRebuildsAsItsPreviewShowsIt) {
    // EXAMPLES_DIR is a macro set by the build, so this test reads real files while the converter
    // still works on those in memory.
    const std::filesystem::path art = EXAMPLES_DIR;
    test::MemoryRun run;
    run.files.files["background.png"] = test::read_file(art / "background.png");
    run.run({"--preview=preview.png", "background.png", "4"});
    ASSERT_EQ(run.status, 0) << run.errors;
    // decode_preview reads any PNG that libpng can turn into RGB, so it also gives the source
    // image at 15 bits, the reference for the comparisons below.
    const Picture15 original = test::decode_preview(run.files.files["background.png"]);
    test::Outputs files;
    files.chr = run.files.files["background.chr"];
    files.map = run.files.files["background.map"];
    files.rgb = run.files.files["background.rgb"];
    // More than 32 bytes means more than 16 colours, so the palette bits of the map words matter
    // in the rebuilt picture.
    EXPECT_GT(files.rgb.size(), 32u); // several palettes
    EXPECT_EQ(test::decode_background(files, 32, 28, 4), original);
    EXPECT_EQ(test::decode_preview(run.files.files["preview.png"]), original);
    // The preview kept beside the example has to show the same picture as a fresh one. The
    // comparison is by pixels, so the two PNG files may be compressed differently.
    EXPECT_EQ(test::decode_preview(test::read_file(art / "background_preview.png")), original);
}

} // namespace
} // namespace pelkor
