// Macro calls: a frame per active call, parameters substituted as read.
#pragma once

#include <string_view>

#include "base/diagnostics.hpp"
#include "source/line_record.hpp"

namespace vorn {

struct AsmState;
struct SymbolRecord;

// name: the macro's name as the call wrote it, for the notes on standard error.
ErrorCode call_macro(AsmState& state, std::string_view operand, const SymbolRecord& macro,
                     std::string_view name);
// Replaces the innermost frame's parameters in the label, opcode and operand;
// a field that changes then views its new text in the macro state. A
// rewritten opcode field gets the row that names it (opcode_row). True when
// nothing was reported nor would be in pass 3 and the label and opcode fields
// stayed as they were: a plan of the statement may then stand for the
// replacing.
bool substitute_parameters(AsmState& state, StatementFields& fields);

} // namespace vorn
