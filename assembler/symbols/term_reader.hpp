// Reading one term of an expression: numbers, character constants, symbols
// and relative labels, with their byte and word prefixes.
#pragma once

#include <cstdint>
#include <string_view>

#include "symbols/expression.hpp"

namespace vorn {

// What a term turned out to be, for the expression cache: a constant, a
// symbol read through its record, or anything else (read from its text every
// time).
struct TermInfo {
    enum Kind : std::uint8_t { other, constant, symbol } kind = other;
    std::uint8_t prefixes = 0; // the prefix bits below
    std::int32_t value = 0;
    std::uint32_t record = 0;
};

// A term's prefixes as bits: the sign and at most one byte and one word prefix.
inline constexpr std::uint8_t prefix_negate = 1;
inline constexpr std::uint8_t prefix_low_byte = 2;   // '<'
inline constexpr std::uint8_t prefix_high_byte = 4;  // '>'
inline constexpr std::uint8_t prefix_low_word = 8;   // '!'
inline constexpr std::uint8_t prefix_high_word = 16; // '^'

// The value with the prefixes applied: the word prefix first, then the byte
// prefix, then the sign.
inline std::int32_t with_prefixes(std::int32_t value, std::uint8_t prefixes) {
    if (prefixes == 0) return value; // the common case
    auto bits = static_cast<std::uint32_t>(value);
    if (prefixes & prefix_low_word) bits &= 0xFFFF;
    if (prefixes & prefix_high_word) bits = (bits >> 16) & 0xFFFF;
    if (prefixes & prefix_low_byte) bits &= 0xFF;
    if (prefixes & prefix_high_byte) bits = (bits >> 8) & 0xFF;
    if (prefixes & prefix_negate) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

// evaluate_term, and with info what the term was (left as other unless the
// code is 0).
EvalResult term_value_info(AsmState& state, std::string_view text, TermInfo* info);

} // namespace vorn
