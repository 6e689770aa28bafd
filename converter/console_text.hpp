#pragma once

#include "converter_state.hpp"
#include "options.hpp"

#include <string>
#include <vector>

namespace pelkor {

inline constexpr const char* pelkor_version = "1.0";

std::vector<std::string> banner_lines();
std::vector<std::string> usage_lines();
// The summary after a run, without the empty line that ends every run.
std::vector<std::string> summary_lines(const ConverterOptions& options,
                                       const ConverterState& state);

} // namespace pelkor
