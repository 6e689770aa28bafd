#pragma once

#include "canvas.hpp"
#include "png_image.hpp"

#include <iosfwd>
#include <string>
#include <string_view>

namespace pelkor {

// The screen the converter shows its canvas on, with texts over it and line input. Text
// positions are 1-based cells of 8 x 8 canvas pixels; palette components are 6-bit.
class PreviewDisplay {
  public:
    virtual ~PreviewDisplay() = default;

    // Shows `canvas` from now on; the display reads it whenever it presents.
    virtual void set_graphics_mode(const Canvas& canvas) = 0;
    virtual void set_palette_entry(int index, int red, int green, int blue) = 0;
    virtual void present_canvas() = 0;
    virtual void move_text_cursor(int column, int row) = 0;
    virtual void write_text(std::string_view text, bool line_end) = 0;
    // A line typed by the user, without its line end; the end of input reads as an empty line.
    virtual std::string read_line() = 0;
    // Ends the preview; harmless when it is not on, so error paths can always call it.
    virtual void set_text_mode() = 0;

    // Shows a picture of any size in place of the canvas, scaled to the display.
    virtual void show_picture(const RgbPicture&) {}
    // True when a person looks at the display and answers it.
    virtual bool interactive() const { return false; }
};

// Draws nothing: every text line the preview would show goes to `out`, replies come from `in`.
class HeadlessDisplay final : public PreviewDisplay {
  public:
    HeadlessDisplay(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

    void set_graphics_mode(const Canvas&) override {}
    void set_palette_entry(int, int, int, int) override {}
    void present_canvas() override {}
    void move_text_cursor(int, int) override { flush_line(); }
    void write_text(std::string_view text, bool line_end) override;
    std::string read_line() override;
    void set_text_mode() override { flush_line(); }

  private:
    void flush_line();

    std::istream& in_;
    std::ostream& out_;
    std::string pending_;
};

inline constexpr std::size_t max_reply_length = 4096;
inline constexpr std::size_t max_reply_skip = 65536;

// Reads one reply line; a trailing CR (from a CR LF file) is dropped. A reply is cut at
// max_reply_length characters; the rest of its line is passed over, at most max_reply_skip
// characters of it, so that no input can grow the reply or hold the run.
std::string read_reply(std::istream& in);

} // namespace pelkor
