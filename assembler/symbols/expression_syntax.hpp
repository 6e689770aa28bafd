// The expression language's spellings, shared by the readers of symbols/: the
// binary operators in the order they are worked off, their spelled forms, and
// the characters that make up an operand.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/asm_state.hpp"
#include "base/diagnostics.hpp"
#include "base/text_format.hpp"

namespace vorn {

enum class Op : std::uint8_t { shl, shr, and_, or_, xor_, mul, div, add };

struct OperatorRow {
    std::string_view text; // the canonical form
    Op op;
};

// The order in which operators are worked off is the precedence. Indexed by Op.
inline constexpr std::array<OperatorRow, 8> operator_table{{
    {".SHL.", Op::shl},
    {".SHR.", Op::shr},
    {".AND.", Op::and_},
    {".OR.", Op::or_},
    {".XOR.", Op::xor_},
    {"*", Op::mul},
    {"/", Op::div},
    {"+", Op::add},
}};

constexpr bool rows_follow_ops() {
    for (std::size_t row = 0; row < operator_table.size(); ++row)
        if (static_cast<std::size_t>(operator_table[row].op) != row) return false;
    return true;
}
static_assert(rows_follow_ops());

constexpr std::string_view canonical_text_of(Op op) {
    return operator_table[static_cast<std::size_t>(op)].text;
}

// The dotted operators lead the table; each can also be written as its word.
inline constexpr std::size_t dotted_operators = [] {
    std::size_t count = 0;
    while (operator_table[count].text.front() == '.')
        ++count;
    return count;
}();

// The word of a dotted operator: ".SHL." -> "SHL".
constexpr std::string_view operator_word(std::size_t row) {
    std::string_view text = operator_table[row].text;
    return text.substr(1, text.size() - 2);
}

// A spelling that the rewriting replaces by the canonical form of its operator.
struct SpellingRow {
    char bytes[8] = {};
    std::uint8_t size = 0;
    Op op = Op::add;

    constexpr std::string_view text() const { return std::string_view(bytes, size); }
    constexpr std::string_view canonical() const { return canonical_text_of(op); }
};

struct SymbolicSpelling {
    std::string_view text;
    Op op;
};

// The symbolic spellings, in the order they are replaced; a doubled character
// is replaced before the single one.
inline constexpr std::array<SymbolicSpelling, 6> symbolic_spellings{{
    {"<<", Op::shl},
    {">>", Op::shr},
    {"&&", Op::and_},
    {"||", Op::or_},
    {"&", Op::and_},
    {"|", Op::or_},
}};

// Rows applied in this order: each dotted operator's word with one space on
// each side (" SHL "), then the symbolic spellings.
inline constexpr std::size_t word_spellings = dotted_operators;
inline constexpr std::array<SpellingRow, word_spellings + symbolic_spellings.size()>
    operator_spellings = [] {
        std::array<SpellingRow, word_spellings + symbolic_spellings.size()> rows{};
        auto put = [](SpellingRow& row, std::string_view text) {
            for (char c : text)
                row.bytes[row.size++] = c;
        };
        for (std::size_t k = 0; k < word_spellings; ++k) {
            put(rows[k], " ");
            put(rows[k], operator_word(k));
            put(rows[k], " ");
            rows[k].op = operator_table[k].op;
        }
        for (std::size_t k = 0; k < symbolic_spellings.size(); ++k) {
            put(rows[word_spellings + k], symbolic_spellings[k].text);
            rows[word_spellings + k].op = symbolic_spellings[k].op;
        }
        return rows;
    }();

constexpr std::array<bool, 256> char_table(std::string_view chars) {
    std::array<bool, 256> table{};
    for (unsigned char c : chars)
        table[c] = true;
    return table;
}

// Characters of operand runs other than the local-symbol character.
inline constexpr std::array<bool, 256> operand_table =
    char_table("!$%-<>^_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
// The same without '-': a term's characters that the token reader passes over
// without a further look.
inline constexpr std::array<bool, 256> term_run_table =
    char_table("!$%<>^_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

inline bool is_operand_char(const AsmState& state, char c) {
    return operand_table[static_cast<unsigned char>(c)] || c == state.modules.local_symbol_char;
}

inline bool is_name_char(const AsmState& state, char c) {
    return is_digit(c) || is_upper_letter(c) || c == '_' || c == state.modules.local_symbol_char;
}

inline void report_code(AsmState& state, ErrorCode code) {
    if (code == 0) return; // nothing to report, and diagnose would change nothing
    ErrorCode status = 0;
    diagnose(state, code, status);
}

// One binary operation; shift counts use their low 5 bits, and '/' by 0
// reports 105 and gives 0.
inline std::int32_t apply_operator(AsmState& state, Op op, std::int32_t left, std::int32_t right) {
    auto l = static_cast<std::uint32_t>(left);
    auto r = static_cast<std::uint32_t>(right);
    switch (op) {
    case Op::shl:
        return static_cast<std::int32_t>(l << (r & 31));
    case Op::shr:
        return static_cast<std::int32_t>(l >> (r & 31));
    case Op::and_:
        return static_cast<std::int32_t>(l & r);
    case Op::or_:
        return static_cast<std::int32_t>(l | r);
    case Op::xor_:
        return static_cast<std::int32_t>(l ^ r);
    case Op::mul:
        return static_cast<std::int32_t>(l * r);
    case Op::div:
        if (right == 0) {
            report_code(state, errors::division_by_zero);
            return 0;
        }
        if (left == INT32_MIN && right == -1) return INT32_MIN; // wraps like the other operators
        return left / right;
    case Op::add:
        return static_cast<std::int32_t>(l + r);
    }
    return 0;
}

} // namespace vorn
