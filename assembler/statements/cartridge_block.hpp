// The lines of a .CART block: the title and the header bytes of the
// cartridge, up to the closing .END, which marks the header for writing after
// pass 3.
#pragma once

#include <string_view>

#include "base/diagnostics.hpp"

namespace vorn {

struct AsmState;

ErrorCode cartridge_block_line(AsmState& state, std::string_view label, std::string_view opcode,
                               std::string_view operand, int keyword_index);

} // namespace vorn
