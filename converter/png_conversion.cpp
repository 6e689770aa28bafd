/*
 * Converts a PNG image into tile, map and palette files in one run. run_png_conversion parses the
 * arguments and hands them to convert_png, which checks the output names, reads and decodes the
 * image, lets convert_image build the file bytes in memory and only then writes them together. The
 * preview is rebuilt from those bytes, so it shows what the files hold. Problems travel as thrown
 * Refusal or RunError values up to run_png_conversion, which turns them into a message and an exit
 * status.
 */
#include "png_conversion.hpp"

#include "png_image.hpp"
#include "run_error.hpp"
#include "screen_map.hpp"
#include "sub_palettes.hpp"
#include "tileset.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>

namespace pelkor {
namespace {

// Sides are in pixels: 512 is 64 tiles, the longest side of a background map, and 1024 is the 128
// tiles of a Mode 7 map. The tile limits follow from the map entries, which hold a 10-bit tile
// number, or 8 bits in Mode 7.
constexpr int max_side = 512;
constexpr int mode7_max_side = 1024;
constexpr int max_tiles = 1024;
constexpr int mode7_max_tiles = 256;
constexpr int sprite_tiles = 512; // two name tables of 256
constexpr int max_map_palettes = 8;
constexpr std::size_t max_png_bytes = 64 << 20;

bool ends_with_png(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    // tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char character) { return std::tolower(character); });
    return tail == ".png";
}

// Every word starting with '-', a lone "-" too, as the choice of the path takes them.
bool is_option(std::string_view parameter) {
    return parameter.starts_with('-');
}

// Nothing may surround the number: "4x", " 4" and "+4" all give no value, so a typing slip is
// refused instead of read as a shorter number.
std::optional<int> whole_number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return value;
}

// The parameter must already start with name, which includes the '='. The message drops that sign:
// --palettes=9 gives "--palettes takes a number from 1 to 8, not 9".
int number_option(std::string_view parameter, std::string_view name, int low, int high) {
    const std::optional<int> value = whole_number(parameter.substr(name.size()));
    if (!value || *value < low || *value > high)
        throw Refusal{std::string(name.substr(0, name.size() - 1)) + " takes a number from " +
                      std::to_string(low) + " to " + std::to_string(high) + ", not " +
                      std::string(parameter.substr(name.size()))};
    return *value;
}

// Options that take a value are matched with their '=', so a bare --preview ends up as an unknown
// option. A repeated option overwrites the earlier value. Rules between options wait for
// parse_png_arguments, as the order of the words is free.
void apply_png_option(std::string_view parameter, PngOptions& options) {
    if (parameter.starts_with("--tile-base=")) {
        options.tile_base = number_option(parameter, "--tile-base=", 0, max_tiles - 1);
    } else if (parameter.starts_with("--palette-base=")) {
        options.palette_base = number_option(parameter, "--palette-base=", 0, max_map_palettes - 1);
    } else if (parameter.starts_with("--palettes=")) {
        options.max_palettes = number_option(parameter, "--palettes=", 1, max_map_palettes);
    } else if (parameter.starts_with("--preview=")) {
        options.preview = std::string(parameter.substr(std::string_view("--preview=").size()));
        if (options.preview.empty()) throw Refusal{"--preview needs a file name"};
    } else if (parameter.starts_with("--sprite-palettes=")) {
        options.sprite_palettes =
            std::string(parameter.substr(std::string_view("--sprite-palettes=").size()));
        if (options.sprite_palettes.empty()) throw Refusal{"--sprite-palettes needs a file name"};
    } else if (parameter == "--priority") {
        options.priority = true;
    } else if (parameter == "--no-flip") {
        options.flips = false;
    } else if (parameter == "--sprite") {
        options.sprite = true;
    } else {
        throw Refusal{"unknown option " + std::string(parameter)};
    }
}

// Cuts four characters unseen, so the name must have passed ends_with_png: "hero.PNG" gives
// "hero".
std::string without_png(const std::string& name) {
    return name.substr(0, name.size() - 4);
}

// The result of convert_image: the finished files, and the tiles, palettes and size in tiles that
// the rebuilt picture and the summary still need.
struct Conversion {
    std::vector<OutputFile> files;
    Tileset tiles;
    PalettedImage paletted;
    TileFormat format;
    int across = 0;
    int down = 0;
};

int tile_limit(const PngOptions& options) {
    return options.mode7 ? mode7_max_tiles : max_tiles;
}

// Everything up to the bytes of each file; any refusal comes before a file is touched.
Conversion convert_image(const PngOptions& options, const Image& image) {
    Conversion conversion;
    // Eight bitplanes already use all 256 colours in one palette, so --palettes has no effect
    // there.
    const int max_palettes = options.bitplanes == 8 ? 1 : options.max_palettes;
    conversion.paletted = palettes_of(image, options.bitplanes, max_palettes);
    conversion.across = conversion.paletted.tiles_across;
    conversion.down = conversion.paletted.tiles_down;
    // Mode 7 map entries have no flip bits, so flipped matches are ruled out there whatever
    // --no-flip says. For sprites, rebuilt_picture counts on tile n belonging to cell n, which
    // merging equal tiles would break.
    const TileMatching matching = options.sprite                    ? TileMatching::every_tile
                                  : options.flips && !options.mode7 ? TileMatching::flipped
                                                                    : TileMatching::unflipped;
    conversion.tiles = build_tileset(conversion.paletted, matching);
    const int distinct = static_cast<int>(conversion.tiles.tiles.size());
    // Sprites pass without a limit here; convert_png warns about their number after writing.
    if (!options.sprite && distinct > tile_limit(options))
        throw Refusal{std::to_string(distinct) + " distinct tiles, " +
                      (options.mode7 ? "Mode 7 holds" : "a background holds") + " at most " +
                      std::to_string(tile_limit(options))};
    // With --tile-base=1000, 24 distinct tiles end at number 1023 and fit, while a 25th would need
    // 1024.
    if (!options.sprite && !options.mode7 && distinct > 0 &&
        options.tile_base + distinct - 1 >= max_tiles)
        throw Refusal{"tile numbers from --tile-base=" + std::to_string(options.tile_base) +
                      " up to " + std::to_string(options.tile_base + distinct - 1) +
                      " do not fit 10 bits"};
    const int palettes = static_cast<int>(conversion.paletted.palettes.size());
    // --palette-base=6 leaves room for two palettes, 6 and 7; a third makes 9 and is refused. For
    // sprites the base is 0, so this only caps their count at 8.
    if (!options.mode7 && options.palette_base + palettes > max_map_palettes)
        throw Refusal{std::to_string(palettes) + " palettes from --palette-base=" +
                      std::to_string(options.palette_base) + " go beyond palette 7"};
    conversion.format = {options.bitplanes, options.mode7};
    conversion.files.push_back(
        {options.stem + ".chr", tileset_chr_bytes(conversion.tiles.tiles, conversion.format)});
    if (!options.sprite) {
        // rebuilt_picture hands the same three values to the map reader; the two places must agree
        // for the preview to match.
        const MapBits bits{options.tile_base, options.palette_base, options.priority};
        conversion.files.push_back(
            {options.stem + ".map",
             options.mode7 ? mode7_map_bytes(conversion.tiles, conversion.across, conversion.down)
                           : background_map_bytes(conversion.tiles, conversion.across,
                                                  conversion.down, bits)});
    }
    conversion.files.push_back(
        {options.stem + ".rgb", palette_file_bytes(conversion.paletted.palettes)});
    if (options.sprite && !options.sprite_palettes.empty()) {
        // One byte per cell in cell order, holding the palette number that the cell was built
        // with.
        std::vector<std::uint8_t> palettes;
        for (const CellTile& cell : conversion.tiles.cells)
            palettes.push_back(static_cast<std::uint8_t>(cell.palette));
        conversion.files.push_back({options.sprite_palettes, std::move(palettes)});
    }
    return conversion;
}

// Finds a file by its name, which is unambiguous because refuse_clashing_outputs has run before.
// The reference points into the conversion and lasts only as long as it does; the fallback is
// static so that it outlives the call.
const std::vector<std::uint8_t>& file_bytes(const Conversion& conversion, const std::string& name) {
    for (const OutputFile& file : conversion.files)
        if (file.name == name) return file.bytes;
    static const std::vector<std::uint8_t> none;
    return none;
}

// The picture the console shows for the files, rebuilt from their bytes alone.
RgbPicture rebuilt_picture(const PngOptions& options, const Conversion& conversion) {
    const std::vector<std::uint8_t>& chr = file_bytes(conversion, options.stem + ".chr");
    const std::vector<std::uint8_t>& rgb = file_bytes(conversion, options.stem + ".rgb");
    std::vector<CellTile> cells;
    // Sprites have no map file, so the cell list comes from the conversion itself, with the tile
    // number equal to the cell's index.
    if (options.sprite) {
        // Sprites choose their palette when they are shown; these are the ones they were built in.
        for (std::size_t tile = 0; tile < conversion.tiles.cells.size(); ++tile)
            cells.push_back({static_cast<int>(tile), conversion.tiles.cells[tile].palette});
    } else {
        const std::vector<std::uint8_t>& map = file_bytes(conversion, options.stem + ".map");
        cells = options.mode7 ? cells_of_mode7_map(map, conversion.across, conversion.down)
                              : cells_of_background_map(
                                    map, conversion.across, conversion.down,
                                    {options.tile_base, options.palette_base, options.priority});
    }
    return rebuild_picture(chr, rgb, cells, conversion.across, conversion.format);
}

// Called after the files are written, so that the "wrote" lines hold true. "tiles used" counts the
// cells of the image and "mapped tiles" the tiles stored for them. The preview has a line of its
// own because it is not among conversion.files.
void write_summary(std::ostream& console, const PngOptions& options, const Conversion& conversion) {
    using std::to_string;
    console << "\nimage         : " << options.image << " (" << 8 * conversion.across << "x"
            << 8 * conversion.down << " pixels)\n"
            << "clipped image : " << conversion.across << "x" << conversion.down << " tiles\n"
            << "bitplanes     : " << options.bitplanes << (options.mode7 ? ", mode 7" : "")
            << (options.sprite ? ", sprites" : "") << "\n"
            << "tiles used    : " << conversion.tiles.cells.size() << "\n"
            << "mapped tiles  : " << conversion.tiles.tiles.size() << "\n"
            << "palettes      : " << conversion.paletted.palettes.size() << "\n";
    for (const OutputFile& file : conversion.files)
        console << "wrote         : " << file.name << "\n";
    if (!options.preview.empty()) console << "wrote         : " << options.preview << "\n";
}

// A name made absolute and without "." or "..", for comparing names of files not there yet.
std::filesystem::path plain_path(const std::string& name) {
    // The error code overload does not throw; if it fails, the name is compared as given.
    // Normalising is purely textual, so "out/../a.chr" equals "a.chr" even when neither exists.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    return (error ? std::filesystem::path(name) : absolute).lexically_normal();
}

bool same_file(const std::string& left, const std::string& right, FileAccess& files) {
    // Equal names settle it, even for files not yet written. Different names can still lead to one
    // file, which the identities show.
    if (plain_path(left) == plain_path(right)) return true;
    const std::optional<FileIdentity> left_identity = files.identity(left);
    // The first test matters: two missing identities compare equal, and two absent files would
    // count as the same one.
    return left_identity && left_identity == files.identity(right);
}

// No output may replace the image, nor be written twice.
void refuse_clashing_outputs(const PngOptions& options, FileAccess& files) {
    // These names repeat the ones convert_image gives its files, plus the preview, because the
    // check runs before any conversion. A new output there must be listed here too.
    std::vector<std::string> outputs = {options.stem + ".chr"};
    if (!options.sprite) outputs.push_back(options.stem + ".map");
    outputs.push_back(options.stem + ".rgb");
    // No test for --sprite is needed, as parse_png_arguments refuses this option without it.
    if (!options.sprite_palettes.empty()) outputs.push_back(options.sprite_palettes);
    if (!options.preview.empty()) outputs.push_back(options.preview);
    for (std::size_t index = 0; index < outputs.size(); ++index) {
        if (same_file(outputs[index], options.image, files))
            throw Refusal{"the output " + outputs[index] + " would replace the image itself"};
        // Comparing only with earlier outputs covers each pair once.
        for (std::size_t earlier = 0; earlier < index; ++earlier)
            if (same_file(outputs[earlier], outputs[index], files))
                throw Refusal{"the outputs " + outputs[earlier] + " and " + outputs[index] +
                              " are the same file"};
    }
}

// The order of steps carries the guarantee that a refused run leaves existing files alone: names,
// size, decoding and conversion can all refuse, and they all come before write_files.
void convert_png(const PngOptions& options, const RunContext& context) {
    refuse_clashing_outputs(options, context.files);
    const FileContents file = context.files.read_file_prefix(options.image, max_png_bytes);
    // size is compared instead of the number of bytes read, since the read itself is cut at the
    // limit of 67108864 bytes.
    if (file.size > max_png_bytes)
        throw Refusal{"file of " + std::to_string(file.size) + " bytes is larger than " +
                      std::to_string(max_png_bytes) + " bytes"};
    const Image image = decode_png(file.bytes, options.mode7 ? mode7_max_side : max_side);
    const Conversion conversion = convert_image(options, image);
    const bool interactive = context.display.interactive();
    RgbPicture picture;
    // A copy, because the preview is added to this list while rebuilt_picture and write_summary
    // work from the conversion.
    std::vector<OutputFile> outputs = conversion.files;
    // Rebuilding is skipped when nobody sees the picture; it then stays empty and unused.
    if (!options.preview.empty() || interactive) picture = rebuilt_picture(options, conversion);
    if (!options.preview.empty()) outputs.push_back({options.preview, encode_png(picture)});
    // No file is replaced unless all of them, the preview too, were written whole.
    context.files.write_files(outputs);
    // The picture stays up until a line is read. Text mode must be back before the warning and the
    // summary are printed.
    if (interactive) {
        context.display.show_picture(picture);
        context.display.read_line();
        context.display.set_text_mode();
    }
    const std::size_t tiles = conversion.tiles.tiles.size();
    // A warning and not a refusal: the files are already written and keep all the tiles.
    if (options.sprite && tiles > sprite_tiles)
        context.errors << "pelkor: " << options.image << ": warning: " << tiles
                       << " sprite tiles written, sprites address only the first " << sprite_tiles
                       << "\n";
    write_summary(context.console, options, conversion);
}

} // namespace

