/*
 * Interprets one line of a cartridge block at a time and stores what it assigns in the output
 * state. The closing keyword leaves the block mode and marks the header as defined. Other lines
 * must be assignments: a title is taken as text, while the remaining labels have their operand
 * evaluated and are looked up in a table that says which byte to set. Successful assignments are
 * echoed as messages.
 */
#include "statements/cartridge_block.hpp"

#include <array>
#include <string>

#include "base/asm_state.hpp"
#include "base/quoted_text.hpp"
#include "base/text_format.hpp"
#include "language/keyword_table.hpp"
#include "symbols/expression.hpp"

namespace vorn {

namespace {

constexpr std::size_t title_length = CartridgeInfo::title_length;

using CartridgeField = std::uint8_t CartridgeInfo::*;

// The pointer to member lets one loop serve all the header bytes; text is the wording used in the
// message.
struct CartridgeName {
    std::string_view name;
    CartridgeField field;
    std::string_view text;
};

// Several spellings may lead to the same byte. Labels are compared exactly, so they must arrive in
// upper case.
constexpr std::array<CartridgeName, 12> cartridge_names{{
    {"MAKEUP", &CartridgeInfo::makeup, "rom makeup"},
    {"ROMMAKE", &CartridgeInfo::makeup, "rom makeup"},
    {"ROMMAKEUP", &CartridgeInfo::makeup, "rom makeup"},
    {"TYPE", &CartridgeInfo::type, "rom type"},
    {"ROMTYPE", &CartridgeInfo::type, "rom type"},
    {"SIZE", &CartridgeInfo::rom_size, "rom size"},
    {"ROMSIZE", &CartridgeInfo::rom_size, "rom size"},
    {"SRAM", &CartridgeInfo::sram_size, "sram size"},
    {"SRAMSIZE", &CartridgeInfo::sram_size, "sram size"},
    {"COUNTRY", &CartridgeInfo::country, "country code"},
    {"LICENSE", &CartridgeInfo::license, "license"},
    {"VERSION", &CartridgeInfo::version, "version"},
}};

bool is_assignment_word(std::string_view opcode) {
    return opcode == "=" || opcode == "EQU" || opcode == ".EQU";
}

// The operand as text: an opening quote and everything from its repeat on
// are dropped; the title field holds 21 characters.
std::string_view title_text(std::string_view operand) {
    return quoted_part(operand).substr(0, title_length);
}

} // namespace

ErrorCode cartridge_block_line(AsmState& state, std::string_view label, std::string_view opcode,
                               std::string_view operand, int keyword_index) {
    const KeywordRow& row = keyword_row(keyword_index);
    // Tested before the assignment check, because the closing line has no assignment word and
    // would otherwise be reported as a bad definition.
    if (row.directive == Directive::end) {
        state.block_mode = block_mode_after(row, state.block_mode);
        state.output.cartridge_defined = true;
        return 0;
    }
    ErrorCode status = 0;
    if (!is_assignment_word(opcode)) {
        diagnose(state, errors::bad_cartridge_definition, status);
        return status;
    }
    // Handled before the evaluation below, since a title is plain text and not an expression.
    if (label == "TITLE" || label == "NAME") {
        state.output.cartridge.title.assign(title_text(operand));
        std::string line = "rom title assigned to ";
        line += state.output.cartridge.title.view();
        emit_message(state, line);
        return 0;
    }
    EvalResult result = evaluate_expression(state, operand);
    status = result.code;
    // On a failed expression the header byte keeps its earlier value.
    if (result.code != 0) {
        diagnose(state, errors::bad_cartridge_definition, status);
        return status;
    }
    // Only the low eight bits are kept: a value of $123 is stored and reported as $23.
    auto value = static_cast<std::uint8_t>(result.value);
    for (const CartridgeName& name : cartridge_names) {
        if (name.name != label) continue;
        state.output.cartridge.*name.field = value;
        std::string line(name.text);
        line += " assigned to $";
        line += hex_text(value, 2).view();
        emit_message(state, line);
        // Each label stands in the table once, so the first match is the only one.
        break;
    }
    return status;
}

} // namespace vorn
