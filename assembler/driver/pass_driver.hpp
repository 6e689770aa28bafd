// The three passes, the statistics and the timing line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

struct AsmState;

void run_passes(AsmState& state);
// Hundredths of a second since midnight, from the system clock.
std::int32_t system_time_stamp();
// "assembled in S.s seconds"
std::string elapsed_line(std::int32_t start_time, std::int32_t end_time);
void print_elapsed(AsmState& state);
// The statistics lines after pass 3 (pure).
std::vector<std::string> statistics_lines(const AsmState& state);

} // namespace vorn
