#include "symbols/token_reader.hpp"

#include <cstring>

#include "base/quoted_text.hpp"
#include "base/short_text.hpp"
#include "base/text_format.hpp"
#include "symbols/term_reader.hpp"

namespace vorn {

// A term character stands for itself unless it calls for a step, or the token
// reader or its raw check treats it apart (quotes, '-', the closing bracket).
void build_char_classes(EvalCacheState& cache, unsigned char local, unsigned char close) {
    std::array<std::uint8_t, 256>& table = cache.char_classes;
    for (std::size_t c = 0; c < table.size(); ++c)
        table[c] = term_run_table[c] || c == local ? 0 : not_plain;
    auto mark = [&](unsigned char c, std::uint8_t bits) {
        table[c] = static_cast<std::uint8_t>(table[c] | bits | not_plain);
    };
    mark(' ', step_space);
    // A symbolic spelling of one character is spelled wherever it stands; one
    // of a doubled character only when doubled.
    for (const SymbolicSpelling& spelling : symbolic_spellings)
        mark(static_cast<unsigned char>(spelling.text.front()),
             spelling.text.size() == 1 ? step_spelled : step_angle);
    mark('*', step_minus_or_pc);
    mark('-', step_minus_or_pc);
    mark('(', step_round);
    mark(')', step_round);
    mark(close, step_groups);
    mark('\'', 0);
    mark('"', 0);
    cache.classes_built_for = local << 8 | close;
}

TokenRead read_tokens(const AsmState& state, const std::array<std::uint8_t, 256>& classes,
                      std::string_view text, bool split_minus, bool raw, TokenList& tokens) {
    TokenTerm* terms = tokens.terms;
    Op* ops = tokens.ops;
    std::size_t count = 0;
    std::size_t inserted = 0;
    std::size_t i = 0;
    const std::size_t length = text.size();
    if (length > ShortText::max_length) return TokenRead::no;
    bool split = false;
    for (;;) {
        std::size_t begin = i;
        if (split) ++i; // the '-' that starts the term after an implied '+'
        bool implied_plus = false;
        while (i < length) {
            char c = text[i];
            const std::uint8_t bits = classes[static_cast<unsigned char>(c)];
            if (!(bits & not_plain)) {
                ++i;
                continue;
            }
            if (raw &&
                (is_quote(c) || (bits & (step_space | step_spelled | step_round | step_groups)) ||
                 ((bits & step_angle) && i + 1 < length && text[i + 1] == c)))
                return TokenRead::needs_steps;
            if (term_run_table[static_cast<unsigned char>(c)]) {
                ++i;
            } else if (is_quote(c)) {
                std::size_t close = text.find(c, i + 1);
                i = close == std::string_view::npos ? length : close + 1;
            } else if (c == '-' && split_minus && i > 0 && i + 1 < length) {
                char next = text[i + 1];
                char before = text[i - 1];
                bool sign = (before == '+' || before == '/' || before == '.' || before == '*') &&
                            i == begin;
                if (next == '+' || next == '.' || next == '/' || next == '*' || sign) {
                    ++i;
                } else if (i == begin) {
                    // a '-' right after an operator the rewrite does not know as one
                    return TokenRead::no;
                } else {
                    implied_plus = true;
                    break;
                }
            } else if (is_operand_char(state, c)) {
                ++i;
            } else {
                break;
            }
        }
        if (i == begin || count == max_terms) return TokenRead::no;
        terms[count++] = {static_cast<std::uint8_t>(begin), static_cast<std::uint8_t>(i - begin)};
        if (i == length) break;
        Op op;
        split = implied_plus;
        if (implied_plus) {
            op = Op::add;
            ++inserted;
        } else {
            char c = text[i];
            if (c == '+')
                op = Op::add, i += 1;
            else if (c == '*') {
                // a '*' that the pc rule takes for the pc is left to the rewriting
                if (i + 1 == length) return TokenRead::no;
                char next = text[i + 1];
                if (next == '*' || next == '+' || next == '.' || next == '/') return TokenRead::no;
                if (next == '-' &&
                    (!operand_table[static_cast<unsigned char>(text[i - 1])] || text[i - 1] == '-'))
                    return TokenRead::no;
                op = Op::mul, i += 1;
            } else if (c == '/')
                op = Op::div, i += 1;
            else if (c == '.') {
                std::size_t row = 0;
                while (row < dotted_operators &&
                       text.substr(i, operator_table[row].text.size()) != operator_table[row].text)
                    ++row;
                if (row == dotted_operators) return TokenRead::no;
                op = operator_table[row].op;
                i += operator_table[row].text.size();
            } else {
                return TokenRead::no;
            }
        }
        ops[count - 1] = op;
    }
    // Each rewrite replaces at least three characters by at most eleven.
    if (length + inserted + 8 * (count - 1) > ShortText::max_length) return TokenRead::no;
    // A term spelled like an operator word between two dotted operators would
    // make the text search see one more operator (".XOR.AND.OR." holds ".AND.").
    for (std::size_t k = 1; k + 1 < count; ++k) {
        if (ops[k - 1] > Op::xor_ || ops[k] > Op::xor_) continue;
        std::string_view word = text.substr(terms[k].begin, terms[k].length);
        for (std::size_t row = 0; row < dotted_operators; ++row)
            if (word == operator_word(row)) return TokenRead::no;
    }

    tokens.count = count;
    return TokenRead::yes;
}

// The tokens' value with each term read from its text.
std::int32_t evaluate_token_texts(AsmState& state, std::string_view text, const TokenList& tokens) {
    return evaluate_tokens(state, tokens.count, tokens.ops, [&](std::size_t k) {
        EvalResult result =
            evaluate_term(state, text.substr(tokens.terms[k].begin, tokens.terms[k].length));
        report_code(state, result.code);
        return result.value;
    });
}

bool tokens_value(AsmState& state, std::string_view text, bool split_minus, std::int32_t& value) {
    TokenList tokens;
    if (read_tokens(state, char_classes(state), text, split_minus, false, tokens) != TokenRead::yes)
        return false;
    value = evaluate_token_texts(state, text, tokens);
    return true;
}

// The characters that begin a symbolic spelling.
constexpr std::array<bool, 256> symbolic_starts = [] {
    std::array<bool, 256> table{};
    for (const SymbolicSpelling& spelling : symbolic_spellings)
        table[static_cast<unsigned char>(spelling.text.front())] = true;
    return table;
}();

bool canonical_text(std::string_view text, char* out, std::size_t& out_length) {
    // The word spellings are the first rows of operator_spellings.
    auto word_at = [&](std::size_t i) -> int {
        for (std::size_t row = 0; row < word_spellings; ++row) {
            std::string_view spelling = operator_spellings[row].text();
            if (text.substr(i, spelling.size()) == spelling) return static_cast<int>(row);
        }
        return -1;
    };
    std::size_t n = 0;
    auto put = [&](std::string_view part) {
        if (n + part.size() > ShortText::max_length) return false;
        std::memcpy(out + n, part.data(), part.size());
        n += part.size();
        return true;
    };
    auto put_char = [&](char c) {
        if (n == ShortText::max_length) return false;
        out[n++] = c;
        return true;
    };
    QuoteState quotes;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (!quotes.outside(c)) { // quoted text is kept as it is
            if (!put_char(c)) return false;
            ++i;
            continue;
        }
        if (c == ' ') {
            int row = word_at(i);
            if (row >= 0) {
                const SpellingRow& spelling = operator_spellings[static_cast<std::size_t>(row)];
                std::size_t end = i + spelling.size;
                if (word_at(end - 1) >= 0) return false;
                if (!put(spelling.canonical())) return false;
                i = end;
            } else {
                ++i; // removed
            }
            continue;
        }
        if (symbolic_starts[static_cast<unsigned char>(c)]) {
            // The first symbolic spelling that stands here, in the order of
            // the rows: a doubled character before the single one.
            const SymbolicSpelling* found = nullptr;
            for (const SymbolicSpelling& spelling : symbolic_spellings) {
                if (text.substr(i, spelling.text.size()) == spelling.text) {
                    found = &spelling;
                    break;
                }
            }
            if (found) {
                if (!put(canonical_text_of(found->op))) return false;
                i += found->text.size();
                continue;
            }
        }
        if (!put_char(c)) return false;
        ++i;
    }
    out_length = n;
    return true;
}

} // namespace vorn
