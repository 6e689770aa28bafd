// A small PNG encoder: uncompressed (stored) deflate blocks, so it needs no compression library.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frame.hpp"

namespace snes_emu {

std::uint32_t crc32(std::span<const std::uint8_t> bytes);
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

// The PNG file of a picture: indexed colour when it has at most 256 colours (a third of the
// size of true colour), else 8-bit RGB.
std::vector<std::uint8_t> encode_png(const Frame& picture);

// Writes encode_png(picture) to `path`; throws std::runtime_error when the file cannot be written.
void write_png(const std::string& path, const Frame& picture);

} // namespace snes_emu
