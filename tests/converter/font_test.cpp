/*
 * Checks the font sheet from its arithmetic up to whole conversions in memory. The first tests
 * call the geometry, centring, sheet size and file layout functions directly with small tables.
 * The FontRun tests build an image from a list of glyph widths, feed scripted replies to a run,
 * and then read the console, the font file and the tile file. The replies must follow the glyphs
 * from left to right, with the centring answer after them.
 */
#include "font.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace pelkor {
namespace {

using test::Bytes;

// A glyph of n pixels covers n/8 tiles each way, so a sheet row has 128/n cells. Size 32, position
// 5: four cells a row put it in row 1, column 1, which is 1 * 4 * 16 + 1 * 4 = tile 68.
TEST(SheetGeometry, PlacesCellsOnASheetSixteenTilesWide) {
    // (font size, sheet position) -> first tile
    const std::tuple<int, int, int> table[] = {
        {8, 0, 0},   {8, 1, 1},   {8, 15, 15}, {8, 16, 16}, {16, 1, 2}, {16, 3, 6},   {16, 7, 14},
        {16, 8, 32}, {32, 3, 12}, {32, 4, 64}, {32, 5, 68}, {64, 1, 8}, {64, 2, 128}, {64, 15, 904},
    };
    for (const auto& [font_size, position, tile] : table)
        EXPECT_EQ(SheetGeometry(font_size).first_tile(position), tile)
            << font_size << " " << position;
}

// Half the free room, rounded down: 5 in 8 leaves 3, so 1 goes to the left. A glyph wider than its
// cell gets 0, not a negative offset.
TEST(CentringOffset, SplitsTheRoomWithTheSmallerHalfLeft) {
    const std::tuple<int, int, bool, int> cases[] = {
        {5, 8, true, 1}, {5, 8, false, 0}, {8, 8, true, 0}, {20, 16, true, 0}, {3, 16, true, 6},
    };
    for (const auto& [width, font_size, centre, offset] : cases)
        EXPECT_EQ(centring_offset(width, font_size, centre), offset)
            << width << " in " << font_size;
}

TEST(SheetTileCount, CountsWholeSheetRowsUntilEveryCodeIsPassed) {
    GlyphTable glyphs{};
    EXPECT_EQ(sheet_tile_count(glyphs, 8), 16); // no glyph still gives one blank row
    for (int code = 0; code < 16; ++code)
        glyphs[code].glyph_width = 3;
    EXPECT_EQ(sheet_tile_count(glyphs, 8), 32); // a full row below code 127: one more, blank
    // At size 16 a row has 8 cells, so 16 glyphs fill two rows and a blank third follows: 3 rows
    // of 32 tiles.
    EXPECT_EQ(sheet_tile_count(glyphs, 16), 96);
    glyphs = {};
    // These 16 glyphs also fill one row, but the last is code 127, so no code is left that would
    // open another row.
    for (int code = 112; code < 128; ++code)
        glyphs[code].glyph_width = 3;
    EXPECT_EQ(sheet_tile_count(glyphs, 8), 16);
    EXPECT_EQ(sheet_tile_count(glyphs, 64), 8 * 128);
    // A seventeenth glyph moves code 127 into a ninth row of two 64-pixel cells.
    glyphs[0].glyph_width = 1;
    EXPECT_EQ(sheet_tile_count(glyphs, 64), 9 * 128);
}

// 128 tile numbers of two bytes, low byte first, are followed by 128 widths of one byte: 256 + 128
// = 384. Code 127 sits at the end of both tables, at bytes 254 and 383.
TEST(FontFile, HoldsTilesThenWidths) {
    GlyphTable glyphs{};
    glyphs['A'] = {0, 300, 0x0102};
    glyphs[127] = {0, 5, 9};
    const Bytes file = font_file_bytes(glyphs);
    ASSERT_EQ(file.size(), 384u);
    EXPECT_EQ(file[2 * 'A'], 0x02);
    EXPECT_EQ(file[2 * 'A' + 1], 0x01);
    EXPECT_EQ(file[254], 9);
    // A width has one byte in the file, so 300 is stored as 44.
    EXPECT_EQ(file[256 + 'A'], 300 % 256);
    EXPECT_EQ(file[383], 5);
}

// A one-row font image: glyphs of the given widths in colour 1 with a blank column between
// each two, then `trailing` blank columns.
struct FontImageFile {
    int width = 0;
    int height = 0;
    Bytes raw;
};

// Builds one row of column flags and repeats it for the whole height, so glyphs are solid bars.
// Widths 3, 4 and 20 with 16 trailing columns give 3 + 1 + 4 + 1 + 20 + 16 = 45 pixels.
FontImageFile font_image(const std::vector<int>& widths, int height, int trailing) {
    std::vector<bool> inked;
    for (int width : widths) {
        // The gap goes before every glyph but the first, so the right margin is set by trailing
        // alone.
        if (!inked.empty()) inked.push_back(false);
        inked.insert(inked.end(), width, true);
    }
    inked.insert(inked.end(), trailing, false);
    FontImageFile image{static_cast<int>(inked.size()), height, {}};
    for (int y = 0; y < height; ++y)
        for (bool ink : inked)
            image.raw.push_back(ink ? 1 : 0);
    return image;
}

class FontRun : public testing::Test {
  protected:
    // The depth is fixed at 2 bitplanes, so a tile takes 16 bytes and tile n starts at byte 16 * n
    // of f.chr. The files stay in run between calls, and a second call replaces both inputs.
    void run_font(const FontImageFile& image, int font_size, const std::string& replies) {
        run.files.files["f.pal"] = test::bytes_of(test::pal_text({{0, 0, 0}, {255, 255, 255}}));
        run.files.files["f.raw"] = image.raw;
        run.run({"-f" + std::to_string(font_size), "f", std::to_string(image.width), "2"}, replies);
    }
    const Bytes& file(const std::string& name) { return run.files.files.at(name); }
    // Joins the two bytes of the entry, low byte first; the shift binds tighter than the or.
    int first_tile(char code) { return file("f.fnt")[2 * code] | file("f.fnt")[2 * code + 1] << 8; }
    int width_of(char code) { return file("f.fnt")[256 + code]; }

