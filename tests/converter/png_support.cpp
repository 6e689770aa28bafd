/*
 * Builds PNG files in memory with libpng for tests to feed to the converter, and turns .chr, .map
 * and .rgb bytes back into pictures of 15-bit colours. The decoders return Picture15, so a test
 * can compare a decoded picture with the expected one by ==. Background and sprite decoding share
 * planar_pixel, while colours for the converter's files come from rgb_word. Tile bytes past the
 * end of a planar .chr read as 0, but a colour or map cell past the end of its file throws.
 */
#include "png_support.hpp"

#include <png.h>
#include <stdexcept>

namespace pelkor::test {
namespace {

// The first call has no buffer and only reports the size needed; the second writes into a buffer
// of that size. The row stride of 0 tells libpng that rows are packed without gaps.
Bytes write_png(png_image& image, const void* pixels, const void* colormap) {
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap))
        throw std::runtime_error(image.message);
    Bytes bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colormap))
        throw std::runtime_error(image.message);
    // The second call stores the number of bytes it wrote in size, so the result is cut to that.
    bytes.resize(size);
    return bytes;
}

std::uint16_t rgb_word(const Bytes& rgb, int entry) {
    const std::size_t at = 2 * static_cast<std::size_t>(entry);
    // Both bytes of the word have to exist: in a 32-byte file entry 15 is the last, at bytes 30
    // and 31.
    if (at + 1 >= rgb.size()) throw std::runtime_error("colour beyond the .rgb file");
    return static_cast<std::uint16_t>(rgb[at] | rgb[at + 1] << 8);
}

// Where cell (x, y) of a map `across` wide sits in the .map, in words: row by row up to 32
// cells wide, else in 32 x 32 screens of 1024 words, two side by side, then the next pair.
std::size_t map_position(int x, int y, int across) {
    if (across <= 32) return static_cast<std::size_t>(y) * across + x;
    // Cell (40, 0) of a map 64 wide is in screen 1 at column 8, so it sits at word 1024 + 8 =
    // 1032. Cell (0, 32) starts screen 2, at word 2048.
    const int screen = 2 * (y / 32) + x / 32;
    return 1024u * screen + 32u * (y % 32) + x % 32;
}

} // namespace

// Plane pairs of 16 bytes, each row a byte of the even plane then one of the odd plane, bit 7
// leftmost.
int planar_pixel(const Bytes& chr, int tile, int bitplanes, int column, int row) {
    // A tile takes 8 * bitplanes bytes, so tile 3 at 4 bitplanes starts at byte 96. Its planes 2
    // and 3 follow 16 bytes later.
    const std::size_t base = static_cast<std::size_t>(tile) * 8 * bitplanes;
    int value = 0;
    for (int plane = 0; plane < bitplanes; ++plane) {
        const std::size_t at = base + 16 * (plane / 2) + 2 * row + plane % 2;
        if (at < chr.size() && (chr[at] >> (7 - column) & 1)) value |= 1 << plane;
    }
    return value;
}

Bytes indexed_png(int width, int height, const std::vector<std::uint8_t>& indices,
                  const std::vector<Colour>& palette) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    // Palette entries are four bytes in the order red, green, blue, alpha, which is the memory
    // layout this format expects, so the vector goes to libpng as it is.
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(palette.size());
    return write_png(image, indices.data(), palette.data());
}

Bytes rgba_png(int width, int height, const std::vector<Colour>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    return write_png(image, pixels.data(), nullptr);
}

