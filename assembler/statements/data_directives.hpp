// Data lists (.DB/.DW/.DL/.DD and aliases) and reserved areas (.DSB ...).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/diagnostics.hpp"

namespace vorn {

struct AsmState;
struct StatementPlan;

// Each also keeps, while a statement plan is made, what its plan needs.
ErrorCode define_data(AsmState& state, std::string_view operand, int element_size);
ErrorCode reserve_space(AsmState& state, std::string_view operand, int element_size);
// A reserved area of length bytes (141 when it is negative or too long).
ErrorCode reserve_bytes(AsmState& state, std::int64_t length);
// The statement's bytes or area from the plan, as the directive gives them.
void replay_data(AsmState& state, StatementPlan& plan);
void replay_storage(AsmState& state, StatementPlan& plan);

} // namespace vorn
