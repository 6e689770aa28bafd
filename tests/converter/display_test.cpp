/*
 * Checks the plain text display, the scale calculation and the terminal display through string
 * streams: replies come from one string, and the output, escape sequences included, is compared in
 * another. The terminal tests set palette and canvas, enter graphics mode, then look for cursor
 * moves, colours and texts in what was drawn. Some empty the output stream first, so that they
 * search the latest redraw alone.
 */
#include "preview_display.hpp"
#include "terminal_display.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace pelkor {
namespace {

TEST(HeadlessDisplay, WritesEachTextLineAndReadsRepliesUntilTheEnd) {
    // The carriage return is stripped, the last line needs no line break, and reads past the end
    // give an empty string.
    std::istringstream in("first\r\nsecond\nlast");
    std::ostringstream out;
    HeadlessDisplay display(in, out);
    Canvas canvas;
    display.set_graphics_mode(canvas);
    display.move_text_cursor(1, 1);
    display.write_text("size: 3x8", false);
    display.write_text("   too big", false);
    display.write_text("", true);
    // The prompt leaves its line open, and reading the reply ends it; a cursor move and
    // set_text_mode do the same for the open texts below.
    display.write_text("question? ", false);
    EXPECT_EQ(display.read_line(), "first");
    display.write_text("left open", false);
    display.move_text_cursor(1, 8);
    EXPECT_EQ(display.read_line(), "second");
    EXPECT_EQ(display.read_line(), "last");
    EXPECT_EQ(display.read_line(), "");
    EXPECT_EQ(display.read_line(), "");
    display.write_text("unended", false);
    display.set_text_mode();
    EXPECT_EQ(out.str(), "size: 3x8   too big\nquestion? \nleft open\nunended\n");
}

TEST(PreviewScale, ShrinksThePictureUntilItFits) {
    // A cell shows two pixel rows and one terminal row stays free. At 80x24 the width needs scale
    // 4, but 23 rows x 2 x 4 cover only 184 of the 200 pixel rows, so the result is 5; with 26
    // rows, 4 is enough.
    const std::pair<TerminalSize, int> cases[] = {
        {{320, 101}, 1}, {{320, 100}, 2}, {{319, 200}, 2}, {{160, 51}, 2},
        {{80, 24}, 5},   {{80, 26}, 4},   {{40, 12}, 10},  {{0, 0}, 320},
    };
    for (const auto& [size, scale] : cases)
        EXPECT_EQ(preview_scale(size), scale) << size.columns << "x" << size.rows;
}

// The upper pixel row of a cell becomes the foreground colour and the lower one the background.
std::string colours(int top_red, int bottom_red) {
    return "\x1b[38;2;" + std::to_string(top_red) + ";0;0;48;2;" + std::to_string(bottom_red) +
           ";0;0m";
}

const std::string block = "\xe2\x96\x80";

class TerminalDisplayTest : public testing::Test {
  protected:
    TerminalDisplayTest() : display(in, out, [this] { return size; }) {}

