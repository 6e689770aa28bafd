// Warnings about instructions that assemble, but not as their writer likely
// meant: an operand cut to the bytes written, a jump made long because its
// target lies in another bank, an immediate whose width REP or SEP changed
// while width tracking is off.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/asm_state.hpp"
#include "encoder/operand_parser.hpp"
#include "language/keyword_table.hpp"

namespace vorn {

// The warnings' own look at the instruction, when the quick test below finds
// something to warn about.
void check_instruction_closely(AsmState& state, InstructionGroup group, std::string_view opcode,
                               std::string_view operand, const ParsedOperand& parsed);

// A few compares for the usual instruction that needs no warning: whether
// check_instruction looks closer.
inline bool instruction_suspicious(const AsmState& state, InstructionGroup group,
                                   const ParsedOperand& parsed) {
    if (parsed.status != 0) return false;
    const EncoderState& encoder = state.encoder;
    // The operand bytes hold 0 to top, or a negative value down to -(top + 1) / 2.
    static constexpr std::uint32_t tops[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
    std::uint32_t top = tops[static_cast<std::uint32_t>(state.statement.length - 1) & 3];
    auto value = static_cast<std::uint32_t>(parsed.check_value);
    bool suspicious =
        (value > top && value < ~(top >> 1)) ||
        (parsed.mode == AddrMode::long_ &&
         (group == InstructionGroup::jump || group == InstructionGroup::call)) ||
        (parsed.mode == AddrMode::immediate && (encoder.memory_16 != encoder.asked_memory_16 ||
                                                encoder.index_16 != encoder.asked_index_16));
    return suspicious;
}

// Pass 3, after an instruction of a table group was encoded with no error.
inline void check_instruction(AsmState& state, InstructionGroup group, std::string_view opcode,
                              std::string_view operand, const ParsedOperand& parsed) {
    if (instruction_suspicious(state, group, parsed))
        check_instruction_closely(state, group, opcode, operand, parsed);
}

// Pass 3: a bank operand of MVN or MVP that does not fit its byte.
void check_bank_operand(AsmState& state, std::int32_t value);

// Follows the widths a REP or SEP immediate asks for, whatever the detection.
void note_status_bits(AsmState& state, Mnemonic mnemonic, std::int32_t value);

} // namespace vorn
