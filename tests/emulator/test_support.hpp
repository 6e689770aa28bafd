// Helpers of the emulator tests: scratch directories, child processes, the example builds and
// their files, a reader for the PNG files this front end writes and one for indexed PNG art.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame.hpp"

namespace snes_emu::support {

// A new directory under the system's temporary directory, removed again with the object.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The text in single quotes for the shell.
std::string shell_quoted(const std::string& text);

// Runs a shell command with its output going to `log`; returns its exit status (-1 when it
// did not end normally).
int run_shell(const std::string& command, const std::filesystem::path& log);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

// The global names of a vorn symbol file with their values.
std::map<std::string, std::uint32_t> read_symbol_file(const std::filesystem::path& path);

// Runs an example build script as `sh SCRIPT BUILD_DIR OUT_DIR` with the given vorn and pelkor
// and no screenshot, its output going to `log`. Returns an empty text when it succeeded, and
// otherwise the name of the script that failed with the log.
std::string build_example(const std::string& script, const std::string& vorn,
                          const std::string& pelkor, const std::string& build_dir,
                          const std::filesystem::path& out_dir, const std::filesystem::path& log);

// The offset in the 128 KB of work RAM of a CPU address that maps to work RAM: banks $7E and
// $7F, and the first 8 KB of banks $00-$3F and $80-$BF. Throws for any other address.
std::size_t work_ram_offset(std::uint32_t address);

// The little-endian number of `size` bytes at `offset`.
std::uint32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t offset,
                            std::size_t size);

// A 16-colour tile pixel: bit 7 - x of the planes 0 and 1 (interleaved by row), then 2 and 3.
unsigned tile_pixel(std::span<const std::uint8_t> tile, unsigned x, unsigned y);

// The colours of a palette text file (three header lines, then "red green blue" per line)
// in the SNES 15-bit format, each component cut to its top five bits.
std::vector<std::uint16_t> read_text_palette(const std::filesystem::path& path);

// Decodes a PNG as encode_png writes it (stored deflate blocks, no filtering, indexed or RGB
// colour); throws std::runtime_error on anything else or on a damaged file.
Frame decode_stored_png(std::span<const std::uint8_t> png);

// An indexed-colour picture: a palette index per pixel, row by row, and the palette as 0xRRGGBB.
struct IndexedPicture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint32_t> palette;

    std::uint8_t index_at(unsigned x, unsigned y) const {
        return indices.at(std::size_t{y} * width + x);
    }
    std::uint32_t colour_at(unsigned x, unsigned y) const { return palette.at(index_at(x, y)); }
};

// Reads a palette PNG (any bit depth) with libpng; throws std::runtime_error for any other
// kind of PNG or a file that cannot be read.
IndexedPicture read_indexed_png(const std::filesystem::path& path);

// Compares the pixels of the screen whose entry in `selected` is set with the SNES colours
// expected there; lists the first few that differ.
::testing::AssertionResult shows_colours(const Frame& screen, unsigned width, unsigned height,
                                         const std::vector<std::uint16_t>& colour,
                                         const std::vector<bool>& selected);

// The same for the pixels of one part of an expected screen (a struct with a `colour` and a
// `part` vector of width x height entries).
template <class Expected, class Part>
::testing::AssertionResult shows_part(const Frame& screen, unsigned width, unsigned height,
                                      const Expected& expected, Part part) {
    std::vector<bool> selected(expected.part.size());
    for (std::size_t at = 0; at < selected.size(); ++at)
        selected[at] = expected.part[at] == part;
    return shows_colours(screen, width, height, expected.colour, selected);
}

} // namespace snes_emu::support
