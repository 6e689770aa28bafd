// The equates of --define, read before the first statement of every pass.
#pragma once

namespace vorn {

struct AsmState;

// Each NAME = VALUE is handled as the statement that text would be, at line 0
// and statement 0, so that it is defined, checked and reported as a source
// equate is, and appears in the symbol file as one.
void define_command_line_equates(AsmState& state);

} // namespace vorn
