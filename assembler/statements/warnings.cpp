/*
 * Decides on and words the warnings of the statement layer, and reports a macro definition left
 * open. The checks at the end of a pass rely on positions kept earlier, when a block or
 * conditional was entered, because the statement at fault lies far behind by then. The warnings
 * are skipped when none are wanted, whereas the open definition is an error and is reported
 * regardless.
 */
#include "statements/warnings.hpp"

#include <string>

#include "base/diagnostic_sink.hpp"
#include "base/text_format.hpp"
#include "language/keyword_table.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

std::string_view open_block_text(std::uint8_t mode) {
    switch (mode) {
    case block_modes::comment:
        return ".COMMENT block still open at the end of the source: no .END closes it";
    case block_modes::script:
        return ".SCRIPT block still open at the end of the source: no .END closes it";
    case block_modes::interrupts:
        return ".INT block still open at the end of the source: no vector table is written";
    case block_modes::cartridge:
        return ".CART block still open at the end of the source: no cartridge header is written";
    default:
        return "block still open at the end of the source";
    }
}

// Points the diagnostics at the statement that entered the block and leaves them there, which
// suits only the end of a pass, when no further record is read.
void report_open_definition(AsmState& state) {
    const CheckState& checks = state.checks;
    DiagnosticState& diagnostics = state.diagnostics;
    diagnostics.line_number = checks.block_line_number;
    diagnostics.subline_number = checks.block_subline;
    diagnostics.statement = checks.block_statement;
    // The definition stands alone: an expansion left open is warned about below.
    std::int16_t depth = state.macros.depth;
    state.macros.depth = 0;
    ErrorCode status = 0;
    diagnose(state, errors::no_endm, status);
    // Put back because check_end_of_pass still reads the depth to warn about an open expansion.
    state.macros.depth = depth;
}

} // namespace

void check_end_of_pass(AsmState& state) {
    if (state.block_mode == block_modes::macro_body) report_open_definition(state);
    if (!warnings_wanted(state)) return;
    if (state.block_mode != block_modes::normal && state.block_mode != block_modes::macro_body)
        warn_at(state, state.checks.block_statement, Warning::open_block,
                open_block_text(state.block_mode));
    const ConditionalState& conditional = state.conditional;
    // Goes from the outermost level inwards, with one warning for each level at the statement that
    // opened it.
    for (std::int32_t level = 0; level < conditional.depth; ++level)
        warn_at(state, conditional.opened_at[static_cast<std::size_t>(level)], Warning::open_block,
                "conditional block still open at the end of the source: no .ENDIF closes it");
    if (state.macros.depth > 0) {
        // Only the outermost call is named: three nested expansions left open give one warning, at
        // the call that started them.
        const MacroFrame& outer = state.macros.frames[0];
        std::string text = "the expansion of macro ";
        text += outer.name.view();
        text += " is still open at the end of the source: its .ENDM was not reached";
        warn_at(state, outer.call_statement, Warning::open_block, text);
    }
}

void warn_label_word(AsmState& state, std::int32_t statement, const StatementFields& fields) {
    if (!warnings_wanted(state)) return;
    InstructionGroup group = keyword_row(fields.keyword_index).group;
    if (group == InstructionGroup::assignment || group == InstructionGroup::macro) return;
    std::string text(fields.label);
    SymbolRecord record;
    // Macros are found among the symbols by their size code, and the record is looked at only when
    // the search succeeded. With a macro DELAY, the label DELAY gets the advice to write .DELAY.
    if (find_symbol_record(state, fields.label, &record) >= 0 &&
        record.size_code == macro_size_code) {
        text += " is taken as a label; a call of the macro is written .";
        text += fields.label;
    } else {
        text += " is no instruction, directive or macro and is taken as a label";
    }
    warn_at(state, statement, Warning::label_taken, text, true);
}

void warn_parameter_in_word(AsmState& state, std::string_view field, std::size_t at,
                            std::size_t length, std::size_t parameter) {
    if (!warnings_wanted(state)) return;
    // Needs an open macro call: at depth 0 the index would lie before the first frame.
    const MacroFrame& frame = state.macros.frames[static_cast<std::size_t>(state.macros.depth - 1)];
    // The definition's position sits above the low 8 bits and the parameter's index in them, so
    // position 3 with parameter 2 gives 770. Keys stay distinct while the index is below 256.
    std::uint64_t key =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(frame.definition_position)) << 8 |
        parameter;
    if (!state.macros.warned_parameters.insert(key).second) return;
    std::string text = "parameter ";
    text += frame.definition->parameter_names[parameter].view();
    text += " of macro ";
    text += frame.name.view();
    text += " is replaced inside the word ";
    // Widens the match to the whole word for the message: a parameter x found at 3 in "BUFx2+1" is
    // shown as "BUFx2".
    std::size_t begin = at;
    while (begin > 0 && word_character(field[begin - 1]))
        --begin;
    std::size_t end = at + length;
    while (end < field.size() && word_character(field[end]))
        ++end;
    // A dot is no word character, so one directly before the word is added here to quote a dotted
    // name whole.
    if (begin > 0 && field[begin - 1] == '.') --begin;
    text += field.substr(begin, end - begin);
    warn(state, Warning::macro_parameter, text);
}

void check_hirom_switch(AsmState& state, std::int32_t pc_before) {
    // The pc starts every pass at the start address, and a later .ORG leaves
    // it: when it is elsewhere now, statements moved it by the LoROM rule.
    std::int32_t start = state.control.start_address == -1 ? 0x8000 : state.control.start_address;
    // A pc equal to the start address counts as unmoved, even if statements moved it away and
    // back.
    if (pc_before == start || !warnings_wanted(state)) return;
    std::string text = ".HIROM ON after statements moved the program counter by the LoROM rule: ";
    // Here state.pc already holds the address after the switch, while pc_before is the one the
    // LoROM rule had reached.
    if (pc_before == state.pc) {
        text += "it stays at $";
        text += hex_text(state.pc, 6).view();
        text += ", $8000 past the HiROM address of the bytes written";
    } else {
        text += "it moves from $";
        text += hex_text(pc_before, 6).view();
        text += " to $";
        text += hex_text(state.pc, 6).view();
    }
    warn(state, Warning::hirom_switch, text);
}

} // namespace vorn
