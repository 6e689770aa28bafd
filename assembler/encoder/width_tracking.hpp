// The tracked accumulator and index widths.
#pragma once

#include <string_view>

struct AsmState;

// "8" clears, "16" sets; any other text changes nothing. Reports the state.
void set_memory_width(AsmState& state, std::string_view text);
void set_index_width(AsmState& state, std::string_view text);
