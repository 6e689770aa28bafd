/*
 * Turns each command line define into statement text, splits it into fields and passes it through
 * the ordinary statement dispatcher. The line, subline and statement numbers are set to zero for
 * the duration and put back afterwards, so the source that follows is reported at its own
 * position.
 */
#include "statements/command_line_equates.hpp"

#include <string>

#include "base/asm_state.hpp"
#include "base/diagnostic_sink.hpp"
#include "source/line_record.hpp"
#include "statements/dispatch.hpp"

namespace vorn {

void define_command_line_equates(AsmState& state) {
    if (state.options.defines.empty()) return;
    DiagnosticState& diagnostics = state.diagnostics;
    std::int32_t line_number = diagnostics.line_number;
    std::uint8_t subline_number = diagnostics.subline_number;
    std::int32_t statement_number = diagnostics.statement;
    diagnostics.line_number = 0;
    diagnostics.subline_number = 0;
    diagnostics.statement = 0; // standard error names no file for these
    for (const CommandLineDefine& define : state.options.defines) {
        // Taken anew for each define, so that the note below follows the define that raised the
        // error and not the later ones.
        std::int16_t errors_before = diagnostics.error_count;
        // A define of A with value 5 becomes "A = 5". The fields must outlive the dispatch,
        // because the statement holds views into them.
        LineFields fields = split_fields(define.name + " = " + define.value);
        StatementFields statement;
        statement.label = fields.label.view();
        statement.opcode = fields.opcode.view();
        statement.operand = fields.operand.view();
        statement.comment = fields.comment.view();
        statement.keyword_index = fields.keyword_index;
        statement.opcode_row = fields.keyword_index;
        dispatch_statement(state, statement);
        if (state.pass == 3 && diagnostics.error_count != errors_before)
            report_plain(state, Severity::note, "in --define " + define.name + "=" + define.value);
    }
    // Nothing of these statements is listed or written.
    state.statement.length = 0;
    state.statement.show_value_pending = false;
    diagnostics.line_number = line_number;
    diagnostics.subline_number = subline_number;
    diagnostics.statement = statement_number;
}

} // namespace vorn
