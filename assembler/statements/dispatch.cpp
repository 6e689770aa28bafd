#include "statements/dispatch.hpp"

#include "base/asm_state.hpp"
#include "encoder/instruction_encoder.hpp"
#include "encoder/width_tracking.hpp"
#include "language/keyword_table.hpp"
#include "statements/binary_include.hpp"
#include "statements/conditional.hpp"
#include "statements/control_directives.hpp"
#include "statements/data_directives.hpp"
#include "statements/macro.hpp"
#include "symbols/expression.hpp"
#include "symbols/module_table.hpp"
#include "symbols/symbol_table.hpp"

namespace {

void define_named(AsmState& state, std::string_view name, std::int32_t value,
                  std::uint8_t size_code) {
    define_symbol(state, name, value, size_code);
}

std::uint8_t assignment_size_code(std::string_view opcode) {
    if (opcode.size() >= 2) {
        std::string_view suffix = opcode.substr(opcode.size() - 2);
        if (suffix == ".B") return 1;
        if (suffix == ".W") return 2;
        if (suffix == ".L") return 3;
        if (suffix == ".D") return 4;
    }
    return 0;
}

ErrorCode assign(AsmState& state, const StatementFields& fields) {
    EvalResult result = evaluate_expression(state, fields.operand);
    std::int32_t value = result.code != 0 ? 0 : result.value;
    state.statement.shown_value = value;
    define_named(state, fields.label, value, assignment_size_code(fields.opcode));
    state.statement.show_value_pending = true;
    return result.code;
}

ErrorCode macro_directive(AsmState& state, const StatementFields& fields) {
    ErrorCode status = 0;
    if (fields.opcode == ".ENDM") {
        if (state.macros.depth > 0) {
            --state.macros.depth;
            state.lines.position =
                state.macros.frames[static_cast<std::size_t>(state.macros.depth)].return_position;
        }
    } else if (fields.opcode == ".MACRO") {
        if (fields.label.empty()) {
            diagnose(state, errors::no_macro_name, status);
        } else {
            define_named(state, fields.label, state.lines.record_position, macro_size_code);
            state.block_mode = block_modes::macro_body;
        }
    }
    return status;
}

ErrorCode macro_call(AsmState& state, const StatementFields& fields) {
    ErrorCode status = 0;
    if (fields.opcode.empty() && fields.operand.empty()) return 0;
    std::string_view name = fields.opcode.substr(fields.opcode.empty() ? 0 : 1);
    SymbolRecord macro;
    if (find_symbol_record(state, name, &macro) >= 0 && macro.size_code == macro_size_code)
        return call_macro(state, fields.operand, macro, name);
    diagnose(state, errors::illegal_operator, status);
    return status;
}

ErrorCode conditional_directive(AsmState& state, const StatementFields& fields) {
    if (fields.opcode == ".IF") {
        if_directive(state, fields.operand);
    } else if (fields.opcode == ".IFDEF") {
        ifdef_directive(state, fields.operand);
    } else if (fields.opcode == ".IFNDEF") {
        ifndef_directive(state, fields.operand);
    }
    return 0;
}

ErrorCode width_directive(AsmState& state, const StatementFields& fields) {
    if (fields.opcode == ".MEM" || fields.opcode == ".MX") set_memory_width(state, fields.operand);
    if (fields.opcode == ".INDEX" || fields.opcode == ".MX") set_index_width(state, fields.operand);
    return 0;
}

ErrorCode control_directive(AsmState& state, const StatementFields& fields) {
    std::string_view opcode = fields.opcode;
    std::string_view operand = fields.operand;
    if (opcode == ".LROM")
        set_hirom(state, "OFF");
    else if (opcode == ".HROM")
        set_hirom(state, "ON");
    else if (opcode == ".HIROM")
        set_hirom(state, operand);
    else if (opcode == ".OPT" || opcode == ".OPTIMIZE")
        set_optimize(state, operand);
    else if (opcode == ".DETECT")
        set_detect(state, operand);
    else if (opcode == ".DASM")
        set_display(state, operand);
    else if (opcode == ".SMC")
        enable_smc(state, operand);
    else if (opcode == ".LIST")
        enable_listing(state, operand);
    else if (opcode == ".SYMBOL")
        enable_symbols(state, operand);
    else if (opcode == ".MOD" || opcode == ".MODULE")
        module_directive(state, operand);
    else if (opcode == ".LOCCHAR" || opcode == ".LOCALSYMBOLCHAR")
        local_char_directive(state, operand);
    return 0;
}

int element_size(std::string_view opcode, std::string_view one, std::string_view two,
                 std::string_view three, std::string_view four) {
    if (opcode == one) return 1;
    if (opcode == two) return 2;
    if (opcode == three) return 3;
    if (opcode == four) return 4;
    return 0;
}

ErrorCode route_directive(AsmState& state, int keyword_class, const StatementFields& fields) {
    std::string_view opcode = fields.opcode;
    switch (keyword_class) {
    case directive_class::assignment:
        return assign(state, fields);
    case directive_class::data: {
        int size = element_size(opcode, ".DB", ".DW", ".DL", ".DD");
        if (size == 0) size = element_size(opcode, ".DCB", ".DCW", ".DCL", ".DCD");
        return size > 0 ? define_data(state, fields.operand, size) : 0;
    }
    case directive_class::storage: {
        int size = element_size(opcode, ".DSB", ".DSW", ".DSL", ".DSD");
        return size > 0 ? reserve_space(state, fields.operand, size) : 0;
    }
    case directive_class::conditional:
        return conditional_directive(state, fields);
    case directive_class::binary_include:
        return include_file(state, fields.operand);
    case directive_class::width:
        return width_directive(state, fields);
    case directive_class::pad:
        return pad_to(state, fields.operand);
    case directive_class::control:
        return control_directive(state, fields);
    case directive_class::comment:
        state.block_mode = block_modes::comment;
        return 0;
    case directive_class::echo:
        echo_text(state, fields.operand);
        return 0;
    case directive_class::script:
        state.block_mode = block_modes::script;
        return 0;
    case directive_class::base:
        return set_base(state, fields.operand);
    case directive_class::macro:
        return macro_directive(state, fields);
    case directive_class::origin:
        set_origin(state, fields.operand);
        return 0;
    case directive_class::end:
        restore_base(state);
        return 0;
    case directive_class::interrupts:
        state.block_mode = block_modes::interrupts;
        return 0;
    case directive_class::cartridge:
        state.block_mode = block_modes::cartridge;
        return 0;
    case directive_class::parenthesis:
        set_brackets(state, fields.operand);
        return 0;
    case directive_class::none:
        return macro_call(state, fields);
    default:
        return 0; // includes were expanded at load time
    }
}

bool is_test_directive(std::string_view opcode) {
    return opcode == ".IF" || opcode == ".IFDEF" || opcode == ".IFNDEF";
}

} // namespace

ErrorCode dispatch_statement(AsmState& state, const StatementFields& fields) {
    const KeywordRow& row = keyword_row(fields.keyword_index);
    int group = row.group;
    if (group == directive_class::conditional) {
        if (fields.opcode == ".ENDIF") endif_directive(state);
        if (fields.opcode == ".ELSE") else_directive(state);
    }
    if (!statement_active(state)) {
        if (group == directive_class::conditional && is_test_directive(fields.opcode))
            skipped_if_directive(state);
        return 0;
    }
    if (!fields.label.empty() && group != directive_class::assignment &&
        group != directive_class::macro)
        define_named(state, fields.label, state.pc, 0);
    if (group < 0) return route_directive(state, group, fields);
    return encode_instruction(state, group, fields.opcode, fields.operand, row.opcode);
}

ErrorCode comment_block_line(AsmState& state, const StatementFields& fields) {
    if (keyword_row(fields.keyword_index).group == directive_class::end)
        state.block_mode = block_modes::normal;
    return 0;
}

ErrorCode macro_body_line(AsmState& state, const StatementFields& fields) {
    if (keyword_row(fields.keyword_index).group == directive_class::macro &&
        fields.opcode == ".ENDM")
        state.block_mode = block_modes::normal;
    return 0;
}
