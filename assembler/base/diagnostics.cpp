/*
 * Turns error codes into messages and reports them under rules that depend on the pass. Control
 * enters at diagnose, which filters the code, stores it in the caller's status, looks up its text
 * and counts it. In pass 3 the message then goes to the listing and console through emit_message,
 * and to the error stream through report_error. store_failure stands apart: it prints the store's
 * last error and leaves by throwing.
 */
#include "base/diagnostics.hpp"

#include <cstdint>

#include "base/asm_state.hpp"
#include "base/diagnostic_sink.hpp"
#include "base/text_format.hpp"

namespace vorn {

namespace {

struct ErrorRow {
    ErrorCode code;
    std::string_view message;
};

constexpr ErrorRow error_table[] = {
#define VORN_ERROR_ROW(name, code, message) {errors::name, message},
    VORN_ERROR_CODES(VORN_ERROR_ROW)
#undef VORN_ERROR_ROW
};

} // namespace

std::string_view error_message(ErrorCode code) {
    for (const ErrorRow& row : error_table) {
        if (row.code == code) return row.message;
    }
    return {};
}

std::string report_line(std::int32_t line_number, unsigned subline_number, ErrorCode code,
                        std::string_view message) {
    std::string line = "line #";
    line += int_text(line_number).view();
    line += " sub #";
    line += int_text(static_cast<std::int32_t>(subline_number)).view();
    line += ", error #";
    line += int_text(code).view();
    line += " - ";
    line += message;
    return line;
}

void emit_message(AsmState& state, std::string_view text) {
    if (state.pass != 3) return;
    ShortText line(text);
    if (state.options.listing_on && state.listing_file) state.listing_file->write_line(line);
    if (state.options.display_on) {
        state.console << line.view() << '\n';
        // The stream state is tested after the write, so a console that stops taking output ends
        // in an IoFailure.
        if (!state.console) throw IoFailure(io_code::write_failed, "console");
    }
}

void diagnose(AsmState& state, ErrorCode code, ErrorCode& status) {
    // Leaves status untouched, unlike the returns below. The negative code -1 (origin not defined)
    // gets through even in pass 1.
    if (state.pass == 1 && code > 0) return;
    status = code;
    if (code == 0) return;
    // Status is already set here, so in pass 2 the caller still sees the 140, though it is neither
    // counted nor printed.
    if (code == errors::branch_out_of_range && state.pass != 3) return;
    std::string_view message = error_message(code);
    if (message.empty()) return;
    // Other errors in pass 2 are counted without output. The count stays at INT16_MAX once it gets
    // there.
    if (state.diagnostics.error_count < INT16_MAX) ++state.diagnostics.error_count;
    // A full count stops the pass before its next statement.
    if (state.diagnostics.error_count == INT16_MAX) state.work.statement_cap = 0;
    emit_message(state, report_line(state.diagnostics.line_number, state.diagnostics.subline_number,
                                    code, message));
    if (state.pass == 3) report_error(state, code, message);
}

void store_failure(AsmState& state) {
    state.console << state.store.error_text() << '\n';
    state.console << "fatal xms error, unable to continue.\n";
    throw StoreFailure{};
}

} // namespace vorn
