/*
 * Keeps the stack of conditional levels that statement_active consults. The test directives push a
 * level whose state byte records the outcome, .ELSE rewrites the top byte and .ENDIF pops it. The
 * caller must send tests met in a skipped region to skipped_if_directive, because the normal
 * handlers evaluate their operand and could open an active level there. The depth and the two
 * vectors describe one stack and have to change together.
 */
#include "statements/conditional.hpp"

#include <array>

#include "base/asm_state.hpp"
#include "base/text_format.hpp"
#include "symbols/expression.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

// State bytes: bit 0 active, bit 1 before ".ELSE", bit 2 after ".ELSE";
// a level opened inside a skipped region is never active.
constexpr std::uint8_t condition_false = 2;
// Bits 0 and 1: active, and still open to an .ELSE.
constexpr std::uint8_t condition_true = 3;
constexpr std::uint8_t after_else_inactive = 4;
constexpr std::uint8_t after_else_active = 5;
// Has none of the bits 0 to 2, so .ELSE neither activates the level nor reports an error.
constexpr std::uint8_t skipped_level = 8;

void open_level(AsmState& state, std::uint8_t level_state) {
    ConditionalState& conditional = state.conditional;
    if (conditional.depth < 0) conditional.depth = 0;
    // Cutting both vectors to the depth first puts the new entry at index depth, even if they held
    // more.
    conditional.levels.resize(static_cast<std::size_t>(conditional.depth));
    conditional.levels.push_back(level_state);
    conditional.opened_at.resize(static_cast<std::size_t>(conditional.depth));
    // The statement that opened the level, kept at the same index as its state byte.
    conditional.opened_at.push_back(state.diagnostics.statement);
    ++conditional.depth;
}

std::uint8_t* top_level(AsmState& state) {
    ConditionalState& conditional = state.conditional;
    if (conditional.depth <= 0) return nullptr;
    return &conditional.levels[static_cast<std::size_t>(conditional.depth - 1)];
}

std::int32_t side_value(AsmState& state, std::string_view text) {
    EvalResult result = evaluate_expression(state, text);
    // A side that cannot be evaluated counts as 0, so comparing it with 0 for equality holds.
    return result.code != 0 ? 0 : result.value;
}

bool symbol_defined_in_pass(AsmState& state, std::string_view name) {
    SymbolRecord record;
    // A record that carries the number of another pass does not count as defined.
    return find_symbol_record(state, name, &record) >= 0 && record.pass == state.pass;
}

} // namespace

void if_directive(AsmState& state, std::string_view operand) {
    state.statement.force_list = true;
    ShortText text = strip_spaces(operand);
    std::string_view view = text.view();
    // The order matters: the first entry found anywhere in the text wins. If "<" came before "<=",
    // then "A<=5" would be split into "A" and "=5".
    static constexpr std::array<std::string_view, 6> comparisons{"<>", "<=", ">=", "<", ">", "="};
    bool condition = false;
    bool compared = false;
    for (std::string_view comparison : comparisons) {
        std::size_t at = view.find(comparison);
        if (at == std::string_view::npos) continue;
        std::int32_t left = side_value(state, view.substr(0, at));
        std::int32_t right = side_value(state, view.substr(at + comparison.size()));
        if (comparison == "<>")
            condition = left != right;
        else if (comparison == "<=")
            condition = left <= right;
        else if (comparison == ">=")
            condition = left >= right;
        else if (comparison == "<")
            condition = left < right;
        else if (comparison == ">")
            condition = left > right;
        else
            condition = left == right;
        compared = true;
        break;
    }
    // Without a comparison any nonzero value is true.
    if (!compared) condition = side_value(state, view) != 0;
    open_level(state, condition ? condition_true : condition_false);
}

void ifdef_directive(AsmState& state, std::string_view operand) {
    state.statement.force_list = true;
    open_level(state, symbol_defined_in_pass(state, operand) ? condition_true : condition_false);
}

void ifndef_directive(AsmState& state, std::string_view operand) {
    state.statement.force_list = true;
    open_level(state, symbol_defined_in_pass(state, operand) ? condition_false : condition_true);
}

void skipped_if_directive(AsmState& state) {
    // The level is needed although it stays inactive: its own .ENDIF must have something to pop,
    // or it would close the enclosing level instead.
    open_level(state, skipped_level);
}

void else_directive(AsmState& state) {
    ErrorCode status = 0;
    // A true level goes from 3 to 4 and a false one from 2 to 5. Both results have bit 2 set and
    // bit 1 clear, which is how a second .ELSE is recognised; it leaves the level unchanged.
    std::uint8_t* top = top_level(state);
    if (!top) {
        diagnose(state, errors::no_if, status);
    } else if (*top & 2) {
        *top = *top == condition_true ? after_else_inactive : after_else_active;
    } else if (*top & 4) {
        diagnose(state, errors::too_many_else, status);
    }
}

void endif_directive(AsmState& state) {
    ErrorCode status = 0;
    std::uint8_t* top = top_level(state);
    // With nothing open the stack is left alone, so the depth does not go below zero here.
    if (!top) {
        diagnose(state, errors::no_if, status);
        return;
    }
    *top = 0;
    --state.conditional.depth;
    state.conditional.levels.pop_back();
    state.conditional.opened_at.pop_back();
}

} // namespace vorn
