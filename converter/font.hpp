#pragma once

#include "canvas.hpp"
#include "preview_display.hpp"
#include "tile_store.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pelkor {

inline constexpr int glyph_code_count = 128;
inline constexpr int font_file_size = 3 * glyph_code_count;

struct GlyphEntry {
    std::uint16_t start_column = 0;
    std::uint16_t glyph_width = 0; // 0 = no glyph for this code
    std::uint16_t first_tile = 0;
};

using GlyphTable = std::array<GlyphEntry, glyph_code_count>;

// The top `height` rows of a font's .raw image; pixels the file does not reach are 0.
class FontImage {
  public:
    FontImage(std::span<const std::uint8_t> raw, int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint8_t at(int x, int y) const;
    bool column_blank(int x) const;

  private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// The first column from x on with some pixel set (the width when there is none). Marks each
// column it looks at in canvas row 0 with colour 1.
int skip_blank_columns(const FontImage& image, int x, Canvas& canvas);
// The first column from x on that is blank (the width when there is none). Marks each column
// it looks at in canvas row 0 with colour 2.
int find_glyph_end(const FontImage& image, int x, Canvas& canvas);

// Glyph cells on a sheet 16 tiles wide: `tiles_per_side` x `tiles_per_side` tiles each,
// `cells_per_row` of them side by side.
struct SheetGeometry {
    int tiles_per_side;
    int cells_per_row;

    explicit SheetGeometry(int font_size)
        : tiles_per_side(font_size / 8), cells_per_row(16 / tiles_per_side) {}
    int first_tile(int position) const {
        return tiles_per_side * 16 * (position / cells_per_row) +
               tiles_per_side * (position % cells_per_row);
    }
    int tiles_per_sheet_row() const { return 16 * tiles_per_side; }
};

// Left margin of a glyph in its cell: half the room (the smaller half) when centring.
int centring_offset(int glyph_width, int font_size, bool centre);

// Tiles the sheet of these glyphs takes: whole sheet rows until every code was passed.
int sheet_tile_count(const GlyphTable& glyphs, int font_size);

// The .fnt file: first tiles of codes 0..127 as 16-bit words, then their widths as bytes.
std::vector<std::uint8_t> font_file_bytes(const GlyphTable& glyphs);

struct FontExtraction {
    GlyphTable glyphs;
    int tiles = 0;
};

// Has the user name each glyph of the image, then lays them out in code order on the sheet,
// one sheet row of tiles at a time into the store from slot 0. Refuses a sheet larger than
// the store.
FontExtraction extract_font(const FontImage& image, int font_size, Canvas& canvas, TileStore& store,
                            PreviewDisplay& display);

} // namespace pelkor
