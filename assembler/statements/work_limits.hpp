// The checks of the bounds of base/work_limits.hpp in the statement loop.
#pragma once

#include <cstdint>

#include "base/asm_state.hpp"

namespace vorn {

// Starts the work count of a pass. True when an earlier pass was stopped: the
// stop is reported again at its statement and the pass executes nothing.
bool start_pass_work(AsmState& state);

// Ends the pass at the statement just read: by the statement limit, or by the
// error limit once the error count is full.
void stop_pass(AsmState& state);

// The whole check of accept_statement_bytes.
bool check_statement_bytes(AsmState& state);

// Accepts the bytes of an active statement of positive length: false when
// they pass the byte limit, which stops the pass. Reports, once a pass, a
// statement whose last byte lies beyond $FFFFFF. Within one LoROM bank's
// size both rules of the program counter place the last byte alike, so the
// common statement is settled by a sum and two compares.
inline bool accept_statement_bytes(AsmState& state) {
    std::int32_t length = state.statement.length;
    state.work.bytes += length;
    bool near_a_bound = (state.work.bytes > max_pass_bytes) |
                        (std::int64_t{state.pc} + length > 0x1000000) | (length > 0x8000);
    if (near_a_bound) [[unlikely]]
        return check_statement_bytes(state);
    return true;
}

// Whether the pass must stop before the statement just read.
inline bool pass_limit_reached(const AsmState& state) {
    return state.lines.statement_number > state.work.statement_cap;
}

// Whether a statement of length bytes at pc puts its last byte beyond $FFFFFF,
// by the LoROM or linear rule of the program counter.
inline bool passes_address_space(std::int32_t pc, std::int32_t length, bool linear) {
    std::int64_t last = length - 1;
    if (!linear) last = last / 0x8000 * 0x10000 + last % 0x8000;
    return pc + last > 0xFFFFFF;
}

} // namespace vorn
