/*
 * Turns a font image into a glyph table and sheet tiles with the user's help. extract_font runs
 * the steps in a fixed order: name_glyphs scans the columns for runs with set pixels and records
 * the named ones in the GlyphTable, sheet_tile_count tells how much room they need, and
 * lay_out_sheet draws the recorded columns into cells and fills in first_tile. Scan and layout
 * share one canvas, cleared before each drawing. font_file_bytes needs the finished table, so it
 * belongs after extract_font.
 */
#include "font.hpp"

#include "run_error.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace pelkor {
namespace {

constexpr int glyph_preview_top = 32;
constexpr int space_code = ' ';

// A reply names the glyph of its first character; empty replies and characters beyond the
// table name none.
std::optional<int> named_code(const std::string& reply) {
    if (reply.empty()) return std::nullopt;
    // The cast keeps bytes from 128 up positive; as a negative signed char they would pass the
    // check below and index before the table.
    const auto code = static_cast<unsigned char>(reply.front());
    if (code >= glyph_code_count) return std::nullopt;
    return code;
}

void show_glyph(const FontImage& image, int start, int end, Canvas& canvas) {
    canvas.clear();
    for (int y = 0; y < image.height(); ++y)
        for (int x = start; x < end; ++x)
            canvas.set(x - start, glyph_preview_top + y, image.at(x, y));
}

// Offers every glyph of the image in turn for the user to name.
void name_glyphs(const FontImage& image, int font_size, GlyphTable& glyphs, Canvas& canvas,
                 PreviewDisplay& display) {
    std::uint8_t image_number = 0;
    int x = 0;
    do {
        const int start = skip_blank_columns(image, x, canvas);
        const int end = find_glyph_end(image, start, canvas);
        const int width = end - start;
        show_glyph(image, start, end, canvas);
        display.present_canvas();
        display.move_text_cursor(1, 1);
        display.write_text("size: " + std::to_string(width) + "x" + std::to_string(font_size),
                           false);
        // Only a warning: the glyph can still be named, and place_glyph cuts it to font_size
        // columns.
        if (width > font_size) display.write_text("   too big", false);
        display.write_text("", true);
        // The width is 0 only when blank columns run to the right edge, since otherwise the glyph
        // starts on a column with a set pixel.
        if (width > 0) {
            display.write_text("Press match key for image #" + std::to_string(image_number), true);
            display.write_text("blank to skip", true);
            if (const auto code = named_code(display.read_line())) {
                glyphs[*code].start_column = static_cast<std::uint16_t>(start);
                glyphs[*code].glyph_width = static_cast<std::uint16_t>(width);
            } else {
                // At 0 the unsigned number wraps to 255, and the increment below brings it back to
                // 0.
                --image_number; // a skipped glyph gives its number to the next one
            }
        } else {
            display.write_text("Image #" + std::to_string(image_number) + " is a space", true);
            // The space starts font_size columns before the right edge and is half a cell wide, 8
            // columns for a 16-pixel font. An image whose last glyph touches the right edge never
            // gets here.
            glyphs[space_code].start_column = static_cast<std::uint16_t>(image.width() - font_size);
            glyphs[space_code].glyph_width = static_cast<std::uint16_t>(font_size / 2);
        }
        ++image_number;
        x = end;
    } while (x < image.width());
}

bool ask_centring(PreviewDisplay& display) {
    display.move_text_cursor(1, 8);
    display.write_text("Center images (y/n)? ", false);
    return display.read_line() == "y";
}

void place_glyph(const FontImage& image, const GlyphEntry& glyph, int left, int font_size,
                 bool centre, Canvas& canvas) {
    const int offset = centring_offset(glyph.glyph_width, font_size, centre);
    const int width = std::min<int>(glyph.glyph_width, font_size);
    for (int y = 0; y < font_size; ++y)
        for (int x = 0; x < width; ++x)
            canvas.set(left + offset + x, y, image.at(glyph.start_column + x, y));
}

// Lays the glyphs out in code order, one sheet row at a time; returns the tiles produced.
int lay_out_sheet(const FontImage& image, int font_size, bool centre, GlyphTable& glyphs,
                  Canvas& canvas, TileStore& store, PreviewDisplay& display) {
    // A 16-pixel font gives 2 tiles per side and 8 cells per row, so position 9 lies in the second
    // row and starts at tile 32 + 2 = 34.
    const SheetGeometry sheet(font_size);
    int position = 0;
    int code = 0;
    int tile = 0;
    while (code < glyph_code_count) {
        canvas.clear();
        // Codes without a glyph use up no cell. sheet_tile_count walks the codes under the same
        // two conditions, so a change here must be made there too, or the room checked differs
        // from the room used.
        for (int cell = 0; cell < sheet.cells_per_row && code < glyph_code_count; ++code) {
            GlyphEntry& glyph = glyphs[code];
            if (glyph.glyph_width == 0) continue;
            glyph.first_tile = static_cast<std::uint16_t>(sheet.first_tile(position));
            place_glyph(image, glyph, font_size * cell, font_size, centre, canvas);
            ++cell;
            ++position;
        }
        const int next = store.extract_tiles(canvas, tile, {16, sheet.tiles_per_side});
        display.present_canvas();
        display.move_text_cursor(1, 8);
        display.write_text(std::to_string(tile), true);
        display.write_text(std::to_string(next), true);
        display.read_line();
        tile = next;
    }
    return tile;
}

} // namespace

