// Classifies an instruction's operand field into a 65C816 addressing mode,
// with the requested width and the evaluated value.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/diagnostics.hpp"
#include "base/short_text.hpp"
#include "symbols/expression.hpp"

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

// What the mode of an operand depends on besides its value, by its text.
enum class OperandForm : std::uint8_t {
    accumulator, // "A"
    immediate,   // "#..."
    round,       // "(...)"
    round_stack_y,
    round_y,
    round_x,
    square, // "[...]"
    square_y,
    plain, // an address alone, or with an index letter the tables do not know
    plain_x,
    plain_y,
    plain_s,
    invalid, // brackets with no mode of theirs
};

// The mnemonics whose immediates follow a tracked width.
enum class MnemonicClass : std::uint8_t { other, index, accumulator, bit };

// An operand as its text and the opcode field's text decide it: the same for
// the same texts and opening bracket, whatever else the state holds.
struct OperandShape {
    OperandWidth width = OperandWidth::auto_;  // from a '!' and the opcode's suffix
    OperandWidth suffix = OperandWidth::auto_; // the opcode's ".B", ".W" or ".L"
    MnemonicClass mnemonic = MnemonicClass::other;
    OperandForm form = OperandForm::plain;
    bool immediate_value = false; // the expression began with '#'
    std::string_view expression;  // in the operand or in the caller's buffer
};

OperandShape shape_operand(std::string_view opcode, std::string_view operand, char bracket_open,
                           ShortText& buffer);
// A '.B' or '.W' immediate of a tracked mnemonic moves the tracked width
// (when detection is on); comes before the expression is evaluated.
void detect_operand_width(AsmState& state, const OperandShape& shape);
// The parsed operand from the shape and the expression's value.
ParsedOperand finish_operand(AsmState& state, const OperandShape& shape, EvalResult result,
                             bool jump);

// jump: the operand of JMP or JSR, which keeps to 16 bits within the bank
// and goes long from outside bank 0 into bank 0.
ParsedOperand parse_operand(AsmState& state, std::string_view opcode, std::string_view operand,
                            bool jump = false);

} // namespace vorn
