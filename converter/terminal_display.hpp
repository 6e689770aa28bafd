#pragma once

#include "palette.hpp"
#include "preview_display.hpp"

#include <array>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace pelkor {

struct TerminalSize {
    int columns = 80;
    int rows = 24;
};

// Canvas pixels per terminal column (and per half row) so that the picture fits the terminal,
// keeping its last row free so that drawing never scrolls.
int preview_scale(TerminalSize size);
// The same for a picture of width x height pixels.
int preview_scale(TerminalSize size, int width, int height);

// Draws the canvas in 24-bit colour with upper half blocks, two pixel rows per character cell,
// on the terminal's alternate screen. Texts sit in terminal cells at their own column and row,
// over the picture; presenting a new picture drops the texts drawn over the last one, as
// painting it would have. Replies are echoed by the terminal while they are typed and stay shown
// until the next picture. The terminal is given back as it was (normal screen, colours reset,
// cursor shown) by set_text_mode and, at the latest, by the destructor.
class TerminalDisplay final : public PreviewDisplay {
  public:
    using SizeSource = std::function<TerminalSize()>;

    TerminalDisplay(std::istream& in, std::ostream& out, SizeSource size)
        : in_(in), out_(out), size_(std::move(size)) {}
    ~TerminalDisplay() override { set_text_mode(); }
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    void set_graphics_mode(const Canvas& canvas) override;
    void set_palette_entry(int index, int red, int green, int blue) override;
    void present_canvas() override;
    void move_text_cursor(int column, int row) override;
    void write_text(std::string_view text, bool line_end) override;
    std::string read_line() override;
    void set_text_mode() override;
    void show_picture(const RgbPicture& picture) override;
    bool interactive() const override { return true; }

    // The terminal's restoring sequence, also for signal handlers.
    static constexpr std::string_view restore_sequence = "\x1b[0m\x1b[?25h\x1b[?1049l";

  private:
    struct Rgb {
        int red, green, blue;
        bool operator==(const Rgb&) const = default;
    };

    void draw();
    void draw_picture(TerminalSize size);
    void draw_texts(TerminalSize size);
    Rgb block_colour(int block_x, int block_y, int scale) const;
    Rgb pixel_colour(int x, int y) const;
    int picture_width() const { return picture_.width > 0 ? picture_.width : canvas_width; }
    int picture_height() const { return picture_.width > 0 ? picture_.height : canvas_height; }
    void put_text(std::string_view text);
    void end_text_line();

    std::istream& in_;
    std::ostream& out_;
    SizeSource size_;
    const Canvas* canvas_ = nullptr;
    RgbPicture picture_; // shown instead of the canvas when it has pixels
    std::array<DisplayColour, display_palette_size> palette_{};
    std::vector<std::string> text_rows_; // '\0' marks a cell without text
    int column_ = 1;
    int row_ = 1;
    bool active_ = false;
};

} // namespace pelkor