    std::istringstream in;
    std::ostringstream out;
    TerminalSize size{320, 101};
    // Declared after the streams and the size, so it is destroyed before them: its destructor may
    // still write to out.
    TerminalDisplay display;
    Canvas canvas;
};

TEST_F(TerminalDisplayTest, DrawsTwoPixelRowsPerCellInThePaletteColours) {
    display.set_palette_entry(1, 63, 0, 0);
    display.set_palette_entry(2, 32, 0, 0);
    display.set_palette_entry(257, 1, 0, 0); // entry 1 again: indices wrap at 256
    display.set_palette_entry(1, 63, 0, 0);
    canvas.set(0, 0, 1);
    canvas.set(0, 1, 2);
    canvas.set(1, 1, 2);
    display.set_graphics_mode(canvas);
    const std::string drawn = out.str();
    EXPECT_TRUE(drawn.starts_with("\x1b[?1049h\x1b[?25l"));
    // Palette levels 0 to 63 are stretched to 0 to 255: 63 becomes 255 and 32 becomes 130. The
    // fourth block has no colour sequence of its own because its colours equal those of the third.
    EXPECT_NE(drawn.find("\x1b[1;1H" + colours(255, 130) + block + colours(0, 130) + block +
                         colours(0, 0) + block + block),
              std::string::npos);
    EXPECT_NE(drawn.find("\x1b[100;1H"), std::string::npos);
    EXPECT_EQ(drawn.find("\x1b[101;1H"), std::string::npos); // the last row stays free
}

TEST_F(TerminalDisplayTest, AveragesPixelsWhenScaledDown) {
    size = {160, 51};
    display.set_palette_entry(1, 63, 0, 0);
    canvas.set(0, 0, 1); // one of the four pixels of the top half of the first cell
    display.set_graphics_mode(canvas);
    // At scale 2 each half cell covers 2x2 pixels: one at 255 and three at 0 average 63.75, drawn
    // as 63.
    EXPECT_NE(out.str().find("\x1b[1;1H" + colours(63, 0) + block), std::string::npos);
    EXPECT_NE(out.str().find("\x1b[50;1H"), std::string::npos);
    EXPECT_EQ(out.str().find("\x1b[51;1H"), std::string::npos);
}

TEST_F(TerminalDisplayTest, WritesTextsAtTheirCellsOverTheLatestPicture) {
    in.str("A\n");
    display.set_graphics_mode(canvas);
    display.move_text_cursor(1, 1);
    display.write_text("size: 20x16   too big", true);
    display.present_canvas(); // a new picture: the text above was drawn over the old one
    display.move_text_cursor(1, 1);
    display.write_text("size: 3x16", true);
    // The arguments are column, then row; the escape sequence expected below puts the row first.
    display.move_text_cursor(4, 2);
    display.write_text("Press ", false);
    display.write_text("match key", true);
    out.str("");
    EXPECT_EQ(display.read_line(), "A");
    const std::string drawn = out.str();
    EXPECT_NE(drawn.find("\x1b[1;1H\x1b[0msize: 3x16\x1b"), std::string::npos);
    EXPECT_EQ(drawn.find("too big"), std::string::npos);
    EXPECT_NE(drawn.find("\x1b[2;4H\x1b[0mPress match key"), std::string::npos);
    // The cursor waits, shown, where the reply goes, and hides again once it is read.
    EXPECT_TRUE(drawn.ends_with("\x1b[3;1H\x1b[?25h\x1b[?25l"));
    display.write_text("next", true);
    out.str("");
    display.read_line();
    EXPECT_NE(out.str().find("\x1b[4;1H\x1b[0mnext"), std::string::npos);
}

TEST_F(TerminalDisplayTest, KeepsEchoedRepliesUntilTheNextPicture) {
    in.str("A\n\x1b[2J\nlast\n");
    display.set_graphics_mode(canvas);
    display.move_text_cursor(1, 2);
    display.write_text("name? ", false);
    display.read_line();
    display.read_line();
    out.str("");
    display.read_line();
    const std::string drawn = out.str();
    EXPECT_NE(drawn.find("\x1b[2;1H\x1b[0mname? A"), std::string::npos);
    // A typed escape sequence is drawn harmless: the only screen clear is the display's own.
    EXPECT_NE(drawn.find("\x1b[3;1H\x1b[0m?[2J"), std::string::npos);
    EXPECT_EQ(drawn.find("\x1b[2J"), drawn.rfind("\x1b[2J"));
    display.present_canvas();
    // The search starts where the earlier output ended, so it sees the new picture alone.
    EXPECT_EQ(out.str().find("name?", drawn.size()), std::string::npos);
}

TEST_F(TerminalDisplayTest, GivesTheTerminalBackOnce) {
    display.set_graphics_mode(canvas);
    display.set_text_mode();
    EXPECT_TRUE(out.str().ends_with("\x1b[0m\x1b[?25h\x1b[?1049l"));
    out.str("");
    display.set_text_mode();
    EXPECT_EQ(out.str(), "");
}

TEST(TerminalDisplay, RestoresTheTerminalWhenDestroyed) {
    std::istringstream in;
    std::ostringstream out;
    {
        TerminalDisplay display(in, out, [] { return TerminalSize{80, 24}; });
        Canvas canvas;
        display.set_graphics_mode(canvas);
    }
    // Nothing called set_text_mode here, so the destructor has to write this when the block ends.
    EXPECT_TRUE(out.str().ends_with("\x1b[0m\x1b[?25h\x1b[?1049l"));
}

} // namespace
} // namespace pelkor
