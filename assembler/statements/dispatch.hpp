// Routing of a statement by its keyword row, labels and assignments, macro
// definitions and returns, and the comment and macro-body block handlers.
#pragma once

#include "base/diagnostics.hpp"
#include "source/line_record.hpp"

namespace vorn {

struct AsmState;
struct StatementPlan;

ErrorCode dispatch_statement(AsmState& state, const StatementFields& fields);
// A macro call statement from its plan (kind macro_call), as dispatched.
ErrorCode replay_macro_call(AsmState& state, const StatementPlan& plan,
                            const StatementFields& fields);
// For the debugger files: where the label's first byte goes in the object.
void note_label_offset(AsmState& state, std::string_view label);
ErrorCode comment_block_line(AsmState& state, const StatementFields& fields);
ErrorCode macro_body_line(AsmState& state, const StatementFields& fields);

} // namespace vorn