    test::MemoryRun run;
};

TEST_F(FontRun, NamesGlyphsAndLaysThemOutInCodeOrder) {
    // 'C' is 20 wide, too big for the 16-pixel cell; replies name the glyphs out of code order.
    run_font(font_image({3, 4, 20}, 16, 16), 16, "B\nA\nC\nn\n");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console,
              test::banner() +
                  "size: 3x16\nPress match key for image #0\nblank to skip\n"
                  "size: 4x16\nPress match key for image #1\nblank to skip\n"
                  "size: 20x16   too big\nPress match key for image #2\nblank to skip\n"
                  "size: 0x16\nImage #3 is a space\n"
                  "Center images (y/n)? \n0\n32\n"
                  "\n"
                  "image         : f (45x16 pixels)\n"
                  "clipped image : 2x2 tiles\n"
                  "bitplanes     : 2\n"
                  "tiles used    : 32\n"
                  "mapped tiles  : 32\n\n");
    EXPECT_EQ(file("f.fnt").size(), 384u);
    // Sheet positions follow the character codes, not the replies: space, A, B, C, each two tiles
    // further on.
    EXPECT_EQ(first_tile(' '), 0);
    EXPECT_EQ(first_tile('A'), 2);
    EXPECT_EQ(first_tile('B'), 4);
    EXPECT_EQ(first_tile('C'), 6);
    // The space is half the font size wide: 8 here, and 4 in the 8-pixel font below.
    EXPECT_EQ(width_of(' '), 8);
    EXPECT_EQ(width_of('A'), 4);
    EXPECT_EQ(width_of('B'), 3);
    EXPECT_EQ(width_of('C'), 20);
    EXPECT_EQ(width_of('D'), 0);
    const Bytes& chr = file("f.chr");
    ASSERT_EQ(chr.size(), 32u * 16);
    EXPECT_EQ(chr[2 * 16], 0xF0); // 'A' (4 wide) in the left tile of its cell
    EXPECT_EQ(chr[4 * 16], 0xE0); // 'B' (3 wide)
    EXPECT_EQ(chr[6 * 16], 0xFF); // 'C' cut at the cell's 16 columns
    EXPECT_EQ(chr[7 * 16], 0xFF);
    EXPECT_EQ(chr[(16 + 6) * 16], 0xFF); // lower half of 'C''s cell
    EXPECT_EQ(chr[0], 0x00);             // the space
}

