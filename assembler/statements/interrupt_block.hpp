// The lines of an .INT block: assignments of the interrupt vectors, up to the
// closing .END, which marks the vector table for writing after pass 3.
#pragma once

#include <string_view>

#include "base/diagnostics.hpp"

namespace vorn {

struct AsmState;

ErrorCode interrupt_block_line(AsmState& state, std::string_view label, std::string_view opcode,
                               std::string_view operand, int keyword_index);

} // namespace vorn
