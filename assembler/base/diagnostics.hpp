// The message sink, the error reporter and the fatal end of a store failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct AsmState;

using ErrorCode = std::int16_t;

namespace errors {
inline constexpr ErrorCode origin_not_defined = -1;
inline constexpr ErrorCode missing_opening_bracket = 100;
inline constexpr ErrorCode missing_closing_bracket = 101;
inline constexpr ErrorCode division_by_zero = 105;
inline constexpr ErrorCode invalid_character = 110;
inline constexpr ErrorCode illegal_operator = 120;
inline constexpr ErrorCode unexpected_operand = 121;
inline constexpr ErrorCode no_operand = 122;
inline constexpr ErrorCode illegal_addressing_mode = 130;
inline constexpr ErrorCode branch_out_of_range = 140;
inline constexpr ErrorCode operand_out_of_range = 141;
inline constexpr ErrorCode out_of_range_ff = 142;
inline constexpr ErrorCode out_of_range_ffff = 143;
inline constexpr ErrorCode out_of_range_ffffff = 144;
inline constexpr ErrorCode pc_out_of_range = 146;
inline constexpr ErrorCode symbol_not_found = 150;
inline constexpr ErrorCode duplicate_symbol = 151;
inline constexpr ErrorCode phase_error = 152;
inline constexpr ErrorCode no_macro_name = 155;
inline constexpr ErrorCode bad_macro_call = 156;
inline constexpr ErrorCode no_if = 161;
inline constexpr ErrorCode too_many_else = 162;
inline constexpr ErrorCode bad_interrupt_definition = 170;
inline constexpr ErrorCode bad_cartridge_definition = 180;
inline constexpr ErrorCode too_many_modules = 190;
inline constexpr ErrorCode duplicate_module = 191;
inline constexpr ErrorCode invalid_source_file = 200;
inline constexpr ErrorCode too_many_includes = 201;
inline constexpr ErrorCode invalid_binary_file = 205;
inline constexpr ErrorCode too_many_bases = 210;
inline constexpr ErrorCode too_many_statements = 220;
inline constexpr ErrorCode too_many_bytes = 221;
inline constexpr ErrorCode too_many_errors = 222;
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
struct StoreFailure {};

[[noreturn]] void store_failure(AsmState& state);
