#include "statements/statement_plans.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/asm_state.hpp"
#include "encoder/instruction_encoder.hpp"
#include "language/keyword_table.hpp"
#include "statements/conditional.hpp"
#include "statements/data_directives.hpp"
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

// What a plan holds for: the record's keyword, the statement number, and
// the state its texts were read in.
void note_plan_state(const AsmState& state, const StatementFields& fields, StatementPlan& plan) {
    plan.keyword = fields.keyword_index;
    plan.statement = state.lines.statement_number;
    plan.module = static_cast<std::uint16_t>(state.modules.current);
    plan.local_symbol_char = state.modules.local_symbol_char;
    plan.brackets = brackets_of(state);
}

} // namespace

ErrorCode dispatch_and_plan(AsmState& state, const StatementFields& fields) {
    PlanState& plans = state.plans;
    if (!plans.enabled) return dispatch_statement(state, fields);
    // The plan is made in place: its fields are written as the statement is
    // handled and read back only by a later pass.
    const std::int32_t number = state.diagnostics.statement;
    const auto index = static_cast<std::size_t>(number);
    StatementPlan* made = &plans.spare;
    if (number > 0 &&
        (index < plans.count || grow_plans(plans, index, state.options.statements_stored)))
        made = &plans.plans()[index];
    *made = StatementPlan{};
    plans.making = made;
    plans.recording = true;
    ErrorCode status = dispatch_statement(state, fields);
    plans.recording = false;
    // A macro call moves on to the records of its definition; any other
    // statement that did has no plan.
    if (made->kind == 0 || state.block_mode != block_modes::normal ||
        state.modules.current > 0xFFFF ||
        (state.diagnostics.statement != number &&
         static_cast<PlanKind>(made->kind) != PlanKind::macro_call)) {
        made->kind = 0;
        return status;
    }
    note_plan_state(state, fields, *made);
    return status;
}

ExpansionPlan* expansion_plan_that_holds(AsmState& state) {
    MacroState& macros = state.macros;
    const std::uint32_t place = macros.expanded++;
    const MacroFrame& frame = macros.frames[static_cast<std::size_t>(macros.depth - 1)];
    PlanState& plans = state.plans;
    if (state.pass == 1 || !frame.same_arguments || place >= plans.expansion_at.size() ||
        plans.expansion_at[place] == 0 || state.block_mode != block_modes::normal)
        return nullptr;
    ExpansionPlan& expansion = plans.expansions[plans.expansion_at[place] - 1];
    const StatementPlan& plan = expansion.plan;
    const auto kind = static_cast<PlanKind>(plan.kind);
    // A 16-bit branch reads its operand in every pass: not without the
    // parameters replaced.
    if (kind == PlanKind::none || (kind == PlanKind::other_instruction && state.pass != 3) ||
        expansion.call != frame.call_index || expansion.record != state.diagnostics.statement ||
        plan.statement != state.lines.statement_number || plan.module != state.modules.current ||
        plan.local_symbol_char != state.modules.local_symbol_char ||
        plan.brackets != brackets_of(state) || !statement_active(state))
        return nullptr;
    return &expansion;
}

ErrorCode dispatch_expanded(AsmState& state, const StatementFields& fields, bool repeatable) {
    PlanState& plans = state.plans;
    if (!plans.enabled) return dispatch_statement(state, fields);
    const MacroState& macros = state.macros;
    const std::uint32_t place = macros.expanded - 1;
    const std::uint32_t call = macros.frames[static_cast<std::size_t>(macros.depth - 1)].call_index;
    // The plan is made in place: in the one this place had, or in a new one
    // that is dropped again where the statement has none.
    ExpansionPlan* expansion = nullptr;
    bool fresh = false;
    if (place < expansions_kept(state)) {
        // Room for all at once: the pages are written only as the plans are,
        // and none is copied as the lists grow.
        if (plans.expansions.capacity() == 0) {
            plans.expansions.reserve(expansions_kept(state));
            plans.expansion_at.reserve(expansions_kept(state));
        }
        if (place >= plans.expansion_at.size()) plans.expansion_at.resize(place + 1);
        if (plans.expansion_at[place] == 0) {
            fresh = true;
            plans.expansions.emplace_back();
            expansion = &plans.expansions.back();
        } else {
            expansion = &plans.expansions[plans.expansion_at[place] - 1];
        }
    }
    StatementPlan* made = expansion ? &expansion->plan : &plans.spare;
    *made = StatementPlan{};
    plans.making = made;
    plans.recording = repeatable;
    ErrorCode status = dispatch_statement(state, fields);
    plans.recording = false;
    if (expansion == nullptr) return status;
    if (made->kind == 0 || state.block_mode != block_modes::normal ||
        state.modules.current > 0xFFFF) {
        if (fresh)
            plans.expansions.pop_back();
        else
            made->kind = 0;
        return status;
    }
    if (fresh) plans.expansion_at[place] = static_cast<std::uint32_t>(plans.expansions.size());
    note_plan_state(state, fields, *made);
    expansion->record = state.diagnostics.statement;
    expansion->call = call;
    return status;
}