// The first word that is neither an option nor the value of -o decides alone: "-o out.png pic.bmp"
// is no PNG command, as out.png is only the stem. Without such a word the answer is false.
bool is_png_command(const std::vector<std::string>& arguments) {
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& parameter = arguments[index];
        if (parameter == "-o") {
            ++index;
            continue;
        }
        if (parameter.starts_with('-')) continue;
        return ends_with_png(parameter);
    }
    return false;
}

// Needs arguments that is_png_command has accepted: positional.at(0) throws when there is no image
// name, and without_png expects the ending.
PngOptions parse_png_arguments(const std::vector<std::string>& arguments) {
    PngOptions options;
    std::vector<std::string_view> positional;
    bool stem_given = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view parameter = arguments[index];
        if (parameter == "-o") {
            if (index + 1 >= arguments.size() || arguments[index + 1].empty())
                throw Refusal{"-o needs the stem of the output names"};
            // Taking the next word here keeps it from being read as an option or as the image,
            // even when it starts with '-'.
            options.stem = arguments[++index];
            stem_given = true;
        } else if (is_option(parameter)) {
            apply_png_option(parameter, options);
        } else {
            positional.push_back(parameter);
        }
    }
    options.image = std::string(positional.at(0));
    // Decided after the loop, because -o may follow the image name.
    if (!stem_given) options.stem = without_png(options.image);
    if (positional.size() > 2)
        throw Refusal{"unexpected parameter " + std::string(positional[2]) +
                      " after the bitplanes"};
    if (positional.size() == 2) {
        const std::optional<int> bitplanes = whole_number(positional[1]);
        if (!bitplanes ||
            (*bitplanes != 2 && *bitplanes != 4 && *bitplanes != 7 && *bitplanes != 8))
            throw Refusal{"bitplanes must be 2, 4, 8 or 7 (Mode 7), not " +
                          std::string(positional[1])};
        // 7 is stored as 8 bitplanes with the mode7 flag, as Mode 7 pixels are 8 bits wide; later
        // code tests the flag, never the number 7.
        options.bitplanes = *bitplanes == 7 ? 8 : *bitplanes;
        options.mode7 = *bitplanes == 7;
    }
    // These checks wait until all words are read, so --sprite may come after the options it
    // restricts. They compare values with the defaults, so an explicit --tile-base=0 is accepted
    // with sprites and Mode 7.
    if (!options.sprite && !options.sprite_palettes.empty())
        throw Refusal{"--sprite-palettes belongs to --sprite"};
    if (options.sprite) {
        if (options.bitplanes != 4 || options.mode7)
            throw Refusal{"sprites are converted with 4 bitplanes"};
        if (options.tile_base != 0 || options.palette_base != 0 || options.priority)
            throw Refusal{"--tile-base, --palette-base and --priority belong to maps; "
                          "sprites have none"};
    }
    if (options.mode7 && (options.tile_base != 0 || options.palette_base != 0 || options.priority))
        throw Refusal{"--tile-base, --palette-base and --priority do not apply to Mode 7"};
    return options;
}

