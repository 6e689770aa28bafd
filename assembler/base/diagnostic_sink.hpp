// The second face of the diagnostics: one line per fault on standard error,
// in the FILE:LINE:COLUMN form that editors and build tools read, followed by
// a note for each macro call that is open. Warnings go only here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/diagnostics.hpp"

namespace vorn {

struct AsmState;

enum class Severity : std::uint8_t { error, warning, note };

// The kinds of warning, each named by a tag at the end of its line.
enum class Warning : std::uint8_t {
    open_block,
    macro_parameter,
    truncated_operand,
    long_jump,
    width_mismatch,
    overwritten_bytes,
    hirom_switch,
    label_taken,
    start_address,
    checksum,
};

std::string_view warning_tag(Warning kind);

// "FILE:LINE:COLUMN: SEVERITY: TEXT", or "vorn: SEVERITY: TEXT" without a file.
std::string diagnostic_line(std::string_view file, std::int32_t line, unsigned column,
                            Severity severity, std::string_view text);

// Writes a line about a stored statement (0: none) to standard error, and
// with_calls adds the notes of the open macro calls, innermost first.
void report_statement(AsmState& state, std::int32_t statement, Severity severity,
                      std::string_view text, bool with_calls);

// The standard-error face of a console error report: "TEXT [CODE]".
void report_error(AsmState& state, ErrorCode code, std::string_view message);

// A warning about a statement, written in pass 3 only; --no-warnings drops
// it and --werror makes it count against the exit status.
void warn_at(AsmState& state, std::int32_t statement, Warning kind, std::string_view text,
             bool with_calls = false);
// The notes of the open macro calls, innermost first, after a line written
// without them.
void report_call_notes(AsmState& state);
// A warning about the statement being handled, with its macro calls.
void warn(AsmState& state, Warning kind, std::string_view text);
// True when a warning would be written now: callers skip building its text.
bool warnings_wanted(const AsmState& state);

// A standard-error line without a statement, such as a failed source load.
void report_plain(AsmState& state, Severity severity, std::string_view text);

} // namespace vorn
