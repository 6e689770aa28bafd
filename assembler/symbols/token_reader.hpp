// The token shortcut: a flat text read once into terms and the operators
// between them, and the operator levels worked off over that list. Used where
// it gives the values, reports and report order of the rewriting.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "base/asm_state.hpp"
#include "symbols/expression_syntax.hpp"
#include "symbols/term_reader.hpp"

namespace vorn {

// What a character can call for, as bits: the rewriting steps, and whether the
// token reader has to look at it further (anything but a term character that
// stands for itself).
inline constexpr std::uint8_t step_space = 1;
inline constexpr std::uint8_t step_spelled = 2;
inline constexpr std::uint8_t step_angle = 4; // spelled when doubled
inline constexpr std::uint8_t step_minus_or_pc = 8;
inline constexpr std::uint8_t step_round = 16;
inline constexpr std::uint8_t step_groups = 32;
inline constexpr std::uint8_t not_plain = 64;

[[gnu::noinline]] void build_char_classes(EvalCacheState& cache, unsigned char local,
                                          unsigned char close);

// The bits by character for the current local-symbol character and closing bracket.
inline const std::array<std::uint8_t, 256>& char_classes(AsmState& state) {
    EvalCacheState& cache = state.eval_cache;
    const auto local = static_cast<unsigned char>(state.modules.local_symbol_char);
    const auto close = static_cast<unsigned char>(state.encoder.bracket_close);
    if (cache.classes_built_for != (local << 8 | close)) build_char_classes(cache, local, close);
    return cache.char_classes;
}

inline constexpr std::size_t max_terms = 64;

struct TokenTerm {
    std::uint8_t begin;
    std::uint8_t length;
};

// A text read as terms and the operators between them (with groups, the
// links described at group_separator).
struct TokenList {
    std::size_t count = 0;
    TokenTerm terms[max_terms];
    Op ops[max_terms];
};

// The rewriting of a flat text, done on a token list where that gives the same
// values, reports and report order: terms separated by well-formed operators,
// no empty operand, and short enough that no rewrite could reach the 255 cut.
// With split_minus the text has not been through the rewrite of '-' yet, and a
// '-' inside a term starts a new term after an implied '+', as that rewrite
// would insert. Each level of operator_table is worked off left to right,
// evaluating a term when an operation first uses it, as the rewriting does.
// No (nothing evaluated, nothing reported) for any other text. A raw text has
// not been through any rewriting step: it is read only where none but the '-'
// and pc one could change it (no space, spelled operator, bracket, quote or
// closing bracket), else the answer is needs_steps.
enum class TokenRead : std::uint8_t { no, yes, needs_steps };

TokenRead read_tokens(const AsmState& state, const std::array<std::uint8_t, 256>& classes,
                      std::string_view text, bool split_minus, bool raw, TokenList& tokens);

// A text with groups, its spellings replaced and its spaces removed (no other
// rewriting step done), read as segments (see group_separator below) where
// that gives the rewriting's values, reports and report order: the rules of
// read_tokens with split_minus in each segment, brackets that pair up, and
// each group with no more than sign, byte and word prefixes before it and an
// operator, a '-' the rewriting puts a '+' before, or the end of its segment
// after it. No (nothing evaluated, nothing reported) for any other text.
TokenRead read_group_tokens(const AsmState& state, const std::array<std::uint8_t, 256>& classes,
                            std::string_view text, TokenList& tokens);

// Bracketed texts are read as segments: the content of each group, in the
// order of the closing brackets (inner groups first, as the rewriting
// replaces them), then the text around the groups. A group stands in the
// segment around it as one term, a group reference, with the prefixes written
// before its opening bracket. The byte between two terms holds the operator,
// or group_separator where a segment ends, in its low four bits, and the
// group code of the term after it in its high four (0: a term with a text).
inline constexpr std::uint8_t group_separator = 8;
inline constexpr unsigned link_bits = 15;
inline constexpr unsigned group_code_shift = 4;

// The prefix bits of each group code (code 0 is not a group).
inline constexpr std::array<std::uint8_t, 15> group_prefixes{{
    0,
    0,
    prefix_negate,
    prefix_low_byte,
    prefix_high_byte,
    prefix_low_word,
    prefix_high_word,
    prefix_low_byte | prefix_low_word,
    prefix_low_byte | prefix_high_word,
    prefix_high_byte | prefix_low_word,
    prefix_high_byte | prefix_high_word,
    prefix_negate | prefix_low_byte,
    prefix_negate | prefix_high_byte,
    prefix_negate | prefix_low_word,
    prefix_negate | prefix_high_word,
}};

// A negative group value after prefixes other than the sign: the rewriting
// reads the prefixes and the value's decimal text as one term ("<-5" names a
// relative label).
[[gnu::cold]] std::int32_t prefixed_negative_group(AsmState& state, std::uint8_t prefixes,
                                                   std::int32_t value);

// A group reference's value. The rewriting puts the group's decimal value in
// place of the group; a '-' before a negative value is taken into it, so
// "-(-2)" is 2 (and "-(X)" the negated value, whatever its sign).
inline std::int32_t group_reference_value(AsmState& state, unsigned code, std::int32_t value) {
    const std::uint8_t prefixes = group_prefixes[code];
    if (value >= 0 || prefixes == 0 || prefixes == prefix_negate)
        return with_prefixes(value, prefixes);
    return prefixed_negative_group(state, prefixes, value);
}

// Works the operator levels off over count terms joined by ops[0 .. count-2],
// present the set of operators among them, asking settle for each term's
// value (by its place in the list) when an operation first uses it. Levels
// with no operator of theirs are skipped: they would change nothing. present
// has no bit above those of the operators.
template <typename Settle>
std::int32_t work_off_levels(AsmState& state, std::size_t count, Op* ops, unsigned present,
                             Settle& settle) {
    struct Slot {
        std::uint8_t term;
        bool evaluated;
        std::int32_t value;
    };
    Slot slots[max_terms];
    for (std::size_t k = 0; k < count; ++k)
        slots[k] = {static_cast<std::uint8_t>(k), false, 0};
    auto settle_slot = [&](Slot& slot) {
        if (slot.evaluated) return;
        slot.value = settle(slot.term);
        slot.evaluated = true;
    };
    // The levels present, lowest bit first: the rows of operator_table follow Op.
    for (unsigned levels = present; levels != 0; levels &= levels - 1) {
        const Op op = static_cast<Op>(std::countr_zero(levels));
        std::size_t kept = 0;
        for (std::size_t k = 0; k + 1 < count; ++k) {
            if (ops[k] == op) {
                settle_slot(slots[kept]);
                settle_slot(slots[k + 1]);
                slots[kept].value =
                    apply_operator(state, op, slots[kept].value, slots[k + 1].value);
            } else {
                ops[kept] = ops[k];
                slots[++kept] = slots[k + 1];
            }
        }
        count = kept + 1;
        if (count == 1) break;
    }
    settle_slot(slots[0]);
    return slots[0].value;
}

// A list of segments worked off one after the other. Each segment's group
// references take the values of the last segments done that no reference has
// taken yet, in order: in the order of the closing brackets those are its
// own groups.
// Inlined (as evaluate_levels is), so that the callers' term_value keeps what
// it captures in registers.
template <typename OpSource, typename TermValue>
[[gnu::always_inline]] inline std::int32_t evaluate_segments(AsmState& state, std::size_t count,
                                                             const OpSource* links,
                                                             TermValue& term_value) {
    std::int32_t done[max_terms];
    std::size_t depth = 0;
    std::size_t first = 0;
    unsigned code = 0; // of the segment's first term
    for (;;) {
        Op ops[max_terms];
        std::uint8_t codes[max_terms];
        std::uint8_t group_of[max_terms];
        unsigned present = 0;
        std::size_t groups = 0;
        std::size_t n = 0;
        for (;;) {
            codes[n] = static_cast<std::uint8_t>(code);
            if (code != 0) group_of[n] = static_cast<std::uint8_t>(groups++);
            ++n;
            if (first + n == count) break;
            const auto link = static_cast<unsigned>(links[first + n - 1]);
            code = link >> group_code_shift;
            if ((link & link_bits) == group_separator) break;
            ops[n - 1] = static_cast<Op>(link & link_bits);
            present |= 1u << (link & link_bits);
        }
        const std::int32_t* group_values = done + depth - groups;
        auto settle = [&](std::size_t k) {
            if (codes[k] != 0)
                return group_reference_value(state, codes[k], group_values[group_of[k]]);
            return term_value(first + k);
        };
        std::int32_t value;
        if (n == 1) {
            value = settle(0);
        } else if (n == 2) {
            const std::int32_t left = settle(0);
            value = apply_operator(state, ops[0], left, settle(1));
        } else {
            value = work_off_levels(state, n, ops, present, settle);
        }
        depth -= groups;
        done[depth++] = value;
        first += n;
        if (first == count) return done[0];
    }
}

// Works the operator levels off over count terms joined by the links
// (operators, and with groups the segment ends) given_ops[0 .. count-2],
// asking term_value for each term's value when an operation first uses it.
template <typename OpSource, typename TermValue>
[[gnu::always_inline]] inline std::int32_t evaluate_levels(AsmState& state, std::size_t count,
                                                           const OpSource* given_ops,
                                                           TermValue& term_value) {
    Op ops[max_terms];
    unsigned present = 0;
    unsigned all_links = 0;
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const auto link = static_cast<unsigned>(given_ops[k]);
        all_links |= link;
        ops[k] = static_cast<Op>(link);
        present |= 1u << (link & 31); // used only when all links are operators
    }
    if (all_links >= group_separator) [[unlikely]]
        return evaluate_segments(state, count, given_ops, term_value);
    return work_off_levels(state, count, ops, present, term_value);
}

// The same, with the one- and two-term texts (most of them) worked off here.
template <typename OpSource, typename TermValue>
std::int32_t evaluate_tokens(AsmState& state, std::size_t count, const OpSource* given_ops,
                             TermValue&& term_value) {
    if (count == 1) return term_value(0);
    if (count == 2) { // never a list with groups: that has three terms at least
        std::int32_t left = term_value(0);
        std::int32_t right = term_value(1);
        return apply_operator(state, static_cast<Op>(given_ops[0]), left, right);
    }
    return evaluate_levels(state, count, given_ops, term_value);
}

// The tokens' value with each term read from its text.
std::int32_t evaluate_token_texts(AsmState& state, std::string_view text, const TokenList& tokens);

// The value of a flat text read as tokens; false (nothing evaluated) when the
// token reader does not take it.
bool tokens_value(AsmState& state, std::string_view text, bool split_minus, std::int32_t& value);

// The operator spellings replaced and the spaces removed in one walk, where that
// is what the replacement row by row gives: false when two spelled words share
// a space (then the order of the rows decides) or the result would pass 255.
bool canonical_text(std::string_view text, char* out, std::size_t& out_length);

} // namespace vorn
