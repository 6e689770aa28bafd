// One pass over the line store: per-pass reset, block handlers, listing line,
// object output and program-counter advance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

struct AsmState;

std::int16_t process_pass(AsmState& state);

// The listing line of one statement (pure).
std::string listing_line(std::int32_t line_number, std::int32_t pc, std::string_view object_column,
                         std::string_view label, std::string_view opcode, std::string_view operand,
                         std::string_view comment);

// pc after a statement of the given length, by the LoROM or linear rule.
std::int32_t advance_pc(std::int32_t pc, std::int32_t length, bool linear);

} // namespace vorn
