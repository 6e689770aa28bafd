// Places the contents of a file into the object.
#pragma once

#include <string_view>

#include "base/diagnostics.hpp"

namespace vorn {

struct AsmState;

ErrorCode include_file(AsmState& state, std::string_view operand);
// Pass 3: appends the pending file to the object.
void copy_binary_file(AsmState& state);

} // namespace vorn