// pixels_ is sized from the clamped members, which works because it is declared after them; a
// negative size gives an empty image.
FontImage::FontImage(std::span<const std::uint8_t> raw, int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, 0) {
    std::copy_n(raw.begin(), std::min(raw.size(), pixels_.size()), pixels_.begin());
}

std::uint8_t FontImage::at(int x, int y) const {
    // place_glyph relies on this 0 when a cell reaches below an image lower than font_size.
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return 0;
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

bool FontImage::column_blank(int x) const {
    for (int y = 0; y < height_; ++y)
        if (at(x, y) != 0) return false;
    return true;
}

int skip_blank_columns(const FontImage& image, int x, Canvas& canvas) {
    for (; x < image.width(); ++x) {
        canvas.set(x, 0, 1);
        if (!image.column_blank(x)) return x;
    }
    return image.width();
}

int find_glyph_end(const FontImage& image, int x, Canvas& canvas) {
    for (; x < image.width(); ++x) {
        canvas.set(x, 0, 2);
        if (image.column_blank(x)) return x;
    }
    return image.width();
}

int centring_offset(int glyph_width, int font_size, bool centre) {
    return centre && glyph_width < font_size ? (font_size - glyph_width) / 2 : 0;
}

int sheet_tile_count(const GlyphTable& glyphs, int font_size) {
    const SheetGeometry sheet(font_size);
    int sheet_rows = 0;
    // With 16-pixel glyphs, 8 used codes that end before code 127 fill one row, and the codes left
    // over open a second, blank one: 64 tiles.
    for (int code = 0; code < glyph_code_count; ++sheet_rows)
        for (int cell = 0; cell < sheet.cells_per_row && code < glyph_code_count; ++code)
            if (glyphs[code].glyph_width > 0) ++cell;
    return sheet_rows * sheet.tiles_per_sheet_row();
}

std::vector<std::uint8_t> font_file_bytes(const GlyphTable& glyphs) {
    std::vector<std::uint8_t> file;
    file.reserve(font_file_size);
    for (const GlyphEntry& glyph : glyphs) {
        file.push_back(static_cast<std::uint8_t>(glyph.first_tile & 0xFF));
        file.push_back(static_cast<std::uint8_t>(glyph.first_tile >> 8));
    }
    for (const GlyphEntry& glyph : glyphs)
        file.push_back(static_cast<std::uint8_t>(glyph.glyph_width & 0xFF));
    return file;
}

FontExtraction extract_font(const FontImage& image, int font_size, Canvas& canvas, TileStore& store,
                            PreviewDisplay& display) {
    // name_glyphs subtracts font_size from the width to place the space, which would go negative
    // in a narrower image.
    if (image.width() < font_size)
        throw Refusal{"font image width " + std::to_string(image.width()) +
                      " is narrower than one " + std::to_string(font_size) + "-pixel glyph cell"};
    FontExtraction extraction;
    name_glyphs(image, font_size, extraction.glyphs, canvas, display);
    const int tiles = sheet_tile_count(extraction.glyphs, font_size);
    // Refusing before the layout leaves the store untouched.
    if (tiles > tile_slot_count)
        throw Refusal{"font sheet needs " + std::to_string(tiles) + " tiles, more than the " +
                      std::to_string(tile_slot_count) + " tile slots"};
    const bool centre = ask_centring(display);
    extraction.tiles =
        lay_out_sheet(image, font_size, centre, extraction.glyphs, canvas, store, display);
    return extraction;
}

} // namespace pelkor
