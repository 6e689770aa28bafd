// Options, source-name resolution and output names.
#pragma once

#include <string>
#include <vector>

namespace vorn {

struct AsmState;

inline constexpr const char* vorn_version = "1.0";

void print_usage(AsmState& state);
// Fills the flags and names and prints the option echo, or the usage when
// there is nothing to assemble (source_name is then empty).
void parse_command_line(AsmState& state, const std::vector<std::string>& arguments);

} // namespace vorn
