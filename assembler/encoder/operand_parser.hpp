// Classifies an instruction's operand field into a 65C816 addressing mode,
// with the requested width and the evaluated value.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/diagnostics.hpp"

namespace vorn {

struct AsmState;

enum class AddrMode : std::uint8_t {
    none = 0,
    immediate = 1,
    accumulator = 2,
    direct = 10,
    direct_x = 11,
    absolute_y = 12,
    stack_relative = 13,
    absolute = 14,
    long_ = 15,
    absolute_x = 16,
    long_x = 17,
    direct_y = 18,
    direct_indirect = 20,
    direct_x_indirect = 21,
    direct_indirect_y = 22,
    stack_relative_indirect_y = 23,
    absolute_x_indirect = 24,
    absolute_indirect = 25,
    long_indirect = 30,
    long_indirect_y = 32,
};

enum class OperandWidth : std::uint8_t { auto_ = 0, byte = 1, word = 2, long_ = 3 };

struct ParsedOperand {
    AddrMode mode = AddrMode::none;
    OperandWidth width = OperandWidth::auto_;
    std::int32_t value = 0; // as evaluated, never truncated
    // The value the mode was chosen from: its low 16 bits after a same-bank
    // shortening, else the value itself. The encoders' range checks see it.
    std::int32_t check_value = 0;
    ErrorCode status = 0;
};

// jump: the operand of JMP or JSR, which keeps to 16 bits within the bank
// and goes long from outside bank 0 into bank 0.
ParsedOperand parse_operand(AsmState& state, std::string_view opcode, std::string_view operand,
                            bool jump = false);

} // namespace vorn
