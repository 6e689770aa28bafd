/*
 * Cuts an image into 8 x 8 tiles that each draw from one sub-palette, and yields those palettes as
 * 15-bit words. An indexed image already has its palettes as rows of the PNG palette, so it is
 * only split and checked. An RGB image has them built: the colours of each tile are gathered into
 * a set, the sets are packed into palettes, the colours get slot numbers, and only then is each
 * pixel looked up. Both paths throw Refusal at a tile that breaks a limit.
 */
#include "sub_palettes.hpp"

#include "run_error.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace pelkor {
namespace {

// Gives the tile's top-left corner in pixels: tile 9 of an image 4 tiles across is at (8, 16).
std::string tile_position(int tile, int across) {
    return "the tile at (" + std::to_string(8 * (tile % across)) + ", " +
           std::to_string(8 * (tile / across)) + ")";
}

// Calls value(pixel, at) with the pixel's place in the tile and its place in the image data. In an
// image 32 pixels wide, tile 5 has its corner at (8, 8), so its pixel 10 (row 1, column 2) is at 9
// * 32 + 8 + 2 = 298.
template <typename PixelValue>
void for_each_pixel(int tile, int across, int width, PixelValue value) {
    const int left = 8 * (tile % across);
    const int top = 8 * (tile / across);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            value(8 * row + column, static_cast<std::size_t>(top + row) * width + left + column);
}

// Splits each PNG index into a palette row and a colour within it: with 16 colours per palette,
// index 35 is colour 3 of palette 2. The first pixel that is not colour 0 fixes the tile's
// palette, and later ones must agree.
PalettedImage indexed_palettes(const Image& image, int colours, int max_palettes) {
    PalettedImage result;
    result.tiles_across = image.width / 8;
    result.tiles_down = image.height / 8;
    result.colours_per_palette = colours;
    const int tile_count = result.tiles_across * result.tiles_down;
    int palettes_used = 1;
    for (int tile = 0; tile < tile_count; ++tile) {
        PalettedTile paletted;
        int palette = -1;
        for_each_pixel(tile, result.tiles_across, image.width, [&](int pixel, std::size_t at) {
            const int index = image.indices[at];
            paletted.indices[pixel] = static_cast<std::uint8_t>(index % colours);
            // Colour 0 of any palette row is transparent: it belongs to every palette.
            if (index % colours == 0) return;
            const int row = index / colours;
            if (palette >= 0 && row != palette)
                throw Refusal{tile_position(tile, result.tiles_across) +
                              " mixes colours of palettes " + std::to_string(palette) + " and " +
                              std::to_string(row) + " (" + std::to_string(colours) +
                              " colours each)"};
            palette = row;
        });
        // A tile of colour 0 alone names no row and takes palette 0.
        paletted.palette = std::max(palette, 0);
        if (paletted.palette >= max_palettes)
            throw Refusal{tile_position(tile, result.tiles_across) + " uses palette " +
                          std::to_string(paletted.palette) + ", at most " +
                          std::to_string(max_palettes) + " palettes are allowed"};
        // Unused rows below the highest used one are kept too, so that palette numbers go on
        // matching the PNG's rows.
        palettes_used = std::max(palettes_used, paletted.palette + 1);
        result.tiles.push_back(paletted);
    }
    for (int palette = 0; palette < palettes_used; ++palette) {
        std::vector<std::uint16_t> words(colours, 0);
        for (int colour = 0; colour < colours; ++colour) {
            const std::size_t entry = static_cast<std::size_t>(palette) * colours + colour;
            // The PNG palette may end inside a row; the entries it lacks stay 0.
            if (entry < image.palette.size()) words[colour] = colour_word(image.palette[entry]);
        }
        result.palettes.push_back(std::move(words));
    }
    return result;
}

using ColourSet = std::set<std::uint16_t>;

// Packs colour sets into as few palettes of `capacity` colours as it can: the largest sets
// first, each into the palette it adds fewest colours to.
struct PalettePacking {
    std::vector<ColourSet> palettes;
    int first_tile_over = -1; // the first tile placed in a palette beyond the allowed count
};

// No set may be larger than `capacity`, since a new palette takes its first set unchecked. With
// capacity 3, {1,2,3} opens palette 0, {1,4} would make a fourth colour there and opens palette 1,
// and {4} then joins palette 1 at no cost. Ties in size go to the earlier tile, which keeps the
// result the same from run to run.
PalettePacking pack_palettes(const std::vector<ColourSet>& tile_sets, std::size_t capacity,
                             int max_palettes) {
    std::map<ColourSet, int> first_tile; // each distinct set, with the first tile that has it
    for (int tile = 0; tile < static_cast<int>(tile_sets.size()); ++tile)
        first_tile.emplace(tile_sets[tile], tile);
    std::vector<std::pair<ColourSet, int>> order(first_tile.begin(), first_tile.end());
    std::stable_sort(order.begin(), order.end(), [](const auto& left, const auto& right) {
        if (left.first.size() != right.first.size()) return left.first.size() > right.first.size();
        return left.second < right.second;
    });
    PalettePacking packing;
    for (const auto& [colours, tile] : order) {
        int best = -1;
        // One more than any set that fits can add, so the first palette with room is accepted.
        std::size_t best_added = capacity + 1;
        for (int palette = 0; palette < static_cast<int>(packing.palettes.size()); ++palette) {
            const ColourSet& held = packing.palettes[palette];
            std::size_t added = 0;
            // A palette that cannot take the set, or not better than the best one, is left
            // at its first colour too many.
            for (auto colour = colours.begin(); colour != colours.end(); ++colour) {
                added += held.count(*colour) == 0 ? 1 : 0;
                if (added >= best_added || held.size() + added > capacity) break;
            }
            // After an early break one of these tests fails. An equal count does not replace the
            // best, so the lowest such palette wins.
            if (held.size() + added <= capacity && added < best_added) {
                best = palette;
                best_added = added;
            }
        }
        if (best < 0) {
            best = static_cast<int>(packing.palettes.size());
            packing.palettes.emplace_back();
            // Palettes are added one at a time, so this holds once at most. Packing goes on
            // afterwards so that the refusal can tell how many palettes the tiles need.
            if (best == max_palettes) packing.first_tile_over = tile;
        }
        packing.palettes[best].insert(colours.begin(), colours.end());
    }
    return packing;
}

// Needs an image of at least one pixel, as the background falls back to the first one.
PalettedImage rgb_palettes(const Image& image, int colours, int max_palettes) {
    PalettedImage result;
    result.tiles_across = image.width / 8;
    result.tiles_down = image.height / 8;
    result.colours_per_palette = colours;
    const int tile_count = result.tiles_across * result.tiles_down;
    const auto transparent = std::find_if(image.pixels.begin(), image.pixels.end(),
                                          [](Rgba pixel) { return pixel.alpha == 0; });
    const bool has_transparent = transparent != image.pixels.end();
    const std::uint16_t background =
        colour_word(has_transparent ? *transparent : image.pixels.front());
    // With a transparent pixel only alpha 0 is colour 0, and an opaque pixel of the same
    // colour gets an entry of its own; without one, the top-left pixel's colour is colour 0.
    const auto word_of = [&](std::size_t at) -> int {
        const Rgba pixel = image.pixels[at];
        const std::uint16_t word = colour_word(pixel);
        if (has_transparent) return pixel.alpha == 0 ? -1 : word;
        return word == background ? -1 : word;
    };
    std::vector<ColourSet> tile_sets(tile_count);
    // Colour 0 is shared by all tiles and takes one entry of each palette: 16 colours leave 15 to
    // pack.
    const std::size_t capacity = static_cast<std::size_t>(colours) - 1;
    for (int tile = 0; tile < tile_count; ++tile) {
        for_each_pixel(tile, result.tiles_across, image.width, [&](int, std::size_t at) {
            if (const int word = word_of(at); word >= 0)
                tile_sets[tile].insert(static_cast<std::uint16_t>(word));
        });
        if (tile_sets[tile].size() > capacity)
            throw Refusal{tile_position(tile, result.tiles_across) + " has " +
                          std::to_string(tile_sets[tile].size()) + " colours besides colour 0; " +
                          "a palette holds " + std::to_string(capacity)};
    }
    const PalettePacking packing = pack_palettes(tile_sets, capacity, max_palettes);
    if (packing.first_tile_over >= 0)
        throw Refusal{"the tiles need " + std::to_string(packing.palettes.size()) +
                      " palettes of " + std::to_string(colours) + " colours, at most " +
                      std::to_string(max_palettes) + (max_palettes == 1 ? " is" : " are") +
                      " allowed; " + tile_position(packing.first_tile_over, result.tiles_across) +
                      " did not fit"};
    // For each palette, the slot of each colour word. Slots start at 1 and follow the set's
    // ascending order; slots left over stay 0.
    std::vector<std::map<std::uint16_t, int>> slot_of(packing.palettes.size());
    for (std::size_t palette = 0; palette < packing.palettes.size(); ++palette) {
        std::vector<std::uint16_t> words(colours, 0);
        words[0] = background;
        int slot = 1;
        for (std::uint16_t colour : packing.palettes[palette]) {
            words[slot] = colour;
            slot_of[palette][colour] = slot++;
        }
        result.palettes.push_back(std::move(words));
    }
    // Packing returns no palette only when there are no tiles; the result still gets one, with the
    // background set below.
    if (result.palettes.empty()) result.palettes.push_back(std::vector<std::uint16_t>(colours, 0));
    result.palettes[0][0] = background;
    for (int tile = 0; tile < tile_count; ++tile) {
        PalettedTile paletted;
        const ColourSet& wanted = tile_sets[tile];
        // Takes the first palette holding all the tile's colours, which may be an earlier one than
        // packing chose, as palettes grow while later sets join. One is always found, so the at()
        // below cannot miss. std::includes relies on both sets being sorted.
        for (std::size_t palette = 0; palette < packing.palettes.size(); ++palette) {
            if (std::includes(packing.palettes[palette].begin(), packing.palettes[palette].end(),
                              wanted.begin(), wanted.end())) {
                paletted.palette = static_cast<int>(palette);
                break;
            }
        }
        for_each_pixel(tile, result.tiles_across, image.width, [&](int pixel, std::size_t at) {
            const int word = word_of(at);
            // Pixels of colour 0 keep the index 0 the tile starts with.
            if (word >= 0)
                paletted.indices[pixel] = static_cast<std::uint8_t>(
                    slot_of[paletted.palette].at(static_cast<std::uint16_t>(word)));
        });
        result.tiles.push_back(paletted);
    }
    return result;
}

} // namespace

// Red goes to bits 0-4, green to 5-9 and blue to 10-14, the low three bits of each being dropped:
// (255, 128, 8) gives 31 + 16 * 32 + 1 * 1024 = 1567. Colours that differ only in the dropped bits
// become one palette entry.
std::uint16_t colour_word(Rgba colour) {
    return static_cast<std::uint16_t>((colour.red >> 3) | (colour.green >> 3) << 5 |
                                      (colour.blue >> 3) << 10);
}

PalettedImage palettes_of(const Image& image, int bitplanes, int max_palettes) {
    const int colours = 1 << bitplanes;
    return image.indexed ? indexed_palettes(image, colours, max_palettes)
                         : rgb_palettes(image, colours, max_palettes);
}

} // namespace pelkor
