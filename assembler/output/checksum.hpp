// A valid checksum in the cartridge header (--fix-checksum).
#pragma once

#include <cstdint>

namespace vorn {

struct AsmState;

// The size the image is padded to: 1 KB shifted left by the header's size
// value, or the next power of two that holds the image when that is smaller
// (also when the size value asks for more than the 16 MB a cartridge can map).
std::uint64_t padded_rom_size(std::uint8_t size_value, std::uint64_t image_size);

// After the cartridge header was written: pads the object to padded_rom_size
// and writes the 16-bit sum of all its bytes and that sum's complement into
// the header. Without a written header it only warns on standard error.
void fix_cartridge_checksum(AsmState& state);

} // namespace vorn
