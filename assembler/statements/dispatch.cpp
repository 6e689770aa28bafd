/*
 * Carries out one parsed statement according to the group of its keyword row. dispatch_statement
 * sends an active, unlabelled instruction straight to the encoder; the rest pass through
 * dispatch_other_statement, which settles conditional state, then defines the label, then encodes
 * or calls route_directive. The row at keyword_index picks the group, while the row at opcode_row
 * gives the directive, element size and mnemonic. While plans are recorded, some handlers also
 * fill in state.plans.making for a later replay. The two block handlers at the end just move
 * state.block_mode on.
 */
#include "statements/dispatch.hpp"

#include <algorithm>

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

namespace vorn {

namespace {

// The plan keeps the symbol number one higher, so symbol 0 is stored as 1 and cannot be taken for
// a label field of 0.
void define_named(AsmState& state, std::string_view name, std::int32_t value,
                  std::uint8_t size_code) {
    std::uint32_t number = define_symbol(state, name, value, size_code);
    if (state.plans.recording) state.plans.making->label = number + 1;
}

// Goes by the last two characters, in capitals: EQU.W gives 2, while = is too short and .EQU ends
// in QU, so both give 0.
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

// A failing expression still defines the name, with value 0, and its code is returned.
ErrorCode assign(AsmState& state, const StatementFields& fields) {
    const std::uint32_t uses_before = state.eval_cache.entry_uses;
    EvalResult result = evaluate_expression(state, fields.operand);
    std::int32_t value = result.code != 0 ? 0 : result.value;
    if (state.plans.recording && !fields.label.empty()) {
        StatementPlan& plan = *state.plans.making;
        if (take_reading(state, uses_before, plan.entry, plan.term, plan.term_prefixes))
            plan.kind = static_cast<std::uint8_t>(PlanKind::assignment);
    }
    state.statement.shown_value = value;
    // Defined after the evaluation, so an operand that mentions the same name is worked out before
    // this definition takes effect.
    define_named(state, fields.label, value, assignment_size_code(fields.opcode));
    state.statement.show_value_pending = true;
    return result.code;
}

ErrorCode macro_directive(AsmState& state, const StatementFields& fields) {
    ErrorCode status = 0;
    const KeywordRow& row = keyword_row(fields.opcode_row);
    if (row.directive == Directive::endm) {
        if (state.macros.depth > 0) {
            // Lowered first, so that depth indexes the frame being left: at depth 2 it becomes 1
            // and frames[1] gives the return position. At depth 0 the directive changes nothing.
            --state.macros.depth;
            state.lines.position =
                state.macros.frames[static_cast<std::size_t>(state.macros.depth)].return_position;
        }
    } else if (row.directive == Directive::macro) {
        if (fields.label.empty()) {
            diagnose(state, errors::no_macro_name, status);
        } else {
            // The macro's value is the position of its own record, and macro_size_code is the mark
            // by which macro_call later tells it from an ordinary symbol. Without a name the block
            // mode stays as it was.
            define_named(state, fields.label, state.lines.record_position, macro_size_code);
            state.block_mode = block_mode_after(row, state.block_mode);
        }
    }
    return status;
}

// Takes the statements whose row has no group: a bare label, a macro call or an unknown word. When
// it is reached through route_directive, the label has already been defined.
ErrorCode macro_call(AsmState& state, const StatementFields& fields) {
    ErrorCode status = 0;
    if (fields.opcode.empty() && fields.operand.empty()) {
        if (state.plans.recording)
            state.plans.making->kind = static_cast<std::uint8_t>(PlanKind::label_only);
        return 0;
    }
    // Drops the first character, so .FOO looks up FOO. An empty opcode starts at 0 because
    // substr(1) on an empty view throws.
    std::string_view name = fields.opcode.substr(fields.opcode.empty() ? 0 : 1);
    SymbolRecord macro;
    std::int32_t number = find_symbol_record(state, name, &macro);
    // A name that exists as something other than a macro ends in the same error as an unknown one.
    if (number >= 0 && macro.size_code == macro_size_code)
        return call_macro(state, fields.operand, macro, name, number);
    diagnose(state, errors::illegal_operator, status);
    return status;
}

// .ELSE and .ENDIF have done their work in dispatch_other_statement, before the activity test, and
// fall to the default.
ErrorCode conditional_directive(AsmState& state, const StatementFields& fields) {
    switch (keyword_row(fields.opcode_row).directive) {
    case Directive::if_value:
        if_directive(state, fields.operand);
        break;
    case Directive::if_defined:
        ifdef_directive(state, fields.operand);
        break;
    case Directive::if_undefined:
        ifndef_directive(state, fields.operand);
        break;
    default:
        break;
    }
    return 0;
}

ErrorCode width_directive(AsmState& state, const StatementFields& fields) {
    Width width = width_named(fields.operand);
    Directive directive = keyword_row(fields.opcode_row).directive;
    if (directive == Directive::memory_width || directive == Directive::both_widths)
        set_memory_width(state, width);
    if (directive == Directive::index_width || directive == Directive::both_widths)
        set_index_width(state, width);
    return 0;
}

ErrorCode control_directive(AsmState& state, const StatementFields& fields) {
    std::string_view operand = fields.operand;
    switch (keyword_row(fields.opcode_row).directive) {
    case Directive::lorom:
        set_hirom(state, "OFF");
        break;
    case Directive::hirom_on:
        set_hirom(state, "ON");
        break;
    case Directive::hirom:
        set_hirom(state, operand);
        break;
    case Directive::optimize:
        set_optimize(state, operand);
        break;
    case Directive::detect:
        set_detect(state, operand);
        break;
    case Directive::display:
        set_display(state, operand);
        break;
    case Directive::smc:
        enable_smc(state, operand);
        break;
    case Directive::listing:
        enable_listing(state, operand);
        break;
    case Directive::symbols:
        enable_symbols(state, operand);
        break;
    case Directive::module:
        module_directive(state, operand);
        break;
    case Directive::local_char:
        local_char_directive(state, operand);
        break;
    default:
        break; // .DEBUG is accepted and does nothing
    }
    return 0;
}

// Routed by the class of the stored row; the directive within a class and the
// element size come from the row of the opcode field.
ErrorCode route_directive(AsmState& state, const KeywordRow& row, const StatementFields& fields) {
    switch (row.group) {
    case InstructionGroup::assignment:
        return assign(state, fields);
    case InstructionGroup::data: {
        int size = keyword_row(fields.opcode_row).element_size;
        return size > 0 ? define_data(state, fields.operand, size) : 0;
    }
    case InstructionGroup::storage: {
        int size = keyword_row(fields.opcode_row).element_size;
        return size > 0 ? reserve_space(state, fields.operand, size) : 0;
    }
    case InstructionGroup::conditional:
        return conditional_directive(state, fields);
    case InstructionGroup::binary_include:
        return include_file(state, fields.operand);
    case InstructionGroup::width:
        return width_directive(state, fields);
    case InstructionGroup::pad:
        return pad_to(state, fields.operand);
    case InstructionGroup::control:
        return control_directive(state, fields);
    case InstructionGroup::echo:
        echo_text(state, fields.operand);
        return 0;
    case InstructionGroup::base:
        return set_base(state, fields.operand);
    case InstructionGroup::macro:
        return macro_directive(state, fields);
    case InstructionGroup::origin:
        set_origin(state, fields.operand);
        return 0;
    // This .END closes a relocated block; the one that ends an interrupt block is taken by
    // interrupt_block_line.
    case InstructionGroup::end:
        restore_base(state);
        return 0;
    case InstructionGroup::comment:
    case InstructionGroup::script:
    case InstructionGroup::interrupts:
    case InstructionGroup::cartridge:
        state.block_mode = block_mode_after(row, state.block_mode);
        return 0;
    case InstructionGroup::parenthesis:
        set_brackets(state, fields.operand);
        return 0;
    case InstructionGroup::none:
        return macro_call(state, fields);
    default:
        return 0; // includes were expanded at load time
    }
}

// Kept apart from .ELSE and .ENDIF because a skipped test must still reach skipped_if_directive.
bool is_test_directive(Directive directive) {
    return directive == Directive::if_value || directive == Directive::if_defined ||
           directive == Directive::if_undefined;
}

} // namespace

// Takes the object file's present size as the offset, so it has to run before the statement's own
// bytes are written, and object_file must not be null. A global name is keyed under module 0, a
// local one under the current module.
void note_label_offset(AsmState& state, std::string_view label) {
    std::string_view name = label.substr(0, std::min(label.size(), max_name_length));
    std::uint32_t module = is_local_name(state, name) ? state.modules.current : 0;
    state.output.label_offsets[debug_label_key(name, module)] = state.object_file->size();
}

namespace {

// Any statement but an active instruction without a label.
[[gnu::noinline]] ErrorCode dispatch_other_statement(AsmState& state, const KeywordRow& row,
                                                     const StatementFields& fields) {
    InstructionGroup group = row.group;
    if (group == InstructionGroup::conditional) {
        Directive directive = keyword_row(fields.opcode_row).directive;
        // .ENDIF and .ELSE come before the activity test because they can change its outcome:
        // tested first, an .ELSE after a false condition would be skipped and its branch not
        // reached.
        if (directive == Directive::endif) endif_directive(state);
        if (directive == Directive::else_) else_directive(state);
        if (!statement_active(state)) {
            if (is_test_directive(directive)) skipped_if_directive(state);
            return 0;
        }
    } else if (!statement_active(state)) {
        return 0;
    }
    // Assignments and macro definitions give their label a value of their own, so it is not set to
    // the program counter here.
    if (!fields.label.empty() && group != InstructionGroup::assignment &&
        group != InstructionGroup::macro) {
        // Done before the statement is encoded, so the label gets the address at which the
        // statement starts.
        define_named(state, fields.label, state.pc, 0);
        if (state.pass == 3 && state.options.debug_symbols && state.object_file)
            note_label_offset(state, fields.label);
    }
    if (!is_instruction(group)) return route_directive(state, row, fields);
    return encode_instruction(state, row, fields.opcode, fields.operand,
                              keyword_row(fields.opcode_row).mnemonic);
}

} // namespace

ErrorCode replay_macro_call(AsmState& state, const StatementPlan& plan,
                            const StatementFields& fields) {
    // The record the plan names is the one the name finds: names keep their
    // records, and the plan holds only in the module it was made in.
    SymbolRecord macro;
    // Where the planned record cannot be read or is not a macro, the call takes the ordinary way
    // by name, with its usual error.
    if (!read_symbol_record(state, plan.entry, macro) || macro.size_code != macro_size_code)
        return macro_call(state, fields);
    return replay_call(state, plan, macro, fields.opcode.substr(fields.opcode.empty() ? 0 : 1));
}

// A labelled instruction is left to the slower way because its label must be defined before
// encoding, and a skipped one because it must do nothing.
ErrorCode dispatch_statement(AsmState& state, const StatementFields& fields) {
    const KeywordRow& row = keyword_row(fields.keyword_index);
    // The usual statement goes to the encoder at once.
    if (is_instruction(row.group) && fields.label.empty() && statement_active(state)) [[likely]]
        return encode_instruction(state, row, fields.opcode, fields.operand,
                                  keyword_row(fields.opcode_row).mnemonic);
    return dispatch_other_statement(state, row, fields);
}

ErrorCode comment_block_line(AsmState& state, const StatementFields& fields) {
    state.block_mode = block_mode_after(keyword_row(fields.keyword_index), state.block_mode);
    return 0;
}

// Goes by the opcode field's row, not the keyword_index row used in comment blocks. The body is
// not carried out here; its position was kept as the macro's value when the definition opened.
ErrorCode macro_body_line(AsmState& state, const StatementFields& fields) {
    state.block_mode = block_mode_after(keyword_row(fields.opcode_row), state.block_mode);
    return 0;
}

} // namespace vorn
