/*
 * Shows a picture or the canvas in a terminal through escape sequences, with text laid over it.
 * Text calls only change the stored rows and the text cursor; draw then repaints the whole screen,
 * picture first and texts after it. It runs when a picture or canvas is shown and before a reply
 * is read, so text written in between appears at the next of these. The active flag tells whether
 * the alternate screen is in use.
 */
#include "terminal_display.hpp"

#include <algorithm>
#include <istream>
#include <optional>
#include <ostream>

namespace pelkor {
namespace {

constexpr std::string_view upper_half_block = "\xe2\x96\x80";
// Positions beyond these are not kept: no terminal shows them.
constexpr int max_text_column = 1000;
constexpr int max_text_row = 1000;

int ceil_div(int value, int divisor) {
    return (value + divisor - 1) / divisor;
}

// Scales 0-63 to 0-255, rounding to the nearest: 63 gives 255 and 32 gives 130.
int eight_bit(int six_bit) {
    return (std::clamp(six_bit, 0, 63) * 255 + 31) / 63;
}

// The sequence takes the row before the column, both counted from 1.
void move_to(std::ostream& out, int column, int row) {
    out << "\x1b[" << row << ';' << column << 'H';
}

} // namespace

int preview_scale(TerminalSize size) {
    return preview_scale(size, canvas_width, canvas_height);
}

// Tries scales upwards until both directions fit. For 320 x 200 pixels on 80 x 24 cells, scale 4
// gives 80 columns but 25 rows where 23 are free, so 5 is chosen, with 64 columns and 20 rows.
// Raising the limits to at least 1 makes the loop end even for a terminal size of zero.
int preview_scale(TerminalSize size, int width, int height) {
    const int columns = std::max(size.columns, 1);
    const int rows = std::max(size.rows - 1, 1);
    int scale = 1;
    while (ceil_div(width, scale) > columns || ceil_div(ceil_div(height, scale), 2) > rows)
        ++scale;
    return scale;
}

void TerminalDisplay::show_picture(const RgbPicture& picture) {
    picture_ = picture;
    text_rows_.clear();
    if (!active_) out_ << "\x1b[?1049h\x1b[?25l";
    active_ = true;
    draw();
    out_.flush();
}

void TerminalDisplay::set_graphics_mode(const Canvas& canvas) {
    // Only the address is kept: the canvas must outlive its use here, and changes to it show at
    // the next drawing.
    canvas_ = &canvas;
    active_ = true;
    out_ << "\x1b[?1049h\x1b[?25l";
    draw();
    out_.flush();
}

// Components are stored as given, on the 0-63 scale, and widened when a pixel is read. Nothing is
// redrawn here.
void TerminalDisplay::set_palette_entry(int index, int red, int green, int blue) {
    const auto component = [](int value) { return static_cast<std::uint8_t>(value); };
    palette_.at(index % display_palette_size) = {component(red), component(green), component(blue)};
}

void TerminalDisplay::present_canvas() {
    text_rows_.clear();
    if (!active_) return;
    draw();
    out_.flush();
}

void TerminalDisplay::move_text_cursor(int column, int row) {
    column_ = std::clamp(column, 1, max_text_column);
    row_ = std::clamp(row, 1, max_text_row);
}

void TerminalDisplay::write_text(std::string_view text, bool line_end) {
    put_text(text);
    if (line_end) end_text_line();
}

void TerminalDisplay::end_text_line() {
    column_ = 1;
    row_ = std::min(row_ + 1, max_text_row);
}

// Draws first so that a prompt written just before is visible, then puts the real cursor where the
// text cursor stands, so the echo lands in the right cells. The flush must come before the wait
// for input.
std::string TerminalDisplay::read_line() {
    if (active_) {
        draw();
        move_to(out_, column_, row_);
        out_ << "\x1b[?25h";
    }
    out_.flush();
    std::string reply = read_reply(in_);
    if (active_) out_ << "\x1b[?25l";
    // The terminal echoed the reply at the cursor; keep it there for the next drawing.
    put_text(reply);
    end_text_line();
    return reply;
}

// Does nothing when already in text mode, so the destructor can call it after an explicit call.
void TerminalDisplay::set_text_mode() {
    if (!active_) return;
    active_ = false;
    out_ << restore_sequence;
    out_.flush();
}

void TerminalDisplay::draw() {
    // The size is asked for at each drawing, so a resized terminal is fitted the next time.
    const TerminalSize size = size_();
    out_ << "\x1b[0m\x1b[2J";
    if (canvas_ || picture_.width > 0) draw_picture(size);
    draw_texts(size);
}

void TerminalDisplay::draw_picture(TerminalSize size) {
    const int scale = preview_scale(size, picture_width(), picture_height());
    const int columns = ceil_div(picture_width(), scale);
    const int rows = ceil_div(ceil_div(picture_height(), scale), 2);
    for (int row = 0; row < rows; ++row) {
        move_to(out_, 1, row + 1);
        // Colours are sent only when they change. This starts empty on each row because the reset
        // at the row's end drops the terminal's colours.
        std::optional<std::pair<Rgb, Rgb>> current;
        for (int column = 0; column < columns; ++column) {
            // The foreground colours the upper half of the cell and the background the lower half.
            const std::pair cell{block_colour(column, 2 * row, scale),
                                 block_colour(column, 2 * row + 1, scale)};
            if (cell != current) {
                const auto& [top, bottom] = cell;
                out_ << "\x1b[38;2;" << top.red << ';' << top.green << ';' << top.blue << ";48;2;"
                     << bottom.red << ';' << bottom.green << ';' << bottom.blue << 'm';
                current = cell;
            }
            out_ << upper_half_block;
        }
        out_ << "\x1b[0m";
    }
}

// The mean colour of the scale x scale canvas pixels one half cell covers.
TerminalDisplay::Rgb TerminalDisplay::block_colour(int block_x, int block_y, int scale) const {
    Rgb sum{0, 0, 0};
    int count = 0;
    // Blocks at the right and bottom edges are cut off at the picture, and the mean covers only
    // the pixels that exist.
    for (int y = block_y * scale; y < std::min((block_y + 1) * scale, picture_height()); ++y) {
        for (int x = block_x * scale; x < std::min((block_x + 1) * scale, picture_width()); ++x) {
            const Rgb colour = pixel_colour(x, y);
            sum.red += colour.red;
            sum.green += colour.green;
            sum.blue += colour.blue;
            ++count;
        }
    }
    // With an odd number of half rows the last lower half lies below the picture and comes out
    // black.
    if (count == 0) return sum;
    return {sum.red / count, sum.green / count, sum.blue / count};
}

TerminalDisplay::Rgb TerminalDisplay::pixel_colour(int x, int y) const {
    if (picture_.width > 0) {
        const std::uint8_t* pixel =
            &picture_.rgb[3 * (static_cast<std::size_t>(y) * picture_.width + x)];
        return {pixel[0], pixel[1], pixel[2]};
    }
    const DisplayColour& colour = palette_[canvas_->at(x, y)];
    return {eight_bit(colour.red), eight_bit(colour.green), eight_bit(colour.blue)};
}

// Writes each run of text cells on its own and skips the gaps, so the picture shows through
// between them. Rows and columns beyond the terminal are left out.
void TerminalDisplay::draw_texts(TerminalSize size) {
    const int rows = std::min<int>(static_cast<int>(text_rows_.size()), size.rows);
    for (int row = 0; row < rows; ++row) {
        const std::string& cells = text_rows_[row];
        const int columns = std::min<int>(static_cast<int>(cells.size()), size.columns);
        for (int column = 0; column < columns;) {
            if (cells[column] == '\0') {
                ++column;
                continue;
            }
            const int start = column;
            while (column < columns && cells[column] != '\0')
                ++column;
            move_to(out_, start + 1, row + 1);
            out_ << "\x1b[0m" << std::string_view(cells).substr(start, column - start);
        }
    }
}

void TerminalDisplay::put_text(std::string_view text) {
    if (text_rows_.size() < static_cast<std::size_t>(row_)) text_rows_.resize(row_);
    std::string& cells = text_rows_[row_ - 1];
    for (char character : text) {
        if (column_ > max_text_column) break;
        if (cells.size() < static_cast<std::size_t>(column_)) cells.resize(column_, '\0');
        // A control character (a typed escape, for one) must not reach the terminal raw.
        const auto code = static_cast<unsigned char>(character);
        // A zero byte becomes '?' as well, so '\0' in a row still means a cell without text.
        cells[column_ - 1] = code < 0x20 || code == 0x7F ? '?' : character;
        ++column_;
    }
}

} // namespace pelkor
