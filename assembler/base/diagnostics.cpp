#include "base/diagnostics.hpp"

#include <array>
#include <cstdint>

#include "base/asm_state.hpp"
#include "base/text_format.hpp"

namespace {

struct ErrorRow {
    ErrorCode code;
    std::string_view message;
};

constexpr std::array<ErrorRow, 33> error_table{{
    {-1, "origin not defined"},
    {100, "missing opening bracket"},
    {101, "missing closing bracket"},
    {105, "division by zero"},
    {110, "invalid character"},
    {120, "illegal operator"},
    {121, "unexpected operand"},
    {122, "no operand"},
    {130, "illegal addressing mode"},
    {140, "branch out of range"},
    {141, "operand out of range"},
    {142, "operand out of range, >$ff"},
    {143, "operand out of range, >$ffff"},
    {144, "operand out of range, >$ffffff"},
    {146, "program counter out of range, >$ffffff"},
    {150, "symbol not found"},
    {151, "duplicate symbol"},
    {152, "phase error"},
    {155, "no macro name defined"},
    {156, "bad macro call"},
    {161, "no .if"},
    {162, "too many .else"},
    {170, "bad interrupt definition"},
    {180, "bad cartridge info definition"},
    {190, "too many .module definitions"},
    {191, "duplicate module"},
    {200, "invalid source file"},
    {201, "too many source includes, max=16"},
    {205, "invalid binary file"},
    {210, "too many base definitions"},
    {220, "too many statements in one pass, max=2097152"},
    {221, "too many bytes in one pass, max=67108864"},
    {222, "too many errors, max=32767"},
}};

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
        if (!state.console) throw IoFailure(io_code::write_failed, "console");
    }
}

void diagnose(AsmState& state, ErrorCode code, ErrorCode& status) {
    if (state.pass == 1 && code > 0) return;
    status = code;
    if (code == 0) return;
    if (code == errors::branch_out_of_range && state.pass != 3) return;
    std::string_view message = error_message(code);
    if (message.empty()) return;
    if (state.diagnostics.error_count < INT16_MAX) ++state.diagnostics.error_count;
    emit_message(state, report_line(state.diagnostics.line_number, state.diagnostics.subline_number,
                                    code, message));
}

void store_failure(AsmState& state) {
    state.console << state.store.error_text() << '\n';
    state.console << "fatal xms error, unable to continue.\n";
    throw StoreFailure{};
}
