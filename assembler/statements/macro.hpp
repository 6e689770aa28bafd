// Macro calls: a frame per active call, parameters substituted as read.
#pragma once

#include <string_view>

#include "driver/diagnostics.hpp"
#include "source/line_record.hpp"

struct AsmState;
struct SymbolRecord;

ErrorCode call_macro(AsmState& state, std::string_view operand, const SymbolRecord& macro);
// Replaces the innermost frame's parameters in the label, opcode and operand.
void substitute_parameters(AsmState& state, LineFields& fields);
