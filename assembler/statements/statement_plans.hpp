// Statement plans: what a pass worked out for a stored statement read as
// itself or expanded by a macro call (its label record, its instruction's
// operand shape, expression entry and bytes; the items of a data list, the
// count of a reserved area, the value of an assignment), taken over by the
// later passes wherever the state it depends on is the same. A statement
// without a plan that holds is dispatched in full.
#pragma once

#include <algorithm>
#include <cstddef>

#include "base/asm_state.hpp"
#include "base/diagnostics.hpp"
#include "encoder/instruction_encoder.hpp"
#include "language/keyword_table.hpp"
#include "source/line_record.hpp"
#include "statements/conditional.hpp"

namespace vorn {

// A stored statement read as itself (not through a macro call): dispatched,
// keeping in its plan what a later pass can take over.
ErrorCode dispatch_and_plan(AsmState& state, const StatementFields& fields);
// The statement handled by its plan, with the same effects as dispatching it;
// false, with nothing done, when it has none that holds in the present state.
bool replay_statement(AsmState& state, const StatementFields& fields);
// How many expanded statements, and calls, a pass keeps plans of: a call
// that recurses until the work limit stops it would otherwise hold memory
// for every statement it expanded.
inline std::size_t expansions_kept(const AsmState& state) {
    return 2 * static_cast<std::size_t>(std::max(state.options.statements_stored, 0)) + 16384;
}
// A statement a macro call expanded, in the later passes: its plan where one
// holds for its place among the pass's expanded statements. Counts the place
// either way, so call it once for every statement read inside a call.
ExpansionPlan* expansion_plan_that_holds(AsmState& state);
// Whether the statement a plan stands for needs its parameters replaced all
// the same: in pass 3 for the listing and for a branch, which reads its texts.
inline bool replaced_texts_needed(const AsmState& state, const ExpansionPlan& expansion) {
    if (state.pass != 3) return false;
    const auto kind = static_cast<PlanKind>(expansion.plan.kind);
    return (state.options.listing_on && state.listing_file) || kind == PlanKind::branch ||
           kind == PlanKind::other_instruction;
}
// The statement that plan stands for, as replay_statement handles one;
// replaced: whether the parameters of the fields were replaced (else the
// texts a closer look in pass 3 reads are replaced then).
void replay_expansion(AsmState& state, ExpansionPlan& expansion, const StatementFields& fields,
                      bool replaced);
// An expanded statement with its parameters replaced, dispatched; its plan
// kept (at the place the last expansion_plan_that_holds counted) where
// repeatable: the replacing reported nothing and left the opcode as it was.
ErrorCode dispatch_expanded(AsmState& state, const StatementFields& fields, bool repeatable);
// The grouping brackets in effect, as a plan keeps them.
inline std::uint16_t brackets_of(const AsmState& state) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(state.encoder.bracket_open) |
                                      static_cast<unsigned char>(state.encoder.bracket_close) << 8);
}

// The plan of the stored statement of that number where it holds now.
[[gnu::always_inline]] inline StatementPlan* plan_that_holds(AsmState& state,
                                                            std::int32_t statement) {
    // A pass reads each record once outside macro calls: plans come from the
    // passes before.
    PlanState& plans = state.plans;
    const auto index = static_cast<std::size_t>(statement);
    if (state.pass == 1 || statement <= 0 || index >= plans.count) return nullptr;
    StatementPlan& plan = plans.plans()[index];
    // What the plan's label record and expression entry were found by.
    if (static_cast<PlanKind>(plan.kind) == PlanKind::none ||
        plan.statement != state.lines.statement_number || plan.module != state.modules.current ||
        plan.local_symbol_char != state.modules.local_symbol_char ||
        plan.brackets != brackets_of(state) || !statement_active(state))
        return nullptr;
    return &plan;
}

// Before passes 2 and 3 read the next record: its plan, where the plan holds
// and handles the statement without its fields (null otherwise, and always
// while a listing is written). Inline: the later passes ask it of every
// statement.
[[gnu::always_inline]] inline StatementPlan* plan_without_fields(AsmState& state) {
    // The listing shows the fields; an 8-bit branch reads its target in pass 3.
    const bool listing = state.options.listing_on && state.listing_file;
    if (state.pass == 1 || listing || state.macros.depth != 0 ||
        state.block_mode != block_modes::normal)
        return nullptr;
    StatementPlan* plan = plan_that_holds(state, next_stored_statement(state));
    if (plan == nullptr) return nullptr;
    const auto kind = static_cast<PlanKind>(plan->kind);
    if (kind == PlanKind::other_instruction || kind == PlanKind::macro_call ||
        (kind == PlanKind::branch && state.pass == 3))
        return nullptr;
    return plan;
}
// The statement handled by that plan, after skip_statement stepped over its
// record; a label or a kind other than a table group's instruction out of line.
void replay_other_plan(AsmState& state, StatementPlan& plan);
[[gnu::always_inline]] inline void replay_without_fields(AsmState& state, StatementPlan& plan) {
    if (plan.label != 0 || static_cast<PlanKind>(plan.kind) != PlanKind::table_instruction) {
        replay_other_plan(state, plan);
        return;
    }
    ++state.plans.replayed;
    const KeywordRow& row = keyword_row(plan.keyword);
    encode_planned(state, row, row.mnemonic, plan, nullptr);
}

} // namespace vorn
