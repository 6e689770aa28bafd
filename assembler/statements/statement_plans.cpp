#include "statements/statement_plans.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/asm_state.hpp"
#include "encoder/instruction_encoder.hpp"
#include "language/keyword_table.hpp"
#include "statements/conditional.hpp"
#include "statements/dispatch.hpp"
#include "statements/warnings.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

// Room for the plan at index, for every statement stored at once; the new
// plans are zero bytes, none. False when there is no memory for it: the
// statement then has no plan.
bool grow_plans(PlanState& plans, std::size_t index, std::int32_t stored) {
    std::size_t count = std::max(index + 1, static_cast<std::size_t>(std::max(stored, 0)) + 1);
    std::size_t bytes = count * sizeof(StatementPlan);
    if (plans.count == 0) {
        // Every statement of a large program gets a plan written.
        bool huge = huge_pages_pay(bytes);
        if (!plans.memory.allocate(bytes, huge ? ZeroedMemory::huge_page_bytes : 0)) return false;
        if (huge) plans.memory.prefer_huge_pages();
    } else if (!plans.memory.grow(bytes)) {
        return false;
    }
    plans.count = count;
    return true;
}

} // namespace

ErrorCode dispatch_and_plan(AsmState& state, const StatementFields& fields) {
    PlanState& plans = state.plans;
    if (!plans.enabled) return dispatch_statement(state, fields);
    plans.making = StatementPlan{};
    plans.recording = true;
    ErrorCode status = dispatch_statement(state, fields);
    plans.recording = false;
    std::int32_t number = state.diagnostics.statement;
    if (number <= 0) return status;
    auto index = static_cast<std::size_t>(number);
    StatementPlan& made = plans.making;
    if (made.kind == 0 || state.block_mode != block_modes::normal ||
        state.modules.current > 0xFFFF) {
        if (index < plans.count) plans.plans()[index].kind = 0;
        return status;
    }
    if (index >= plans.count && !grow_plans(plans, index, state.options.statements_stored))
        return status;
    made.keyword = fields.keyword_index;
    made.statement = state.lines.statement_number;
    made.module = static_cast<std::uint16_t>(state.modules.current);
    made.local_symbol_char = state.modules.local_symbol_char;
    made.brackets = brackets_of(state);
    plans.plans()[index] = made;
    return status;
}


void replay_other_plan(AsmState& state, StatementPlan& plan) {
    ++state.plans.replayed;
    if (plan.label != 0) {
        if (state.pass == 3) {
            StatementFields fields;
            skipped_statement_fields(state, fields);
            check_label_word(state, state.diagnostics.statement, fields);
            redefine_symbol(state, plan.label - 1, state.pc);
            if (state.options.debug_symbols && state.object_file)
                note_label_offset(state, fields.label);
        } else {
            redefine_symbol(state, plan.label - 1, state.pc);
        }
    }
    const KeywordRow& row = keyword_row(plan.keyword);
    switch (static_cast<PlanKind>(plan.kind)) {
    case PlanKind::table_instruction:
        encode_planned(state, row, row.mnemonic, plan, nullptr);
        break;
    case PlanKind::implied:
    case PlanKind::branch:
        encode_instruction(state, row, {}, {}, row.mnemonic);
        break;
    default:
        break;
    }
}

bool replay_statement(AsmState& state, const StatementFields& fields) {
    StatementPlan* found = plan_that_holds(state, state.diagnostics.statement);
    if (found == nullptr) return false;
    StatementPlan& plan = *found;
    ++state.plans.replayed;
    auto kind = static_cast<PlanKind>(plan.kind);
    if (plan.label != 0) {
        redefine_symbol(state, plan.label - 1, state.pc);
        if (state.pass == 3 && state.options.debug_symbols && state.object_file)
            note_label_offset(state, fields.label);
    }
    const KeywordRow& row = keyword_row(fields.keyword_index);
    Mnemonic mnemonic = keyword_row(fields.opcode_row).mnemonic;
    if (kind == PlanKind::table_instruction)
        encode_planned(state, row, mnemonic, plan, &fields);
    else if (kind != PlanKind::label_only)
        encode_instruction(state, row, fields.opcode, fields.operand, mnemonic);
    return true;
}

} // namespace vorn
