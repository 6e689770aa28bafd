// Directives that steer the assembly: origin, ROM mapping, relocated blocks,
// padding, grouping characters, option switches and echo messages.
#pragma once

#include <string_view>

#include "base/diagnostics.hpp"

namespace vorn {

struct AsmState;

void set_origin(AsmState& state, std::string_view operand);
void set_hirom(AsmState& state, std::string_view operand);
ErrorCode set_base(AsmState& state, std::string_view operand);
void restore_base(AsmState& state);
ErrorCode pad_to(AsmState& state, std::string_view operand);
void set_brackets(AsmState& state, std::string_view operand);
void set_optimize(AsmState& state, std::string_view operand);
void set_detect(AsmState& state, std::string_view operand);
void set_display(AsmState& state, std::string_view operand);
void enable_smc(AsmState& state, std::string_view operand);
void enable_listing(AsmState& state, std::string_view operand);
void enable_symbols(AsmState& state, std::string_view operand);
void echo_text(AsmState& state, std::string_view operand);

} // namespace vorn
