// The token shortcut: a flat text read once into terms and the operators
// between them, and the operator levels worked off over that list. Used where
// it gives the values, reports and report order of the rewriting.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/asm_state.hpp"
#include "symbols/expression_syntax.hpp"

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

// A flat text read as terms and the operators between them.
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

// Works the operator levels off over count terms joined by ops[0 .. count-2],
// asking term_value for each term's value when an operation first uses it.
// Levels with no operator of theirs are skipped: they would change nothing.
template <typename OpSource, typename TermValue>
std::int32_t evaluate_levels(AsmState& state, std::size_t count, const OpSource* given_ops,
                             TermValue& term_value) {
    struct Slot {
        std::uint8_t term;
        bool evaluated;
        std::int32_t value;
    };
    Slot slots[max_terms];
    Op ops[max_terms];
    unsigned present = 0;
    for (std::size_t k = 0; k < count; ++k)
        slots[k] = {static_cast<std::uint8_t>(k), false, 0};
    for (std::size_t k = 0; k + 1 < count; ++k) {
        ops[k] = static_cast<Op>(given_ops[k]);
        present |= 1u << static_cast<unsigned>(ops[k]);
    }
    auto settle = [&](Slot& slot) {
        if (slot.evaluated) return;
        slot.value = term_value(slot.term);
        slot.evaluated = true;
    };
    for (const OperatorRow& row : operator_table) {
        if ((present & (1u << static_cast<unsigned>(row.op))) == 0) continue;
        std::size_t kept = 0;
        for (std::size_t k = 0; k + 1 < count; ++k) {
            if (ops[k] == row.op) {
                settle(slots[kept]);
                settle(slots[k + 1]);
                slots[kept].value =
                    apply_operator(state, row.op, slots[kept].value, slots[k + 1].value);
            } else {
                ops[kept] = ops[k];
                slots[++kept] = slots[k + 1];
            }
        }
        count = kept + 1;
        if (count == 1) break;
    }
    settle(slots[0]);
    return slots[0].value;
}

// The same, with the one- and two-term texts (most of them) worked off here.
template <typename OpSource, typename TermValue>
std::int32_t evaluate_tokens(AsmState& state, std::size_t count, const OpSource* given_ops,
                             TermValue&& term_value) {
    if (count == 1) return term_value(0);
    if (count == 2) {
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
