// The message sink, the error reporter and the fatal end of a store failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/file_system.hpp"

namespace vorn {

struct AsmState;

using ErrorCode = std::int16_t;

// Every error code once: its name, number and message.
#define VORN_ERROR_CODES(X)                                                                        \
    X(origin_not_defined, -1, "origin not defined")                                                \
    X(missing_opening_bracket, 100, "missing opening bracket")                                     \
    X(missing_closing_bracket, 101, "missing closing bracket")                                     \
    X(division_by_zero, 105, "division by zero")                                                   \
    X(invalid_character, 110, "invalid character")                                                 \
    X(illegal_operator, 120, "illegal operator")                                                   \
    X(unexpected_operand, 121, "unexpected operand")                                               \
    X(no_operand, 122, "no operand")                                                               \
    X(illegal_addressing_mode, 130, "illegal addressing mode")                                     \
    X(branch_out_of_range, 140, "branch out of range")                                             \
    X(operand_out_of_range, 141, "operand out of range")                                           \
    X(out_of_range_ff, 142, "operand out of range, >$ff")                                          \
    X(out_of_range_ffff, 143, "operand out of range, >$ffff")                                      \
    X(out_of_range_ffffff, 144, "operand out of range, >$ffffff")                                  \
    X(pc_out_of_range, 146, "program counter out of range, >$ffffff")                              \
    X(symbol_not_found, 150, "symbol not found")                                                   \
    X(duplicate_symbol, 151, "duplicate symbol")                                                   \
    X(phase_error, 152, "phase error")                                                             \
    X(no_macro_name, 155, "no macro name defined")                                                 \
    X(bad_macro_call, 156, "bad macro call")                                                       \
    X(no_endm, 157, "no .endm") /* a macro definition open at the end of the source */             \
    X(no_if, 161, "no .if")                                                                        \
    X(too_many_else, 162, "too many .else")                                                        \
    X(bad_interrupt_definition, 170, "bad interrupt definition")                                   \
    X(bad_cartridge_definition, 180, "bad cartridge info definition")                              \
    X(too_many_modules, 190, "too many .module definitions")                                       \
    X(duplicate_module, 191, "duplicate module")                                                   \
    X(invalid_source_file, 200, "invalid source file")                                             \
    X(too_many_includes, 201, "too many source includes, max=16")                                  \
    X(invalid_binary_file, 205, "invalid binary file")                                             \
    X(too_many_bases, 210, "too many base definitions")                                            \
    X(too_many_statements, 220, "too many statements in one pass")                                 \
    X(too_many_bytes, 221, "too many bytes in one pass, max=67108864")                             \
    X(too_many_errors, 222, "too many errors, max=32767")

namespace errors {
#define VORN_ERROR_CONSTANT(name, code, message) inline constexpr ErrorCode name = code;
VORN_ERROR_CODES(VORN_ERROR_CONSTANT)
#undef VORN_ERROR_CONSTANT
} // namespace errors

// The message of a code, or an empty view for a code outside the table.
std::string_view error_message(ErrorCode code);

// "line #L sub #S, error #C - message"
std::string report_line(std::int32_t line_number, unsigned subline_number, ErrorCode code,
                        std::string_view message);

// Writes a message in pass 3: to the listing when listing_on, to the console
// when display_on (listing first). Cut at 255 characters.
void emit_message(AsmState& state, std::string_view text);

// Records code in status and reports it, under the pass rules: positive codes
// are ignored in pass 1, 140 is reported only in pass 3.
void diagnose(AsmState& state, ErrorCode code, ErrorCode& status);

// Thrown by store_failure after its console lines; the driver releases the
// stores, closes the files and ends with exit status 1.
struct StoreFailure : IoFailure {
    StoreFailure() : IoFailure(0, "block store", true) {}
};

[[noreturn]] void store_failure(AsmState& state);

} // namespace vorn
