// Warnings about instructions that assemble, but not as their writer likely
// meant: an operand cut to the bytes written, a jump made long because its
// target lies in another bank, an immediate whose width REP or SEP changed
// while width tracking is off.
#pragma once

#include <cstdint>
#include <string_view>

struct AsmState;
struct ParsedOperand;

// Pass 3, after an instruction of a table group was encoded with no error.
void check_instruction(AsmState& state, int group, std::string_view opcode,
                       std::string_view operand, const ParsedOperand& parsed);

// Follows the widths a REP or SEP immediate asks for, whatever the detection.
void note_status_bits(AsmState& state, std::string_view mnemonic, std::int32_t value);
