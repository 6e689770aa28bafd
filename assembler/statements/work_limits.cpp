/*
 * Bounds the statements and bytes of a pass. A stop for either is kept in state.work with its code
 * and line, and the start of a pass does not clear it, so a later pass reports it again and
 * executes nothing. A stop for too many errors is not kept.
 */
#include "statements/work_limits.hpp"

#include <algorithm>
#include <cstdint>

namespace vorn {

namespace {

void stop_here(AsmState& state, ErrorCode code) {
    ErrorCode status = 0;
    diagnose(state, code, status);
    WorkState& work = state.work;
    work.stop_code = code;
    work.stop_line = state.diagnostics.line_number;
    work.stop_subline = state.diagnostics.subline_number;
}

} // namespace

std::int32_t pass_statement_limit(const AsmState& state) {
    // Multiplied in 64 bits, then held between the fixed minimum and INT32_MAX - 1, which leaves a
    // 32-bit count room to exceed the limit.
    std::int64_t scaled =
        std::int64_t{state.options.statements_stored} * pass_statements_per_stored;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(scaled, max_pass_statements, INT32_MAX - 1));
}

bool start_pass_work(AsmState& state) {
    WorkState& work = state.work;
    work.statement_cap = pass_statement_limit(state);
    work.bytes = 0;
    work.pc_reported = false;
    if (work.stop_code == 0) return false;
    state.diagnostics.line_number = work.stop_line;
    state.diagnostics.subline_number = work.stop_subline;
    ErrorCode status = 0;
    diagnose(state, work.stop_code, status);
    return true;
}

void stop_pass(AsmState& state) {
    if (state.lines.statement_number > pass_statement_limit(state)) {
        stop_here(state, errors::too_many_statements);
        return;
    }
    // Every later pass counts its own errors: it stops at its own full count,
    // after reporting them.
    ErrorCode status = 0;
    diagnose(state, errors::too_many_errors, status);
}

bool check_statement_bytes(AsmState& state) {
    WorkState& work = state.work;
    std::int32_t length = state.statement.length;
    if (work.bytes > max_pass_bytes) {
        stop_here(state, errors::too_many_bytes);
        return false;
    }
    // Reported without stopping the pass. At $FFFFF0 a length of $10 ends on $FFFFFF and passes;
    // $11 is reported.
    if (!work.pc_reported &&
        passes_address_space(state.pc, length,
                             state.control.hirom || state.control.base_depth > 1)) {
        work.pc_reported = true;
        ErrorCode status = 0;
        diagnose(state, errors::pc_out_of_range, status);
    }
    return true;
}

} // namespace vorn
