// Reads the source and its includes once, into line records.
#pragma once

#include <string_view>

namespace vorn {

struct AsmState;

// Loads the file at the current include depth: 0 on success, -1 on failure.
int load_source(AsmState& state, std::string_view name);

} // namespace vorn
