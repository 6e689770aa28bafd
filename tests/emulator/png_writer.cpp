/*
 * Builds a PNG file in memory and writes it to disk. encode_png first looks for a palette, which
 * decides between indexed and true colour, then lays out the scanlines and wraps header, palette,
 * pixels and end mark in chunks. The pixel data goes into a zlib stream that stores the bytes as
 * they are. Two checksums are involved: CRC-32 closes each chunk, and Adler-32 closes the zlib
 * stream.
 */
#include "png_writer.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <stdexcept>

namespace snes_emu {
namespace {

constexpr std::size_t stored_block_limit = 65535;

// Most significant byte first, the order PNG uses for its integers and zlib for its Adler-32.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
               const std::vector<std::uint8_t>& data) {
    // The length counts the data alone, while the CRC below covers type and data but not the
    // length. That is why type_start is taken after the length is written.
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_start = out.size();
    // The array has a fifth element, the terminating zero, which must not reach the file.
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, crc32(std::span(out).subspan(type_start)));
}

// A zlib stream of stored deflate blocks: header, blocks of at most 65535 bytes, Adler-32.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t position = 0;
    // The body runs at least once, so empty input still gets the final block that a deflate stream
    // needs.
    do {
        const std::size_t length = std::min(stored_block_limit, raw.size() - position);
        const bool last = position + length == raw.size();
        // The lowest bit marks the last block and the two type bits are 0 for stored. The length
        // follows low byte first, then its complement: 5 bytes give 05 00 FA FF.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + position, raw.begin() + position + length);
        position += length;
    } while (position < raw.size());
    put_u32(out, adler32(raw));
    return out;
}

// Palette index of every colour, in order of first appearance; empty above 256 colours.
std::map<std::uint32_t, std::uint8_t> palette_of(const Frame& picture) {
    std::map<std::uint32_t, std::uint8_t> palette;
    for (std::uint32_t pixel : picture.pixels) {
        if (palette.contains(pixel)) continue;
        // Reached when a 257th colour turns up. The empty map tells encode_png to use true colour.
        if (palette.size() == 256) return {};
        // The size before the insertion is the next free index, so indices run from 0 to 255
        // without gaps.
        palette.emplace(pixel, static_cast<std::uint8_t>(palette.size()));
    }
    return palette;
}

} // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    // The table is built once, on the first call; entry n is the remainder of the single byte n.
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    // Starting from all ones makes leading zero bytes count. With the inversion at the end, empty
    // input gives 0.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes)
        c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t modulus = 65521;
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : bytes) {
        // Reducing at each step keeps both sums below 65521, so each fits the 16 bits it gets in
        // the result.
        a = (a + byte) % modulus;
        b = (b + a) % modulus;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> encode_png(const Frame& picture) {
    const auto palette = palette_of(picture);
    const bool indexed = !palette.empty();

    std::vector<std::uint8_t> header;
    put_u32(header, picture.width);
    put_u32(header, picture.height);
    // Bit depth 8, colour type 3 (indexed) or 2 (RGB), then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(indexed ? 3 : 2), 0, 0, 0});

    std::vector<std::uint8_t> scanlines;
    for (unsigned y = 0; y < picture.height; ++y) {
        scanlines.push_back(0); // filter type None
        for (unsigned x = 0; x < picture.width; ++x) {
            const std::uint32_t pixel = picture.at(x, y);
            if (indexed) {
                scanlines.push_back(palette.at(pixel));
            } else {
                scanlines.insert(scanlines.end(), {static_cast<std::uint8_t>(pixel >> 16),
                                                   static_cast<std::uint8_t>(pixel >> 8),
                                                   static_cast<std::uint8_t>(pixel)});
            }
        }
    }

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(png, "IHDR", header);
    if (indexed) {
        std::vector<std::uint8_t> entries(3 * palette.size());
        // The map is ordered by colour, not by index, so each entry is placed by its index instead
        // of being appended. The chunk has to come before IDAT.
        for (const auto& [colour, index] : palette) {
            entries[3 * index] = static_cast<std::uint8_t>(colour >> 16);
            entries[3 * index + 1] = static_cast<std::uint8_t>(colour >> 8);
            entries[3 * index + 2] = static_cast<std::uint8_t>(colour);
        }
        put_chunk(png, "PLTE", entries);
    }
    put_chunk(png, "IDAT", zlib_stored(scanlines));
    put_chunk(png, "IEND", {});
    return png;
}

void write_png(const std::string& path, const Frame& picture) {
    const auto bytes = encode_png(picture);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open or write stays in its failed state, so this one check after the
    // flush covers all three steps.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

} // namespace snes_emu