int run_png_conversion(const std::vector<std::string>& arguments, const RunContext& context) {
    std::string image;
    // The image name is looked up separately, before parsing, because parsing itself may refuse
    // and the message should still name the image. The value of -o is skipped as in
    // is_png_command.
    for (std::size_t index = 0; index < arguments.size() && image.empty(); ++index) {
        if (arguments[index] == "-o")
            ++index;
        else if (!arguments[index].starts_with('-'))
            image = arguments[index];
    }
    try {
        const PngOptions options = parse_png_arguments(arguments);
        convert_png(options, context);
        return 0;
    } catch (const Refusal& refusal) {
        // Leaving the preview first puts the message on the text screen; each handler does the
        // same.
        context.display.set_text_mode();
        context.errors << "pelkor: " << (image.empty() ? "" : image + ": ") << refusal.message
                       << '\n';
        return refusal_status;
    } catch (const RunError& error) {
        context.display.set_text_mode();
        // The detail replaces the generic text when there is one; the code serves as exit status
        // either way.
        context.errors << "pelkor: "
                       << (error.detail.empty() ? "run-time error " + std::to_string(error.code)
                                                : error.detail)
                       << '\n';
        return error.code;
    } catch (const std::bad_alloc&) {
        context.display.set_text_mode();
        context.errors << "pelkor: " << image << ": out of memory\n";
        return out_of_memory;
    }
}

} // namespace pelkor
