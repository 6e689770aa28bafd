/*
 * Warns about instructions whose bytes may not be what their writer expected: an operand cut to
 * fewer bytes, a jump or call gone long, an immediate whose width disagrees with the last REP or
 * SEP. note_status_bits records the widths those two ask for in the encoder state, and check_width
 * later compares them with the tracked widths, so statements must come through in program order.
 * The checks only report; the recorded widths are the only encoder state written here.
 */
#include "encoder/operand_warnings.hpp"

#include <string>

#include "base/asm_state.hpp"
#include "base/diagnostic_sink.hpp"
#include "base/text_format.hpp"
#include "encoder/operand_parser.hpp"

namespace vorn {

namespace {

// A size suffix (LDA.B) or a '!' after the mode character: the writer chose
// the width.
bool explicit_width(std::string_view opcode, std::string_view operand) {
    // The texts are looked at again because parsed.width cannot tell: finish_operand also fills it
    // in from the tracked width, or for an unsettled value.
    if (opcode.find('.') != std::string_view::npos) return true;
    std::size_t mark = !operand.empty() && (operand[0] == '#' || operand[0] == '(' ||
                                            operand[0] == '[' || operand[0] == '{')
                           ? 1
                           : 0;
    return operand.size() > mark && operand[mark] == '!';
}

// Accepts a value that fits either signed or unsigned: one byte takes -128 to 255, two bytes
// -32768 to 65535.
bool fits(std::int32_t value, int bytes) {
    std::int64_t top = (std::int64_t{1} << (8 * bytes)) - 1;
    std::int64_t bottom = -(std::int64_t{1} << (8 * bytes - 1));
    return value >= bottom && value <= top;
}

// "$12", "$1234", "$123456" or "$12345678"; "-$10" for a negative value.
std::string hex_value(std::int32_t value) {
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    std::string text = value < 0 ? "-$" : "$";
    // Negating as unsigned stays defined for the lowest 32-bit value, whose magnitude $80000000
    // then prints with 8 digits.
    if (value < 0) magnitude = 0u - magnitude;
    int digits = magnitude > 0xFFFFFF ? 8 : magnitude > 0xFFFF ? 6 : magnitude > 0xFF ? 4 : 2;
    text += hex_text(static_cast<std::int32_t>(magnitude), digits).view();
    return text;
}

void warn_cut(AsmState& state, std::int32_t value, int bytes, std::string_view what) {
    std::string text(what);
    text += hex_value(value);
    text += bytes == 1
                ? " does not fit the 1 byte written: assembled as $"
                : " does not fit the " + std::to_string(bytes) + " bytes written: assembled as $";
    text += hex_text(value, bytes * 2).view();
    warn(state, Warning::truncated_operand, text);
}

void check_fit(AsmState& state, const ParsedOperand& parsed) {
    // The length counts the opcode byte, so it must be set before this check; an instruction
    // without operand bytes gives 0 and is skipped. check_value lets a shortened same-bank address
    // pass: $018000 used in bank 1 is tested as $8000.
    int bytes = state.statement.length - 1;
    if (bytes >= 1 && bytes <= 3 && !fits(parsed.check_value, bytes))
        warn_cut(state, parsed.check_value, bytes, "operand ");
}

void check_long_jump(AsmState& state, InstructionGroup group, const ParsedOperand& parsed) {
    std::string text = group == InstructionGroup::call ? "JSR to $" : "JMP to $";
    text += hex_text(parsed.value, 6).view();
    text += group == InstructionGroup::call
                ? " in another bank is assembled as JSL: the routine must end in RTL"
                : " in another bank is assembled as JML";
    warn(state, Warning::long_jump, text);
}

bool index_mnemonic(InstructionGroup group) {
    return group == InstructionGroup::compare_index || group == InstructionGroup::load_index;
}

// With detection on, the check is skipped. Groups other than the two index ones, BIT's included,
// are held against the memory width.
void check_width(AsmState& state, InstructionGroup group) {
    const EncoderState& encoder = state.encoder;
    if (encoder.auto_detect_widths) return;
    bool index = index_mnemonic(group);
    bool real = index ? encoder.index_16 : encoder.memory_16;
    bool asked = index ? encoder.asked_index_16 : encoder.asked_memory_16;
    if (real == asked) return;
    std::string text = "immediate assembled with ";
    text += real ? "16 bits" : "8 bits";
    text += ", but the ";
    text += asked ? "REP" : "SEP";
    text += " before it made the ";
    text += index ? "index registers " : "accumulator ";
    text += asked ? "16-bit" : "8-bit";
    text += " (width tracking is off: .DETECT ON, or .MEM/.INDEX, follows it)";
    // The note on the REP or SEP comes before those of the macro calls.
    warn_at(state, state.diagnostics.statement, Warning::width_mismatch, text);
    if (!warnings_wanted(state)) return;
    std::int32_t at = index ? encoder.asked_index_at : encoder.asked_memory_at;
    if (at > 0) report_statement(state, at, Severity::note, "the width was changed here", false);
    report_call_notes(state);
}

} // namespace

// An immediate can get two warnings: after REP #$20 with memory still tracked as 8-bit, LDA #$1234
// reports the width mismatch and then the cut to one byte. A long jump returns early.
void check_instruction_closely(AsmState& state, InstructionGroup group, std::string_view opcode,
                               std::string_view operand, const ParsedOperand& parsed) {
    if (explicit_width(opcode, operand)) return;
    if ((group == InstructionGroup::jump || group == InstructionGroup::call) &&
        parsed.mode == AddrMode::long_) {
        check_long_jump(state, group, parsed);
        return;
    }
    if (parsed.mode == AddrMode::immediate &&
        (group == InstructionGroup::accumulator || group == InstructionGroup::compare_index ||
         group == InstructionGroup::load_index || group == InstructionGroup::bit_test))
        check_width(state, group);
    check_fit(state, parsed);
}

void check_bank_operand(AsmState& state, std::int32_t value) {
    if (!fits(value, 1)) warn_cut(state, value, 1, "bank operand ");
}

// A bit missing from the value leaves its register's record alone: SEP #$20 records 8-bit memory
// and keeps the index record, while REP #$30 records 16 bits for both.
void note_status_bits(AsmState& state, Mnemonic mnemonic, std::int32_t value) {
    bool wide = mnemonic == Mnemonic::rep;
    if (!wide && mnemonic != Mnemonic::sep) return;
    EncoderState& encoder = state.encoder;
    if (value & 0x20) {
        encoder.asked_memory_16 = wide;
        encoder.asked_memory_at = state.diagnostics.statement;
    }
    if (value & 0x10) {
        encoder.asked_index_16 = wide;
        encoder.asked_index_at = state.diagnostics.statement;
    }
}

} // namespace vorn
