// The 22 instruction-group encoders: fill the statement's bytes and length.
#pragma once

#include <string_view>

#include "base/diagnostics.hpp"
#include "language/keyword_table.hpp"

namespace vorn {

struct AsmState;

// Encodes an instruction of the row's group with the row's base opcode; the
// mnemonic (of the row that names the opcode field) picks among the mode rows
// that are limited to some mnemonics, and the field's suffix sets the width.
ErrorCode encode_instruction(AsmState& state, const KeywordRow& row, std::string_view opcode,
                             std::string_view operand, Mnemonic mnemonic);

inline ErrorCode encode_instruction(AsmState& state, const KeywordRow& row, std::string_view opcode,
                                    std::string_view operand) {
    return encode_instruction(state, row, opcode, operand, row.mnemonic);
}

} // namespace vorn