TEST_F(FontRun, SkippedGlyphsGiveTheirNumberToTheNext) {
    // The empty line and the line that starts with a byte above 127 both skip their glyph, so Q
    // names the third one, still as image #0.
    run_font(font_image({2, 2, 2}, 8, 8), 8, "\n\xC4x\nQ\n\ny\n");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("size: 2x8\nPress match key for image #0\nblank to skip\n"
                               "size: 2x8\nPress match key for image #0\nblank to skip\n"
                               "size: 2x8\nPress match key for image #0\nblank to skip\n"
                               "size: 0x8\nImage #1 is a space\n"),
              std::string::npos)
        << run.console;
    EXPECT_EQ(width_of('Q'), 2);
    EXPECT_EQ(first_tile('Q'), 1); // after the space
    Bytes expected_widths(128, 0);
    expected_widths[' '] = 4;
    expected_widths['Q'] = 2;
    EXPECT_EQ(Bytes(file("f.fnt").begin() + 256, file("f.fnt").end()), expected_widths);
}

TEST_F(FontRun, CentresOnlyOnALowerCaseY) {
    // A row of 5 pixels is 0xF8 at the left edge; centred in 8 columns it moves right by one and
    // becomes 0x7C.
    const std::pair<const char*, std::uint8_t> cases[] = {
        {"y", 0x7C}, {"Y", 0xF8}, {"yes", 0xF8}, {"", 0xF8}};
    for (const auto& [answer, row] : cases) {
        run_font(font_image({5}, 8, 8), 8, std::string("A\n") + answer + "\n");
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(file("f.chr")[16 * first_tile('A')], row) << answer;
    }
}

TEST_F(FontRun, ALastGlyphAtTheRightEdgeGetsNoSpace) {
    // The image is 17 columns wide and its second glyph ends in the last one. With no blank
    // columns after it no space is recorded, so 'a' takes position 0.
    run_font(font_image({8, 8}, 8, 0), 8, "a\nb\n");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console.find("is a space"), std::string::npos);
    EXPECT_EQ(width_of(' '), 0);
    EXPECT_EQ(first_tile('a'), 0);
    EXPECT_EQ(first_tile('b'), 1);
}

TEST_F(FontRun, RefusesASheetBeyondTheTileStore) {
    std::string replies;
    for (char code = 'A'; code < 'A' + 17; ++code)
        replies += std::string(1, code) + "\n";
    run_font(font_image(std::vector<int>(17, 2), 64, 64), 64, replies);
    EXPECT_EQ(run.status, 1);
    // 17 glyphs and the space fill nine sheet rows, and a tenth follows: 10 x 128 tiles.
    EXPECT_NE(
        run.console.find("Image #17 is a space\n"
                         "pelkor: font sheet needs 1280 tiles, more than the 1024 tile slots\n"),
        std::string::npos)
        << run.console;
    // The refusal must come before the font or tile file is stored.
    EXPECT_FALSE(run.files.files.contains("f.fnt"));
    EXPECT_FALSE(run.files.files.contains("f.chr"));
}

TEST_F(FontRun, RefusesAnImageNarrowerThanOneCell) {
    // 3 + 11 columns make 14. No replies are needed, since the run stops before its first
    // question.
    run_font(font_image({3}, 16, 11), 16, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console,
              test::banner() +
                  "pelkor: font image width 14 is narrower than one 16-pixel glyph cell\n");
}

TEST_F(FontRun, AMissingImageIsARunTimeError) {
    // The palette is supplied and f.raw is not, so the image is the missing file.
    run.files.files["f.pal"] = test::bytes_of(test::pal_text({{0, 0, 0}}));
    run.run({"-f8", "f", "64", "2"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.console, test::banner() + "Runtime error 2\n");
}

} // namespace
} // namespace pelkor
