// Data lists (.DB/.DW/.DL/.DD and aliases) and reserved areas (.DSB ...).
#pragma once

#include <string_view>

#include "base/diagnostics.hpp"

namespace vorn {

struct AsmState;

ErrorCode define_data(AsmState& state, std::string_view operand, int element_size);
ErrorCode reserve_space(AsmState& state, std::string_view operand, int element_size);

} // namespace vorn
