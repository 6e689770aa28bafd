// Statement plans: what a pass worked out for a stored statement read as
// itself (its label record, its instruction's operand shape, expression entry
// and bytes), taken over by the later passes wherever the state it depends on
// is the same. A statement without a plan that holds is dispatched in full.
#pragma once

#include "base/diagnostics.hpp"
#include "source/line_record.hpp"

namespace vorn {

struct AsmState;
struct StatementPlan;

// A stored statement read as itself (not through a macro call): dispatched,
// keeping in its plan what a later pass can take over.
ErrorCode dispatch_and_plan(AsmState& state, const StatementFields& fields);
// The statement handled by its plan, with the same effects as dispatching it;
// false, with nothing done, when it has none that holds in the present state.
bool replay_statement(AsmState& state, const StatementFields& fields);
// Before passes 2 and 3 read the next record: its plan, where the plan holds
// and handles the statement without its fields (null otherwise, and always
// while a listing is written).
StatementPlan* plan_without_fields(AsmState& state);
// The statement handled by that plan, after skip_statement stepped over its record.
void replay_without_fields(AsmState& state, StatementPlan& plan);

} // namespace vorn
