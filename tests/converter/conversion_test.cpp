/*
 * Runs conversions in memory and checks the exit status, the console text and the files written. A
 * typical test puts a palette and raw pixels into the fixture's file map, runs the program with
 * its arguments, then reads the outputs from the same map. Files stay there between runs, so a
 * redraw can read what a conversion wrote, while the console is expected to hold just the latest
 * run.
 */
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace pelkor {
namespace {

using test::Bytes;

// Builds the closing report expected on the console. The grid size counts partial tiles as whole
// ones. In a conversion, used is the number of grid cells and mapped the number of distinct tiles,
// so a 3x2 grid with one repeat gives 6 and 5.
std::string summary(const std::string& image, int width, int height, int across, int down,
                    const std::string& bitplanes, int used, int mapped) {
    return "\nimage         : " + image + " (" + std::to_string(width) + "x" +
           std::to_string(height) + " pixels)\nclipped image : " + std::to_string(across) + "x" +
           std::to_string(down) + " tiles\nbitplanes     : " + bitplanes +
           "\ntiles used    : " + std::to_string(used) +
           "\nmapped tiles  : " + std::to_string(mapped) + "\n\n";
}

class Conversion : public testing::Test {
  protected:
    void add(const std::string& name, const Bytes& bytes) { run.files.files[name] = bytes; }
    // Red equals the index, so entries stay distinct up to 256 colours; entry 200 is 200, 144, 55.
    void add_palette(int colours) {
        std::vector<std::array<int, 3>> lines;
        for (int i = 0; i < colours; ++i)
            lines.push_back({i, 2 * i % 256, 255 - i});
        add("img.pal", test::bytes_of(test::pal_text(lines)));
    }
    // A width x height image whose pixel (x, y) is colour f(x, y).
    template <typename Colour> void add_image(int width, int height, Colour colour) {
        // One byte per pixel, row by row from the top. No header stores the width, so a test must
        // pass the same width on the command line.
        Bytes raw;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                raw.push_back(static_cast<std::uint8_t>(colour(x, y)));
        add("img.raw", raw);
    }
    bool has(const std::string& name) const { return run.files.files.contains(name); }
    const Bytes& file(const std::string& name) { return run.files.files.at(name); }

    test::MemoryRun run;
};

TEST_F(Conversion, NoParametersShowTheUsage) {
    run.run({});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.files.files.empty());
    EXPECT_EQ(run.console,
              test::banner() +
                  "usage: PELKOR [options] <image> <x-width> <bitplanes>\n"
                  "\n"
                  "<image>       raw image filename without extension\n"
                  "                 palette is assumed to be <image>.pal\n"
                  "<x-width>     pixel width of the image\n"
                  "<bitplanes>   number of bitplanes to save (2,4,8 or 7)\n"
                  "                 7=mode 7 graphics format\n"
                  "                 invalid values will default to 4\n"
                  "options: -r   redraw image from file\n"
                  "         -fx  extract font, where x is 8,16,32,64\n"
                  "         -px  convert .pal to .rgb, where x is # of colours\n"
                  "\n"
                  "outputs: <image>.chr   tile data\n"
                  "         <image>.rgb   tile palette data\n"
                  "         <image>.map   screen map data\n"
                  "         <image>.fnt   extracted font data [tile(128):word,width(128):byte]\n"
                  "\n"
                  "\n");
}

TEST_F(Conversion, NormalModeCutsPartialEdgeTiles) {
    add_palette(4);
    // Rows 0 to 7 hold stripes of colours 0, 1 and 2. Width 20 needs 3 tiles across with 4 pixels
    // in the last, and height 9 needs 2 down with a single row in the lower ones.
    add_image(20, 9, [](int x, int y) { return y == 8 ? 3 : x / 8; });
    run.run({"img", "20", "2"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console, test::banner() + summary("img", 20, 9, 3, 2, "2", 6, 5));
    // Distinct: colour 0 | colour 1 | colour 2 left half | row of 3 (full) | row of 3 (half).
    EXPECT_EQ(file("img.chr").size(), 5u * 16);
    // Two size bytes come first, then one word per cell, low byte first. Tile 3 appears twice
    // because the first two cells of the second row match.
    EXPECT_EQ(file("img.map"), (Bytes{3, 2, 0, 0, 1, 0, 2, 0, 3, 0, 3, 0, 4, 0}));
    EXPECT_EQ(file("img.rgb").size(), 8u);
}

TEST_F(Conversion, ShortLastRowCountsAndStaysZeroBeyondItsEnd) {
    add_palette(2);
    add("img.raw", Bytes(8 + 3, 1));
    run.run({"img", "8", "2"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console, test::banner() + summary("img", 8, 2, 1, 1, "2", 1, 1));
    const Bytes& chr = file("img.chr");
    // Eleven pixels make one full row and one of three. The two bitplanes alternate within each
    // row, so bytes 0, 2 and 4 are plane 0 of rows 0, 1 and 2: eight pixels set, then three, then
    // none.
    EXPECT_EQ(chr[0], 0xFF);
    EXPECT_EQ(chr[2], 0xE0);
    EXPECT_EQ(chr[4], 0x00);
}

TEST_F(Conversion, ModeSevenWritesBytePixelsAndByteEntries) {
    add_palette(256);
    add_image(16, 8, [](int x, int y) { return x < 8 ? 200 : 200 + y; });
    run.run({"img", "16", "7"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console, test::banner() + summary("img", 16, 8, 2, 1, "8, mode 7", 2, 2));
    EXPECT_EQ(file("img.map"), (Bytes{2, 1, 0, 1}));
    EXPECT_EQ(file("img.chr").size(), 128u);
    // Mode 7 stores 64 bytes per tile, one per pixel, so this is tile 1, row 7, column 0: 200 + 7.
    EXPECT_EQ(file("img.chr")[64 + 8 * 7], 207);
    EXPECT_EQ(file("img.rgb").size(), 512u);
}

TEST_F(Conversion, AnEmptyImageGivesAnEmptyTileFile) {
    add_palette(4);
    // No pixels means no rows, yet the width still gives 3 tiles across, so the map is just its
    // two size bytes.
    add("img.raw", {});
    run.run({"img", "20", "4"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console, test::banner() + summary("img", 20, 0, 3, 0, "4", 0, 0));
    EXPECT_TRUE(file("img.chr").empty());
    EXPECT_EQ(file("img.map"), (Bytes{3, 0}));
}

TEST_F(Conversion, ImagesBeyondTheCanvasAreRefused) {
    // The sizes isolate one limit at a time: 321 pixels at width 321 are a single row, and 2001 at
    // width 10 are 200 full rows plus one pixel.
    const std::tuple<int, std::size_t, const char*> cases[] = {
        {0, 64, "pelkor: x-width 0 does not fit the canvas (1 to 320 pixels)\n"},
        {-8, 64, "pelkor: x-width -8 does not fit the canvas (1 to 320 pixels)\n"},
        {321, 321, "pelkor: x-width 321 does not fit the canvas (1 to 320 pixels)\n"},
        {10, 2001,
         "pelkor: image of 201 rows at x-width 10 does not fit the canvas (at most 200 rows)\n"},
    };
    for (const auto& [width, size, message] : cases) {
        run.files.files.clear();
        add_palette(4);
        add("img.raw", Bytes(size, 1));
        run.run({"img", std::to_string(width), "4"});
        EXPECT_EQ(run.status, 1) << width;
        EXPECT_EQ(run.console, test::banner() + message);
        EXPECT_FALSE(has("img.chr"));
        EXPECT_FALSE(has("img.map"));
    }
    // The full canvas passes: 320x200 pixels are 40x25 = 1000 cells of two bytes, plus the two
    // size bytes.
    run.files.files.clear();
    add_palette(4);
    add("img.raw", Bytes(320 * 200, 1));
    run.run({"img", "320", "4"});
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(file("img.map").size(), 2u + 2 * 1000);
}

TEST_F(Conversion, MissingInputsEndWithTheRunTimeError) {
    run.run({"img", "8", "4"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.console, test::banner() + "Runtime error 2\n");
    EXPECT_FALSE(has("img.rgb"));

    // With the palette present the run gets one step further: the colours are written before the
    // raw image turns out to be missing.
    add_palette(4);
    run.run({"img", "8", "4"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(has("img.rgb")); // files already written stay
}

TEST_F(Conversion, PaletteOnlyConvertsUpToTheLimit) {
    add_palette(256);
    run.run({"-p10", "img", "0", "8"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console,
              test::banner() + "press Enter to continue.\n\ncolours converted: 10\n\n");
    EXPECT_EQ(file("img.rgb").size(), 20u);
    EXPECT_FALSE(has("img.chr"));

    // Both the limit and the depth cap the file. Ten colours took 20 bytes above; here two
    // bitplanes allow 4 colours, 8 bytes, although the console reports the limit of 256.
    run.run({"-p256", "img", "0", "2"});
    EXPECT_EQ(run.console,
              test::banner() + "press Enter to continue.\n\ncolours converted: 256\n\n");
    EXPECT_EQ(file("img.rgb").size(), 8u);
}

TEST_F(Conversion, PaletteOnlyWithABadLimitConvertsNothing) {
    add_palette(4);
    run.run({"-p300", "img", "20", "4"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console, test::banner() + "press Enter to continue.\n\n");
    EXPECT_FALSE(has("img.rgb"));
}

TEST_F(Conversion, RedrawReadsBackAConversion) {
    add_palette(16);
    add_image(24, 16, [](int x, int y) { return (x / 8 + y / 8) % 3; });
    run.run({"img", "24", "4"});
    ASSERT_EQ(run.status, 0) << run.console;
    // The width 0 and depth 2 given here do not count: the redraw takes 24x16 from the 3x2 grid in
    // the map and 4 bitplanes from the 16 colours in the colour file.
    run.run({"-r", "img", "0", "2"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console, test::banner() + summary("img", 24, 16, 3, 2, "4", 6, 3));

    run.run({"img", "24", "7"});
    run.run({"-r", "img", "0", "7"});
    // The redraw takes its depth from the 16 colours that Mode 7 wrote.
    EXPECT_EQ(run.console, test::banner() + summary("img", 24, 16, 3, 2, "4, mode 7", 6, 3));
}

TEST_F(Conversion, RedrawRefusesWhatItCannotHold) {
    const auto redraw = [this](const Bytes& rgb, const Bytes& chr, const Bytes& map) {
        run.files.files = {{"img.rgb", rgb}, {"img.chr", chr}, {"img.map", map}};
        run.run({"-r", "img", "0", "4"});
    };
    // A valid set: 16 colours of two bytes, two tiles of 32 bytes and a 2x1 grid naming tiles 0
    // and 1. It must redraw first, so that each refusal below comes from the one file that was
    // changed.
    const Bytes colours(32, 0), tiles(64, 0), grid{2, 1, 0, 0, 1, 0};

    redraw(colours, tiles, grid);
    EXPECT_EQ(run.status, 0) << run.console;

    redraw(Bytes(24, 0), tiles, grid);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, test::banner() +
                               "pelkor: colour file holds 12 colours; a redraw needs 4, 8, 16, "
                               "32, 64 or 256\n");
    redraw(colours, Bytes(1025 * 32, 0), grid);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console,
              test::banner() +
                  "pelkor: tile file holds 1025 tiles, more than the 1024 tile slots\n");
    redraw(colours, tiles, Bytes{33, 32});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console,
              test::banner() + "pelkor: map grid of 33x32 tiles has more than 1024 cells\n");
    // The last cell lacks its high byte, so reading it runs past the end of the file.
    redraw(colours, tiles, Bytes{2, 1, 0, 0, 1});
    EXPECT_EQ(run.status, 100);
    EXPECT_EQ(run.console, test::banner() + "Runtime error 100\n");
    // Tiles beyond the file, or beyond the store, draw blank.
    redraw(colours, tiles, Bytes{3, 1, 0, 0, 200, 0, 0xFF, 0xFF});
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console, test::banner() + summary("img", 24, 8, 3, 1, "4", 3, 2));
}

} // namespace
} // namespace pelkor
