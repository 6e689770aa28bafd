// The tracked accumulator and index widths.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

struct AsmState;

// A width to set; keep leaves the tracked width as it is.
enum class Width : std::uint8_t { keep, bits_8, bits_16 };

// The width an operand of .MEM, .INDEX or .MX names: only the exact texts "8"
// and "16" name one; any other text keeps the width.
Width width_named(std::string_view text);

// Sets the tracked width (keep changes nothing) and reports the state.
void set_memory_width(AsmState& state, Width width);
void set_index_width(AsmState& state, Width width);

} // namespace vorn
