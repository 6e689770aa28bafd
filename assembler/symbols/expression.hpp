// Expression evaluation by text rewriting: operator spellings, the pc symbol,
// groups and binary operations are rewritten to decimal text until one term
// is left. Precedence is the fixed order in which operators are worked off.
// The rewriting is in rewriting_evaluator.cpp; one term is read by the term
// reader, and the token reader and the expression cache take the common
// texts a shorter way to the same result.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/diagnostics.hpp"

namespace vorn {

struct AsmState;

struct EvalResult {
    std::int32_t value = 0;
    ErrorCode code = 0;
};

// Entry point for all callers. A non-zero code only for a relative-label
// operand whose label is not found (150, not reported, value 0).
EvalResult evaluate_expression(AsmState& state, std::string_view text);
// One operand: value and 0, 110 or 150; reports nothing.
EvalResult evaluate_term(AsmState& state, std::string_view text);
// A text without grouping characters; reports its terms' codes itself.
std::int32_t evaluate_flat(AsmState& state, std::string_view text);
// The same by rewriting the text step by step, without the token shortcut: the
// reference the shortcut is checked against.
std::int32_t evaluate_flat_by_rewriting(AsmState& state, std::string_view text);
EvalResult evaluate_expression_by_rewriting(AsmState& state, std::string_view text);

struct DigitsResult {
    std::int32_t value = 0;
    int bad_position = 0; // from 1 at the left; 0 when all are digits
};
DigitsResult parse_hex_digits(std::string_view digits);
DigitsResult parse_binary_digits(std::string_view digits);
// Modulo 2^32 as the other two: exact for up to nine digits.
DigitsResult parse_decimal_digits(std::string_view digits);

} // namespace vorn
