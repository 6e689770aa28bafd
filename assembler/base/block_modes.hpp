// The block modes of the loader and the passes: how the lines of an open
// block (a comment, a script, a macro body, .INT or .CART) are read.
#pragma once

#include <cstdint>

namespace vorn {

namespace block_modes {
inline constexpr std::uint8_t normal = 0;
inline constexpr std::uint8_t comment = 1;
inline constexpr std::uint8_t script = 2;
inline constexpr std::uint8_t interrupts = 4;
inline constexpr std::uint8_t cartridge = 8;
inline constexpr std::uint8_t macro_body = 16;
} // namespace block_modes

} // namespace vorn
