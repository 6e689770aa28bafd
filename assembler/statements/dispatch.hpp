// Routing of a statement by its keyword row, labels and assignments, macro
// definitions and returns, and the comment and macro-body block handlers.
#pragma once

#include "base/diagnostics.hpp"
#include "source/line_record.hpp"

namespace vorn {

struct AsmState;
struct StatementPlan;

ErrorCode dispatch_statement(AsmState& state, const StatementFields& fields);
// A stored statement read as itself (not through a macro call): dispatched,
// keeping in its plan what a later pass can take over.
ErrorCode dispatch_and_plan(AsmState& state, const StatementFields& fields);
// The statement handled by its plan, with the same effects as dispatching it;
// false, with nothing done, when it has none that holds in the present state.
bool replay_statement(AsmState& state, const StatementFields& fields);
// Before passes 1 and 2 read the next record: its plan, where the plan holds
// and handles the statement without its fields (null otherwise).
StatementPlan* plan_without_fields(AsmState& state);
// The statement handled by that plan, after skip_statement stepped over its record.
void replay_without_fields(AsmState& state, StatementPlan& plan);
ErrorCode comment_block_line(AsmState& state, const StatementFields& fields);
ErrorCode macro_body_line(AsmState& state, const StatementFields& fields);

} // namespace vorn