namespace {

// An assignment from its plan: the label's record takes the value.
void replay_assignment(AsmState& state, StatementPlan& plan) {
    std::int32_t value = planned_term_value(state, plan.entry, plan.term, plan.term_prefixes);
    state.statement.shown_value = value;
    redefine_symbol(state, plan.label - 1, value);
    state.statement.show_value_pending = true;
}

// What follows the label: the plan's kind of statement.
void replay_kind(AsmState& state, StatementPlan& plan, const KeywordRow& row, Mnemonic mnemonic,
                 const StatementFields* fields) {
    switch (static_cast<PlanKind>(plan.kind)) {
    case PlanKind::table_instruction:
        encode_planned(state, row, mnemonic, plan, fields);
        break;
    case PlanKind::implied:
    case PlanKind::branch:
    case PlanKind::other_instruction:
        encode_instruction(state, row, fields ? fields->opcode : std::string_view(),
                           fields ? fields->operand : std::string_view(), mnemonic);
        break;
    case PlanKind::data:
        replay_data(state, plan);
        break;
    case PlanKind::storage:
        replay_storage(state, plan);
        break;
    case PlanKind::macro_call:
        // Handed over only with its fields (see plan_without_fields).
        if (fields) replay_macro_call(state, plan, *fields);
        break;
    default:
        break;
    }
}

} // namespace

void replay_other_plan(AsmState& state, StatementPlan& plan) {
    ++state.plans.replayed;
    if (plan.label != 0) {
        StatementFields fields;
        if (state.pass == 3) {
            skipped_statement_fields(state, fields);
            check_label_word(state, state.diagnostics.statement, fields);
        }
        if (static_cast<PlanKind>(plan.kind) == PlanKind::assignment) {
            replay_assignment(state, plan);
            return;
        }
        redefine_symbol(state, plan.label - 1, state.pc);
        if (state.pass == 3 && state.options.debug_symbols && state.object_file)
            note_label_offset(state, fields.label);
    }
    const KeywordRow& row = keyword_row(plan.keyword);
    replay_kind(state, plan, row, row.mnemonic, nullptr);
}

namespace {

// texts: the fields with the parameters replaced, or null for the encoding
// to read them where it needs them.
void replay_plan(AsmState& state, StatementPlan& plan, const StatementFields& fields,
                 const StatementFields* texts) {
    ++state.plans.replayed;
    if (static_cast<PlanKind>(plan.kind) == PlanKind::assignment) {
        replay_assignment(state, plan);
        return;
    }
    if (plan.label != 0) {
        redefine_symbol(state, plan.label - 1, state.pc);
        if (state.pass == 3 && state.options.debug_symbols && state.object_file)
            note_label_offset(state, fields.label);
    }
    replay_kind(state, plan, keyword_row(fields.keyword_index),
                keyword_row(fields.opcode_row).mnemonic, texts);
}

} // namespace

bool replay_statement(AsmState& state, const StatementFields& fields) {
    StatementPlan* plan = plan_that_holds(state, state.diagnostics.statement);
    if (plan == nullptr) return false;
    replay_plan(state, *plan, fields, &fields);
    return true;
}

void replay_expansion(AsmState& state, ExpansionPlan& expansion, const StatementFields& fields,
                      bool replaced) {
    replay_plan(state, expansion.plan, fields, replaced ? &fields : nullptr);
}

} // namespace vorn
