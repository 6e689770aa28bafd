/*
 * Builds the converter's console texts as lists of lines without line ends; the caller writes them
 * out. Banner and usage are fixed, while the summary is put together from the options and counters
 * of a finished run, and its shape follows palette_count.
 */
#include "console_text.hpp"

namespace pelkor {

std::vector<std::string> banner_lines() {
    return {"", "Convert RAW image to SNES tile format.",
            std::string("pelkor ") + pelkor_version +
                " - tiles, maps, palettes and fonts for the SNES",
            ""};
}

std::vector<std::string> usage_lines() {
    return {
        "usage: PELKOR [options] <image> <x-width> <bitplanes>",
        "",
        "<image>       raw image filename without extension",
        "                 palette is assumed to be <image>.pal",
        "<x-width>     pixel width of the image",
        "<bitplanes>   number of bitplanes to save (2,4,8 or 7)",
        "                 7=mode 7 graphics format",
        "                 invalid values will default to 4",
        "options: -r   redraw image from file",
        "         -fx  extract font, where x is 8,16,32,64",
        "         -px  convert .pal to .rgb, where x is # of colours",
        "",
        "outputs: <image>.chr   tile data",
        "         <image>.rgb   tile palette data",
        "         <image>.map   screen map data",
        "         <image>.fnt   extracted font data [tile(128):word,width(128):byte]",
        "",
    };
}

// Needs the options as they are after the run, because a redraw fills in its bitplanes and width
// only while it runs.
std::vector<std::string> summary_lines(const ConverterOptions& options,
                                       const ConverterState& state) {
    using std::to_string;
    // A palette run leaves the image counters at 0, so only its colour count is shown.
    if (options.palette_count > 0)
        return {"", "colours converted: " + to_string(state.colours_converted)};
    // A negative count gives no lines at all, not even the blank one: a palette run converts
    // nothing then and has no number to show.
    if (options.palette_count < 0) return {};
    return {
        "",
        "image         : " + options.image_name + " (" + to_string(options.image_width) + "x" +
            to_string(state.image_height) + " pixels)",
        "clipped image : " + to_string(state.tiles_across) + "x" + to_string(state.tiles_down) +
            " tiles",
        "bitplanes     : " + to_string(options.bitplanes) + (options.mode7 ? ", mode 7" : ""),
        "tiles used    : " + to_string(state.tiles_used),
        "mapped tiles  : " + to_string(state.mapped_tiles),
    };
}

} // namespace pelkor
