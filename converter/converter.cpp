/*
 * Turns a raw image and its palette into tile, map, palette and font files, or draws such files
 * back as a picture. run_pelkor answers the help and version arguments, hands PNG commands to
 * their own function and passes other parsed options to convert, which runs one Conversion and
 * turns its errors into messages and exit codes. The modes share the canvas, the tile store, the
 * map and the counters, and a step often reads what an earlier one left there, so the order of
 * calls matters.
 */
#include "console_text.hpp"
#include "converter_state.hpp"
#include "font.hpp"
#include "options.hpp"
#include "palette.hpp"
#include "pelkor.hpp"
#include "png_conversion.hpp"
#include "run_error.hpp"
#include "tile_map.hpp"
#include "tile_store.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <ostream>
#include <string_view>

namespace pelkor {
namespace {

constexpr int palette_bar_top = 18;
constexpr int palette_bar_height = 8;
constexpr int max_image_rows = canvas_height;
constexpr int mode7_tile_numbers = 256;
constexpr std::string_view png_usage =
    "PNG images: pelkor [options] IMAGE.png [BITPLANES]\n"
    "  BITPLANES     2, 4 or 8, or 7 for Mode 7 (default 4)\n"
    "  -o STEM       write STEM.chr, STEM.map and STEM.rgb (default: IMAGE without .png)\n"
    "  --tile-base=N, --palette-base=N   added to each map word's tile and palette\n"
    "  --priority    sets the priority bit of each map word\n"
    "  --palettes=N  at most N palettes (2 and 4 bitplanes, up to 8)\n"
    "  --no-flip     keep mirrored tiles apart\n"
    "  --sprite      every tile in grid order, 4 bitplanes, no map\n"
    "  --sprite-palettes=FILE   with --sprite: the palette of each tile, a byte each\n"
    "  --preview=FILE.png   the picture rebuilt from the written files\n";

void write_lines(std::ostream& out, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        out << line << '\n';
}

std::string text_of(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// One run of a mode over the canvas, the tile store and the map; the options it was given are
// updated where a mode derives them (the depth of a redraw, for one).
class Conversion {
  public:
    // The options are copied, but the context is only referenced and must outlive the object.
    // Canvas, store and map live on the heap; the canvas alone takes 320 * 200 = 64,000 bytes.
    Conversion(const ConverterOptions& options, const RunContext& context)
        : options_(options), context_(context), canvas_(std::make_unique<Canvas>()),
          store_(std::make_unique<TileStore>()), map_(std::make_unique<TileMap>()) {}

    void run();

    // After run() these may differ from the options passed in: a redraw replaces bitplanes and
    // image_width.
    const ConverterOptions& options() const { return options_; }
    const ConverterState& state() const { return state_; }

  private:
    void run_palette_only();
    void run_redraw();
    void run_font();
    void run_normal();

    int convert_palette(int limit);
    PaletteConversion read_palette(int limit);
    void write_palette(const PaletteConversion& conversion);
    int load_rgb_palette();
    void check_image_width() const;
    FileContents read_raw_image();
    int load_raw_image(const FileContents& raw);
    void warn(const std::string& text) { context_.errors << "pelkor: warning: " << text << '\n'; }
    void warn_of_dropped_planes();
    void warn_of_folded_colours();
    TileGrid tile_grid_size() const;
    void show_palette_bar();
    void set_display_palette(const DisplayPalette& palette);
    void write_chr(int count);
    int read_chr();
    TileGrid read_map();

    std::string file_name(std::string_view extension) const {
        return options_.image_name + std::string(extension);
    }
    std::vector<std::uint8_t> read(std::string_view extension) {
        return context_.files.read_file(file_name(extension));
    }
    FileContents read_prefix(std::string_view extension, std::size_t limit) {
        return context_.files.read_file_prefix(file_name(extension), limit);
    }
    void write(std::string_view extension, std::span<const std::uint8_t> bytes) {
        context_.files.write_file(file_name(extension), bytes);
    }
    TileFormat format() const { return {options_.bitplanes, options_.mode7}; }
    PreviewDisplay& display() { return context_.display; }

    ConverterOptions options_;
    const RunContext& context_;
    ConverterState state_;
    std::unique_ptr<Canvas> canvas_;
    std::unique_ptr<TileStore> store_;
    std::unique_ptr<TileMap> map_;
};

// Runs one mode in graphics mode and waits for a line before it returns to text mode, so the
// picture stays up until then. When a mode throws, the lines after the switch are skipped and
// convert sets text mode itself.
void Conversion::run() {
    display().set_graphics_mode(*canvas_);
    switch (chosen_mode(options_)) {
    case Mode::palette_only:
        run_palette_only();
        break;
    case Mode::redraw:
        run_redraw();
        break;
    case Mode::font:
        run_font();
        break;
    case Mode::normal:
        run_normal();
        break;
    }
    display().read_line(); // presents the canvas first
    store_.reset();
    display().set_text_mode();
}

// A negative palette_count converts nothing and leaves colours_converted at 0, so the bar is empty
// but the prompt still appears.
void Conversion::run_palette_only() {
    if (options_.palette_count > 0)
        state_.colours_converted = convert_palette(options_.palette_count);
    show_palette_bar();
}

// Rebuilds the picture from the .rgb, .chr and .map files. The palette must come first: its colour
// count gives the bitplanes, and read_chr needs those for the size of a tile. The image size
// follows from the map, so a grid of 32 by 28 tiles gives 256 x 224 pixels.
void Conversion::run_redraw() {
    options_.bitplanes = static_cast<std::uint8_t>(load_rgb_palette());
    state_.mapped_tiles = read_chr();
    const TileGrid grid = read_map();
    state_.tiles_across = grid.across;
    state_.tiles_down = grid.down;
    state_.tiles_used = grid.cells();
    options_.image_width = static_cast<std::int16_t>(8 * grid.across);
    state_.image_height = 8 * grid.down;
    store_->draw_map(*canvas_, *map_, grid, options_.bitplanes);
}

void Conversion::run_font() {
    warn_of_dropped_planes();
    // The palette file is written only once nothing can refuse the font any more.
    const PaletteConversion palette = read_palette(0);
    set_display_palette(palette.display);
    const int font_size = options_.font_size;
    // Only the first font_size rows are read: width 256 and size 16 need 4,096 bytes. A negative
    // width counts as 0, as it would otherwise turn into a huge size_t.
    const std::size_t rows_used =
        static_cast<std::size_t>(std::max<int>(options_.image_width, 0)) * font_size;
    std::vector<std::uint8_t> raw;
    try {
        raw = read_prefix(".raw", rows_used).bytes;
    } catch (const RunError&) {
        // A .raw file that cannot be read still leaves the .rgb file written; the bare throw then
        // passes the same error on.
        write_palette(palette);
        throw;
    }
    const FontImage image(raw, options_.image_width, font_size);
    const FontExtraction font = extract_font(image, font_size, *canvas_, *store_, display());
    write_palette(palette);
    write(".fnt", font_file_bytes(font.glyphs));
    state_.image_height = font_size;
    state_.tiles_across = state_.tiles_down = SheetGeometry(font_size).tiles_per_side;
    state_.tiles_used = state_.mapped_tiles = font.tiles;
    write_chr(state_.tiles_used);
}

// A bad width or an image of too many rows is refused before any file is written. From
// load_raw_image on, the steps build on each other: the row count gives the grid, the canvas is
// cut into tiles by that grid, the tiles are reduced to distinct ones while the map is filled, and
// the picture is drawn again from map and tiles.
void Conversion::run_normal() {
    warn_of_dropped_planes();
    check_image_width();
    const PaletteConversion palette = read_palette(0);
    FileContents raw;
    try {
        raw = read_raw_image();
    } catch (const RunError&) {
        write_palette(palette); // as the palette step comes first, a missing image leaves it
        throw;
    }
    write_palette(palette);
    set_display_palette(palette.display);
    state_.image_height = load_raw_image(raw);
    warn_of_folded_colours();
    const TileGrid grid = tile_grid_size();
    state_.tiles_across = grid.across;
    state_.tiles_down = grid.down;
    state_.tiles_used = store_->extract_tiles(*canvas_, 0, grid);
    store_->draw_tiles(*canvas_, 0, grid, options_.bitplanes);
    display().present_canvas();
    state_.mapped_tiles =
        store_->remove_duplicate_tiles(state_.tiles_used, options_.bitplanes, *map_);
    store_->draw_map(*canvas_, *map_, grid, options_.bitplanes);
    display().present_canvas();
    // 256 distinct tiles still fit, as numbers 0 to 255; tile number 256 would be kept as 0. This
    // only warns, and the .chr file still gets every distinct tile.
    if (options_.mode7 && state_.mapped_tiles > mode7_tile_numbers)
        warn(std::to_string(state_.mapped_tiles) + " distinct tiles in Mode 7: " +
             file_name(".map") + " keeps only the low 8 bits of each tile number");
    write_chr(state_.mapped_tiles);
    write(".map", map_file_bytes(*map_, {grid.across, grid.down}, options_.mode7));
}

int Conversion::convert_palette(int limit) {
    const PaletteConversion conversion = read_palette(limit);
    write_palette(conversion);
    set_display_palette(conversion.display);
    return conversion.colours;
}

PaletteConversion Conversion::read_palette(int limit) {
    return convert_palette_text(text_of(read(".pal")), limit, options_.bitplanes);
}

void Conversion::write_palette(const PaletteConversion& conversion) {
    write(".rgb", conversion.rgb_file);
}

void Conversion::warn_of_dropped_planes() {
    // Mode 7 is left out, as its depth is not one of these three. Another depth, such as 3 or 6,
    // gives the warning and the run goes on.
    const int bitplanes = options_.bitplanes;
    if (!options_.mode7 && bitplanes != 2 && bitplanes != 4 && bitplanes != 8)
        warn(std::to_string(bitplanes) + " bitplanes are written as 2: " + file_name(".chr") +
             " keeps planes 0 and 1 only");
}

// Pixels whose colour needs more planes than the tile file keeps lose their high bits.
void Conversion::warn_of_folded_colours() {
    if (options_.mode7) return;
    // One stored pair keeps 2 planes and so 1 << 2 = 4 colours: pixel value 3 passes, 4 sets off
    // the warning. With 8 planes any byte value fits and no search is needed.
    const int kept = 2 * plane_pairs_stored(options_.bitplanes);
    if (kept >= 8) return;
    const int colours = 1 << kept;
    const auto& pixels = canvas_->pixels;
    if (std::none_of(pixels.begin(), pixels.end(),
                     [&](std::uint8_t pixel) { return pixel >= colours; }))
        return;
    warn(file_name(".raw") + ": colours " + std::to_string(colours) +
         " and above are folded into " + std::to_string(kept) + " bitplanes");
}

int Conversion::load_rgb_palette() {
    // A redraw palette holds at most 256 colours: a larger file is refused unread.
    const FileContents rgb = read_prefix(".rgb", 2 * display_palette_size);
    const LoadedPalette loaded = load_rgb_bytes(rgb.bytes);
    // rgb.size is the size of the whole file even when fewer bytes were read, so a longer file
    // gives more colours here than were loaded and is refused. An odd last byte counts as a
    // colour: 33 bytes make 17.
    const std::uint64_t colours = (rgb.size + 1) / 2;
    if (loaded.bitplanes == 0 || colours != static_cast<std::uint64_t>(loaded.colours))
        throw Refusal{"colour file holds " + std::to_string(colours) +
                      " colours; a redraw needs 4, 8, 16, 32, 64 or 256"};
    set_display_palette(loaded.display);
    return loaded.bitplanes;
}

// Only the first entries_set entries are sent to the display; the others are not touched.
void Conversion::set_display_palette(const DisplayPalette& palette) {
    for (int index = 0; index < palette.entries_set; ++index) {
        const DisplayColour& colour = palette.entries[index];
        display().set_palette_entry(index, colour.red, colour.green, colour.blue);
    }
}

// Must run before read_raw_image, which divides by the width: 0 would be a division by zero, and a
// negative width would become a huge read limit.
void Conversion::check_image_width() const {
    const int width = options_.image_width;
    if (width < 1 || width > canvas_width) {
        const std::string& given = options_.width_parameter;
        throw Refusal{"x-width " + (given.empty() ? std::to_string(width) : given) +
                      " does not fit the canvas (1 to " + std::to_string(canvas_width) +
                      " pixels)"};
    }
}

// The rows of the .raw file the canvas can hold; a larger file is refused without being read.
FileContents Conversion::read_raw_image() {
    const int width = options_.image_width;
    FileContents raw = read_prefix(".raw", static_cast<std::size_t>(width) * max_image_rows);
    // Rounds up, so a short last row counts: at width 320, 64,000 bytes make 200 rows and pass,
    // while 64,001 make 201 and are refused.
    const std::uint64_t rows = (raw.size + width - 1) / width;
    if (rows > max_image_rows)
        throw Refusal{"image of " + std::to_string(rows) + " rows at x-width " +
                      std::to_string(width) + " does not fit the canvas (at most " +
                      std::to_string(max_image_rows) + " rows)"};
    return raw;
}

// Fills the canvas with the image's rows; returns the row count, a short last row included.
int Conversion::load_raw_image(const FileContents& file) {
    const int width = options_.image_width;
    const std::vector<std::uint8_t>& raw = file.bytes;
    const int rows = static_cast<int>((raw.size() + width - 1) / width);
    // Cleared first, because the loop does not write the rest of a short last row or the area
    // beside a narrow image, and both must read as 0. At width 320, byte 325 lands at x = 5, y =
    // 1.
    canvas_->clear();
    for (std::size_t offset = 0; offset < raw.size(); ++offset)
        canvas_->set(static_cast<int>(offset % width), static_cast<int>(offset / width),
                     raw[offset]);
    return rows;
}

// Rounds both sides up to whole tiles, so 20 x 9 pixels make 3 x 2 tiles. Needs image_height, so
// load_raw_image must have run.
TileGrid Conversion::tile_grid_size() const {
    return {(options_.image_width + 7) / 8, (state_.image_height + 7) / 8};
}

// Draws one column for each converted colour on rows 18 to 25, with the column number as palette
// index. Canvas::set drops columns from 320 on, and at x = 256 the index starts again at 0.
void Conversion::show_palette_bar() {
    for (int x = 0; x < state_.colours_converted; ++x)
        for (int y = palette_bar_top; y < palette_bar_top + palette_bar_height; ++y)
            canvas_->set(x, y, static_cast<std::uint8_t>(x));
    display().present_canvas();
    display().move_text_cursor(1, 1);
    display().write_text("press Enter to continue.", true);
}

void Conversion::write_chr(int count) {
    write(".chr", store_->chr_bytes(count, format()));
}

int Conversion::read_chr() {
    // A file of more tiles than the slots is refused unread.
    const std::size_t tile_bytes = static_cast<std::size_t>(format().bytes_per_tile());
    const FileContents chr = read_prefix(".chr", tile_bytes * tile_slot_count);
    // Part of a tile counts as a whole one, so a single byte beyond the full slots is enough for
    // the refusal.
    const std::uint64_t tiles = (chr.size + tile_bytes - 1) / tile_bytes;
    if (tiles > tile_slot_count)
        throw Refusal{"tile file holds " + std::to_string(tiles) + " tiles, more than the " +
                      std::to_string(tile_slot_count) + " tile slots"};
    return store_->read_chr_bytes(chr.bytes, format());
}

TileGrid Conversion::read_map() {
    // The header and the largest grid the map holds; bytes after them are never read.
    const std::size_t map_limit = 2 + 2 * map_entry_count;
    const FileContents file = read_prefix(".map", map_limit);
    MapGrid grid;
    try {
        grid = read_map_bytes(file.bytes, options_.mode7, *map_);
    } catch (RunError& error) {
        // The error was caught by reference and is rethrown with a bare throw, so the new text
        // travels with it and its code stays the same.
        error.detail = "cannot read " + file_name(".map") + ": the file ends before its grid does";
        throw;
    }
    return {grid.across, grid.down};
}

// Runs the chosen mode and prints its summary; returns the exit status.
int convert(const ConverterOptions& options, const RunContext& outer) {
    // This goes to outer.errors, so it is shown even where the messages of the run are muted
    // below.
    if (options.image_parameter.size() > image_name_length)
        outer.errors << "pelkor: warning: image name " << options.image_parameter << " is cut to "
                     << image_name_length << " characters: " << options.image_name << '\n';
    // A stream without a buffer drops what is written to it. It takes the place of the error
    // stream when errors and preview share an output, so warnings and error details of the run are
    // not printed there.
    std::ostream none(nullptr);
    const RunContext context{outer.console, outer.display, outer.files,
                             outer.errors_share_preview ? none : outer.errors};
    // Each handler sets text mode before it prints, since the exception may have come while
    // graphics mode was on. The Conversion is already destroyed by then, so the handlers use only
    // the context.
    try {
        Conversion conversion(options, context);
        conversion.run();
        write_lines(context.console, summary_lines(conversion.options(), conversion.state()));
        return 0;
    } catch (const RunError& error) {
        context.display.set_text_mode();
        context.console << "Runtime error " << error.code << '\n';
        if (!error.detail.empty()) context.errors << "pelkor: " << error.detail << '\n';
        return error.code;
    } catch (const Refusal& refusal) {
        context.display.set_text_mode();
        context.console << "pelkor: " << refusal.message << '\n';
        return refusal_status;
    } catch (const std::bad_alloc&) {
        context.display.set_text_mode();
        context.console << "Runtime error " << out_of_memory << '\n';
        context.errors << "pelkor: out of memory\n";
        return out_of_memory;
    }
}

// "--help" and "--version" print only their text, wherever they stand.
bool has_argument(const std::vector<std::string>& arguments, std::string_view wanted) {
    return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

} // namespace

// Help wins over version when both are given, and neither prints the banner. A failed run returns
// its status at once, without the empty line that closes a successful one. Arguments that cannot
// be parsed print the general usage to the console and the PNG usage to the error stream, and end
// with status 0.
int run_pelkor(const std::vector<std::string>& arguments, const RunContext& context) {
    if (has_argument(arguments, "--help")) {
        write_lines(context.console, usage_lines());
        context.console << png_usage << "  --help        print this text and exit\n"
                        << "  --version     print the version and exit\n";
        return 0;
    }
    if (has_argument(arguments, "--version")) {
        context.console << "pelkor " << pelkor_version << '\n';
        return 0;
    }
    write_lines(context.console, banner_lines());
    if (is_png_command(arguments)) {
        if (const int status = run_png_conversion(arguments, context); status != 0) return status;
        context.console << '\n';
        return 0;
    }
    if (const auto options = parse_arguments(arguments)) {
        if (const int status = convert(*options, context); status != 0) return status;
    } else {
        write_lines(context.console, usage_lines());
        context.errors << png_usage;
    }
    context.console << '\n';
    return 0;
}

} // namespace pelkor
