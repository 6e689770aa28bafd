// Routing of a statement by its keyword row, labels and assignments, macro
// definitions and returns, and the comment and macro-body block handlers.
#pragma once

#include "base/diagnostics.hpp"
#include "source/line_record.hpp"

namespace vorn {

struct AsmState;

ErrorCode dispatch_statement(AsmState& state, const StatementFields& fields);
ErrorCode comment_block_line(AsmState& state, const StatementFields& fields);
ErrorCode macro_body_line(AsmState& state, const StatementFields& fields);

} // namespace vorn