// Uses libpng's low-level writer because the simplified one chooses the stored form itself, while
// tests need a given bit depth, colour type, gAMA chunk or interlacing. Samples are first packed
// into rows as PNG stores them, then handed over as row pointers.
Bytes stored_png(const StoredPng& png) {
    const int channels = png.colour_type == 2   ? 3
                         : png.colour_type == 4 ? 2
                         : png.colour_type == 6 ? 4
                                                : 1;
    const std::size_t row_samples = static_cast<std::size_t>(png.width) * channels;
    // Rows begin on a byte boundary, so the bit count is rounded up: 8 pixels of 2 bits take 2
    // bytes, and 5 such pixels would take 2 as well.
    const std::size_t row_bytes = (row_samples * png.bit_depth + 7) / 8;
    Bytes stored(row_bytes * png.height, 0);
    for (std::size_t at = 0; at < png.samples.size(); ++at) {
        const std::size_t row = at / row_samples;
        const std::size_t bit = (at % row_samples) * png.bit_depth;
        std::uint8_t* out = stored.data() + row * row_bytes + bit / 8;
        const unsigned value = png.samples[at];
        if (png.bit_depth == 16) {
            // PNG stores 16-bit samples high byte first.
            out[0] = static_cast<std::uint8_t>(value >> 8);
            out[1] = static_cast<std::uint8_t>(value);
        } else {
            // Samples under 8 bits fill a byte from the top: the second 2-bit sample has bit = 2
            // and is shifted left by 8 - 2 - 2 = 4. The OR keeps its neighbours, so a value must
            // fit in bit_depth bits.
            out[0] |= static_cast<std::uint8_t>(value << (8 - png.bit_depth - bit % 8));
        }
    }
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    Bytes bytes;
    // Output is appended to the vector whose address is passed here, so bytes must stay in place
    // until png_write_end has returned.
    png_set_write_fn(
        writer, &bytes,
        [](png_structp out, png_bytep data, std::size_t count) {
            auto* file = static_cast<Bytes*>(png_get_io_ptr(out));
            file->insert(file->end(), data, data + count);
        },
        [](png_structp) {});
    png_set_IHDR(writer, info, png.width, png.height, png.bit_depth, png.colour_type,
                 png.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    for (const Colour& colour : png.palette)
        entries.push_back({colour[0], colour[1], colour[2]});
    if (!entries.empty())
        png_set_PLTE(writer, info, entries.data(), static_cast<int>(entries.size()));
    // Palette and gamma have to be set before png_write_info, which writes the chunks that come
    // ahead of the image data.
    if (png.gamma != 0) png_set_gAMA(writer, info, png.gamma);
    png_write_info(writer, info);
    std::vector<png_bytep> rows;
    for (int row = 0; row < png.height; ++row)
        rows.push_back(stored.data() + row * row_bytes);
    // png_write_image takes the full image and makes the Adam7 passes itself when interlacing is
    // set, so the rows are given once in either case.
    png_write_image(writer, rows.data());
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return bytes;
}

// Drops the low three bits of each part and ignores alpha: 255, 128, 0 gives 31 + 32 * 16 =
// 0x021F.
std::uint16_t word15(const Colour& colour) {
    return static_cast<std::uint16_t>(colour[0] / 8 + 32 * (colour[1] / 8) +
                                      1024 * (colour[2] / 8));
}

Picture15 decode_background(const Outputs& files, int across, int down, int bitplanes,
                            int tile_base, int palette_base) {
    Picture15 picture{8 * across, 8 * down, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    const std::uint16_t backdrop = rgb_word(files.rgb, 0);
    for (int y = 0; y < down; ++y) {
        for (int x = 0; x < across; ++x) {
            const std::size_t at = 2 * map_position(x, y, across);
            if (at + 1 >= files.map.size()) throw std::runtime_error("cell beyond the .map file");
            const int word = files.map[at] | files.map[at + 1] << 8;
            // The low ten bits hold the tile number and bits 10 to 12 the palette. The bases given
            // to the converter are taken off again, because the .chr and .rgb files start at tile
            // 0 and palette 0. Bit 13, the priority, does not change the picture and is not read.
            const int tile = (word & 0x3FF) - tile_base;
            const int palette = (word >> 10 & 7) - palette_base;
            const bool h = word & 0x4000;
            const bool v = word & 0x8000;
            for (int row = 0; row < 8; ++row) {
                for (int column = 0; column < 8; ++column) {
                    // A flipped cell is drawn by reading the stored tile from the opposite side:
                    // with h set, screen column 0 shows tile column 7.
                    const int value = planar_pixel(files.chr, tile, bitplanes,
                                                   h ? 7 - column : column, v ? 7 - row : row);
                    // Colour number 0 shows entry 0 of the whole file whatever the palette. Others
                    // are offset by full palettes: palette 2 at 4 bitplanes starts at entry 2 << 4
                    // = 32.
                    picture.pixels[(8 * y + row) * picture.width + 8 * x + column] =
                        value == 0 ? backdrop : rgb_word(files.rgb, (palette << bitplanes) + value);
                }
            }
        }
    }
    return picture;
}

Picture15 decode_mode7(const Outputs& files, int across, int down) {
    Picture15 picture{8 * across, 8 * down, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < down; ++y) {
        for (int x = 0; x < across; ++x) {
            // Map rows are 128 bytes apart however narrow the picture is, so cell (1, 1) is byte
            // 129. at() throws when the map or the tile data is too short.
            const int tile = files.map.at(128 * y + x);
            for (int pixel = 0; pixel < 64; ++pixel) {
                const int value = files.chr.at(64 * tile + pixel);
                picture.pixels[(8 * y + pixel / 8) * picture.width + 8 * x + pixel % 8] =
                    rgb_word(files.rgb, value);
            }
        }
    }
    return picture;
}

// Sprites have no map to name their palettes, so each tile is redrawn palette by palette until it
// equals the expected pixels. If none fits, the pixels of the last palette tried remain and the
// caller's comparison fails.
Picture15 decode_sprites(const Outputs& files, int across, int down, const Picture15& expected) {
    Picture15 picture{8 * across, 8 * down, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    // A palette of 16 colours takes 32 bytes.
    const int palettes = static_cast<int>(files.rgb.size() / 32);
    for (int tile = 0; tile < across * down; ++tile) {
        const int left = 8 * (tile % across);
        const int top = 8 * (tile / across);
        for (int palette = 0; palette < palettes; ++palette) {
            bool same = true;
            for (int pixel = 0; pixel < 64; ++pixel) {
                const int value = planar_pixel(files.chr, tile, 4, pixel % 8, pixel / 8);
                const std::size_t at = (top + pixel / 8) * picture.width + left + pixel % 8;
                picture.pixels[at] = rgb_word(files.rgb, value == 0 ? 0 : 16 * palette + value);
                same = same && picture.pixels[at] == expected.pixels.at(at);
            }
            if (same) break;
        }
    }
    return picture;
}

Picture15 decode_preview(const Bytes& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        throw std::runtime_error(image.message);
    // The format is set after the header has been read, because reading the header fills it in,
    // and before PNG_IMAGE_SIZE, which computes the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    Bytes rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    Picture15 picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    for (std::size_t at = 0; at + 2 < rgb.size(); at += 3)
        picture.pixels.push_back(word15({rgb[at], rgb[at + 1], rgb[at + 2], 255}));
    png_image_free(&image);
    return picture;
}

} // namespace pelkor::test
