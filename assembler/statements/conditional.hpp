// Conditional assembly: a stack of levels; only the top decides.
#pragma once

#include <string_view>

#include "base/asm_state.hpp"

namespace vorn {

inline bool statement_active(const AsmState& state) {
    const ConditionalState& conditional = state.conditional;
    if (conditional.depth == 0) return true;
    if (conditional.depth < 0) return false;
    return (conditional.levels[static_cast<std::size_t>(conditional.depth - 1)] & 1) != 0;
}
void if_directive(AsmState& state, std::string_view operand);
void ifdef_directive(AsmState& state, std::string_view operand);
void ifndef_directive(AsmState& state, std::string_view operand);
// A test directive met inside a skipped region: opens a level that stays inactive.
void skipped_if_directive(AsmState& state);
void else_directive(AsmState& state);
void endif_directive(AsmState& state);

} // namespace vorn
