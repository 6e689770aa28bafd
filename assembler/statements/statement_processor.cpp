/*
 * Runs one pass over the stored statements. The shared state is first put back to its starting
 * values, then records are read until the end of the line store. A statement whose plan holds is
 * replayed from it; another has its fields read, its macro parameters replaced where needed, and
 * goes to the handler of the block mode in force. Either way the result lies in state.statement as
 * a length, bytes and pending flags, from which the loop checks the limits, writes the output of
 * pass 3 and moves the pc.
 */
#include "statements/statement_processor.hpp"

#include <algorithm>

#include "base/asm_state.hpp"
#include "base/text_format.hpp"
#include "source/line_record.hpp"
#include "statements/binary_include.hpp"
#include "statements/cartridge_block.hpp"
#include "statements/command_line_equates.hpp"
#include "statements/conditional.hpp"
#include "statements/dispatch.hpp"
#include "statements/interrupt_block.hpp"
#include "statements/lookahead.hpp"
#include "statements/macro.hpp"
#include "statements/statement_plans.hpp"
#include "statements/warnings.hpp"
#include "statements/work_limits.hpp"

namespace vorn {

namespace {

// The passes share one AsmState. Without this reset a pass would begin with the mode, pc and
// conditional levels the last one ended with, and its addresses would differ.
void reset_pass_state(AsmState& state) {
    state.block_mode = block_modes::normal;
    state.diagnostics.error_count = 0;
    state.control.base_depth = 1;
    state.lines.position = 0;
    state.lines.statement_number = 0;
    state.pc = state.control.start_address;
    state.conditional.depth = 0;
    state.conditional.levels.clear();
    state.conditional.opened_at.clear();
    state.modules.current = 0;
    state.control.hirom = false;
    state.checks.area_writes.clear();
    // A plan holds only while the brackets and the local symbol character match those it was made
    // under, so both have to start alike in each pass.
    state.encoder = EncoderState{};
    state.modules.local_symbol_char = '@';
    state.statement.show_value_pending = false;
    state.statement.reserve_pending = false;
    state.output.vectors_defined = false;
    state.output.cartridge_defined = false;
    state.statement.binary_pending = false;
    state.statement.force_list = false;
    // A call whose ".ENDM" is missing must not leak into the next pass.
    state.macros.depth = 0;
    state.macros.calls_made = 0;
    state.macros.expanded = 0;
    state.plans.replace_parameters = [](AsmState& with, StatementFields& fields) {
        substitute_parameters(with, fields);
    };
    std::fill(state.symbols.pass3_read.begin(), state.symbols.pass3_read.end(), 0);
    // A start address of -1 stands for none set; check_hirom_switch assumes the same default.
    if (state.pc == -1) state.pc = 0x8000;
}

// expansion: the plan that holds for a statement read inside a macro call;
// replaced: its parameters were replaced, repeatable: so that a plan may
// stand for that.
ErrorCode run_block_handler(AsmState& state, const StatementFields& fields,
                            ExpansionPlan* expansion, bool replaced, bool repeatable) {
    switch (state.block_mode) {
    case block_modes::normal: {
        if (state.pass == 3 && !fields.label.empty() && statement_active(state))
            check_label_word(state, state.diagnostics.statement, fields);
        // Inside a macro call a plan is replayed or the statement dispatched in full. Outside one
        // replay_statement is tried first; it has done nothing when it returns false, so the
        // dispatch after it cannot apply a statement twice.
        ErrorCode status = 0;
        if (expansion != nullptr)
            replay_expansion(state, *expansion, fields, replaced);
        else if (state.macros.depth > 0)
            status = dispatch_expanded(state, fields, repeatable);
        else if (!replay_statement(state, fields))
            status = dispatch_and_plan(state, fields);
        // The statements that enter a block read no other record.
        if (state.block_mode != block_modes::normal) note_block_entry(state);
        return status;
    }
    case block_modes::macro_body:
        return macro_body_line(state, fields);
    case block_modes::comment:
    case block_modes::script:
        return comment_block_line(state, fields);
    case block_modes::interrupts:
        return interrupt_block_line(state, fields.label, fields.opcode, fields.operand,
                                    fields.keyword_index);
    case block_modes::cartridge:
        return cartridge_block_line(state, fields.label, fields.opcode, fields.operand,
                                    fields.keyword_index);
    default:
        return 0;
    }
}

ShortText object_column(AsmState& state) {
    StatementState& statement = state.statement;
    ShortText column;
    // Up to four bytes are spelled out at three characters each, which just fills the 12
    // characters listing_line gives this column: A9 and 01 show as "A9 01 ". More bytes, or a
    // non-empty included file, show as a length in brackets.
    if (statement.length >= 1 && statement.length <= 4 && !statement.binary_pending) {
        for (std::int32_t i = 0; i < statement.length; ++i) {
            std::uint8_t byte = statement.reserve_pending ? 0 : statement.bytes[i];
            column.append(hex_text(byte, 2));
            column.push_back(' ');
        }
    } else if (statement.length > 0) {
        column.push_back('[');
        column.append(hex_text(statement.length, 6));
        column.append("] ");
    } else if (statement.length == 0 && statement.show_value_pending) {
        column.append("[=");
        column.append(hex_text(statement.shown_value, 6));
        column.append("] ");
        statement.show_value_pending = false;
    }
    return column;
}

// The bytes of an included binary file or of reserved space.
[[gnu::noinline]] void write_other_object_bytes(AsmState& state) {
    StatementState& statement = state.statement;
    if (statement.binary_pending) {
        // Noted before the copy, because the note takes the present size of the object file as the
        // offset of these bytes.
        note_object_bytes(state);
        copy_binary_file(state);
    } else {
        state.object_file->append_zeros(static_cast<std::uint64_t>(statement.length));
    }
}

// Kept small, the usual statement's few bytes are written inline.
inline void write_object_bytes(AsmState& state) {
    StatementState& statement = state.statement;
    if (statement.length <= 0) return;
    if (statement.binary_pending || statement.reserve_pending) [[unlikely]] {
        write_other_object_bytes(state);
        return;
    }
    note_object_bytes(state);
    std::size_t count =
        std::min(static_cast<std::size_t>(statement.length), statement.bytes.size());
    state.object_file->append(statement.bytes.data(), count);
}

} // namespace

std::string listing_line(std::int32_t line_number, std::int32_t pc, std::string_view object_column,
                         std::string_view label, std::string_view opcode, std::string_view operand,
                         std::string_view comment) {
    std::string line(pad_left(int_text(line_number), 6).view());
    line += ' ';
    line += hex_text(pc, 6).view();
    line += ' ';
    line += pad_right(object_column, 12).view();
    line += pad_right(label, 16).view();
    line += ' ';
    line += pad_right(opcode, 6).view();
    line += ' ';
    line += pad_right(operand, 16).view();
    if (!comment.empty()) {
        line += " ; ";
        line += comment;
    }
    if (line.size() > ShortText::max_length) line.resize(ShortText::max_length);
    return line;
}

std::int32_t advance_pc(std::int32_t pc, std::int32_t length, bool linear) {
    // Unsigned sums wrap where signed ones would overflow, and a negative length still counts
    // backwards.
    auto pattern = static_cast<std::uint32_t>(pc);
    auto size = static_cast<std::uint32_t>(length);
    if (linear) return static_cast<std::int32_t>(pattern + size);
    // Each whole 32 KB moves one bank on; the remainder keeps the sign of the length.
    std::int32_t banks = length / 0x8000;
    std::int32_t rest = length % 0x8000;
    size = static_cast<std::uint32_t>(banks) * 0x10000u + static_cast<std::uint32_t>(rest);
    // Setting bit 15 puts a sum that passed $FFFF into the upper half of the next bank: $00FFFE
    // plus 4 gives $010002, hence $018002. A length of $9000 at $8000 splits into one bank and
    // $1000, giving $019000. The bit is set for length 0 too.
    return static_cast<std::int32_t>((pattern + size) | 0x8000u);
}

std::int16_t process_pass(AsmState& state) {
    reset_pass_state(state);
    define_command_line_equates(state);
    // Comes after the reset, which zeroes the error count, so that a stop reported again here
    // belongs to this pass.
    if (start_pass_work(state)) return 0;
    StatementFields fields;
    Lookahead lookahead;
    const bool look_ahead = Lookahead::pays(state);
    while (state.lines.position < state.lines.end) {
        // Counted before the plan is looked up, since a plan is matched against this number.
        // Statements read inside macro calls count too, and the pass limit is compared with the
        // total.
        ++state.lines.statement_number;
        if (look_ahead && state.macros.depth == 0) lookahead.before_record(state);
        // Pass 1 makes the plans; the later passes take them over.
        if (StatementPlan* plan = plan_without_fields(state)) {
            // Without a listing, the fields of a statement its plan handles are
            // read only where needed.
            skip_statement(state);
            if (pass_limit_reached(state)) [[unlikely]] {
                stop_pass(state);
                return 0;
            }
            StatementState& statement = state.statement;
            statement.length = 0;
            replay_without_fields(state, *plan);
            statement.force_list = false;
            // Needs no test for an inactive conditional as the path below does: plan_that_holds
            // gives a plan only for an active statement.
            if (statement.length > 0 && !accept_statement_bytes(state)) return 0;
            if (state.pass == 3) {
                // No listing: the plans hand over no statement while there is one.
                if (statement.length == 0) statement.show_value_pending = false;
                write_object_bytes(state);
            }
            statement.binary_pending = false;
            statement.reserve_pending = false;
            state.pc = advance_pc(state.pc, statement.length,
                                  state.control.hirom || state.control.base_depth > 1);
            continue;
        }
        fetch_statement(state, fields);
        // A stopped pass has not reached the end of the source: no end checks.
        if (pass_limit_reached(state)) [[unlikely]] {
            stop_pass(state);
            return 0;
        }
        // Inside a macro call, a plan stands for the replacing of the
        // parameters too, unless the texts are read.
        ExpansionPlan* expansion = nullptr;
        bool replaced = false;
        bool repeatable = false;
        if (state.macros.depth > 0) {
            // Asked once for each statement read inside a call, because asking counts its place; a
            // second call would shift the places of the statements after it.
            expansion = expansion_plan_that_holds(state);
            // Without a plan the statement is dispatched, which needs the replaced texts. Only
            // that path uses repeatable, so it may stay false when a plan is replayed.
            replaced = expansion == nullptr || replaced_texts_needed(state, *expansion);
            if (replaced) repeatable = substitute_parameters(state, fields);
        }
        // Saved before the handler runs, so the listing shows the line number the statement was
        // read with.
        std::int32_t listing_number = state.diagnostics.line_number;
        StatementState& statement = state.statement;
        statement.length = 0;
        run_block_handler(state, fields, expansion, replaced, repeatable);

        // Asked after the handler, so the statement's own effect on the conditional counts. An
        // inactive statement writes nothing and leaves the pc alone unless force_list lets it
        // through. Its pending flags are dropped, or the next statement would take them as its
        // own.
        if (!statement.force_list && !statement_active(state)) {
            statement.reserve_pending = false;
            statement.binary_pending = false;
            continue;
        }
        statement.force_list = false;
        if (statement.length > 0 && !accept_statement_bytes(state)) return 0;
        if (state.pass == 3) {
            if (statement.reserve_pending)
                std::fill(statement.bytes.begin(), statement.bytes.end(), 0);
            if (state.options.listing_on && state.listing_file) {
                ShortText column = object_column(state);
                state.listing_file->write_line(listing_line(listing_number, state.pc, column,
                                                            fields.label, fields.opcode,
                                                            fields.operand, fields.comment));
            } else if (statement.length == 0) {
                statement.show_value_pending = false; // as if the column had been shown
            }
            write_object_bytes(state);
        }
        statement.binary_pending = false;
        statement.reserve_pending = false;
        // The rule is chosen after the statement ran: one that sets hirom or raises base_depth
        // above 1 is itself stepped by the linear rule.
        state.pc = advance_pc(state.pc, statement.length,
                              state.control.hirom || state.control.base_depth > 1);
    }
    check_end_of_pass(state);
    return 0;
}

} // namespace vorn
