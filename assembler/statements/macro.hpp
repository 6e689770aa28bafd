// Macro calls: a frame per active call, parameters substituted as read.
#pragma once

#include <string_view>

#include "base/diagnostics.hpp"
#include "source/line_record.hpp"

namespace vorn {

struct AsmState;
struct SymbolRecord;

struct StatementPlan;

// name: the macro's name as the call wrote it, for the notes on standard error.
// record_number: the macro's record, for the plan of a stored statement's
// call (-1: none is made).
ErrorCode call_macro(AsmState& state, std::string_view operand, const SymbolRecord& macro,
                     std::string_view name, std::int32_t record_number = -1);
// The call a plan of kind macro_call stands for, as call_macro makes it: the
// arguments from their readings, the definition from the macro's record.
ErrorCode replay_call(AsmState& state, const StatementPlan& plan, const SymbolRecord& macro,
                      std::string_view name);
// Replaces the innermost frame's parameters in the label, opcode and operand;
// a field that changes then views its new text in the macro state. A
// rewritten opcode field gets the row that names it (opcode_row). True when
// nothing was reported nor would be in pass 3 and the label and opcode fields
// stayed as they were: a plan of the statement may then stand for the
// replacing.
bool substitute_parameters(AsmState& state, StatementFields& fields);

} // namespace vorn
