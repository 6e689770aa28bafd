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

namespace {

// The group code of the prefixes before an opening bracket: a sign, a byte
// prefix and a word prefix, each at most once and in that order; 0 for any
// other text before it.
std::uint8_t group_code(std::string_view before) {
    std::uint8_t prefixes = 0;
    std::size_t i = 0;
    if (i < before.size() && before[i] == '-') prefixes |= prefix_negate, ++i;
    if (i < before.size() && (before[i] == '<' || before[i] == '>'))
        prefixes |= before[i] == '<' ? prefix_low_byte : prefix_high_byte, ++i;
    if (i < before.size() && (before[i] == '!' || before[i] == '^'))
        prefixes |= before[i] == '!' ? prefix_low_word : prefix_high_word, ++i;
    if (i != before.size()) return 0;
    for (std::size_t code = 1; code < group_prefixes.size(); ++code)
        if (group_prefixes[code] == prefixes) return static_cast<std::uint8_t>(code);
    return 0;
}

// Whether a '-' before this character keeps the rewriting from putting a '+'
// before it (with no pc in the text, every '*' is an operator).
bool blocks_plus(char next) {
    return next == '+' || next == '.' || next == '/' || next == '*';
}

} // namespace

TokenRead read_group_tokens(const AsmState& state, const std::array<std::uint8_t, 256>& classes,
                            std::string_view text, TokenList& tokens) {
    const char open = state.encoder.bracket_open;
    const char close = state.encoder.bracket_close;
    const char local = state.modules.local_symbol_char;
    const std::size_t length = text.size();
    if (length > ShortText::max_length) return TokenRead::no;
    if (!((open == '(' && close == ')') || (open == '{' && close == '}'))) return TokenRead::no;
    // A local-symbol character that is a sign or an operator would be a name
    // character next to a bracket.
    if (local == '-' || local == '+' || local == '.') return TokenRead::no;

    // The groups in the order of their closing brackets, and where the group
    // of each opening bracket closes. Quotes must close: a bracket after an
    // open quote is quoted.
    std::uint8_t group_open[max_terms];
    std::uint8_t group_close[max_terms];
    std::uint8_t closing[ShortText::max_length];
    std::uint8_t pending[max_terms];
    std::size_t depth = 0;
    std::size_t groups = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (is_quote(c)) {
            i = text.find(c, i + 1);
            if (i == std::string_view::npos) return TokenRead::no;
        } else if (c == open) {
            if (depth == max_terms) return TokenRead::no;
            pending[depth++] = static_cast<std::uint8_t>(i);
        } else if (c == close) {
            if (depth == 0 || groups + 1 == max_terms) return TokenRead::no;
            const std::uint8_t at = pending[--depth];
            group_open[groups] = at;
            group_close[groups++] = static_cast<std::uint8_t>(i);
            closing[at] = static_cast<std::uint8_t>(i);
        }
    }
    if (depth != 0 || groups == 0) return TokenRead::no;

    TokenTerm* terms = tokens.terms;
    std::uint8_t codes[max_terms];
    std::uint8_t links[max_terms]; // after each term
    std::size_t count = 0;
    std::size_t inserted = 0;
    // One segment, text[from .. to): the terms as read_tokens reads them after
    // the rewrite of '-', with the whole text around them.
    auto read_segment = [&](std::size_t from, std::size_t to) {
        const std::size_t first = count;
        std::size_t i = from;
        bool split = false;
        for (;;) {
            const std::size_t begin = i;
            if (split) ++i; // the '-' that starts the term after an implied '+'
            bool implied_plus = false;
            std::uint8_t code = 0;
            while (i < to) {
                const char c = text[i];
                if (!(classes[static_cast<unsigned char>(c)] & not_plain) ||
                    term_run_table[static_cast<unsigned char>(c)]) {
                    ++i;
                } else if (is_quote(c)) {
                    i = text.find(c, i + 1) + 1; // it closes
                } else if (c == '-' && i > 0 && i + 1 < length) {
                    const char before = text[i - 1];
                    const bool sign = (before == '+' || before == '/' || before == '.' ||
                                       before == '*' || before == open) &&
                                      i == begin;
                    if (blocks_plus(text[i + 1]) || sign) {
                        ++i;
                    } else if (i == begin) {
                        return false;
                    } else {
                        implied_plus = true;
                        break;
                    }
                } else if (c == open) {
                    code = group_code(text.substr(begin, i - begin));
                    if (code == 0) return false;
                    i = closing[i] + std::size_t{1};
                    break;
                } else if (is_operand_char(state, c)) {
                    ++i;
                } else {
                    break;
                }
            }
            if (i == begin || count == max_terms) return false;
            terms[count] = {static_cast<std::uint8_t>(begin), static_cast<std::uint8_t>(i - begin)};
            codes[count++] = code;
            if (i == to) break;
            Op op;
            split = implied_plus;
            const char c = text[i];
            if (implied_plus || (code != 0 && c == '-')) {
                // After a group, a '-' is the next term's sign after an implied
                // '+'; where the rewriting puts none, the bracket stands beside
                // an operand.
                if (!implied_plus && (i + 1 == length || blocks_plus(text[i + 1]))) return false;
                split = true;
                op = Op::add;
                ++inserted;
            } else if (c == '+') {
                op = Op::add, i += 1;
            } else if (c == '*') {
                // the pc ('*' last, before an operator, or before a '-' after a
                // '-') is left to the rewriting
                if (i + 1 == length) return false;
                const char next = text[i + 1];
                if (next == '*' || next == '+' || next == '.' || next == '/') return false;
                if (next == '-' && text[i - 1] == '-') return false;
                op = Op::mul, i += 1;
            } else if (c == '/') {
                op = Op::div, i += 1;
            } else if (c == '.') {
                std::size_t row = 0;
                while (row < dotted_operators &&
                       text.substr(i, operator_table[row].text.size()) != operator_table[row].text)
                    ++row;
                if (row == dotted_operators) return false;
                op = operator_table[row].op;
                i += operator_table[row].text.size();
            } else {
                return false;
            }
            links[count - 1] = static_cast<std::uint8_t>(op);
        }
        // A term spelled like an operator word between two dotted operators
        // would make the text search see one more operator.
        for (std::size_t k = first + 1; k + 1 < count; ++k) {
            if (codes[k] != 0 || links[k - 1] > static_cast<std::uint8_t>(Op::xor_) ||
                links[k] > static_cast<std::uint8_t>(Op::xor_))
                continue;
            std::string_view word = text.substr(terms[k].begin, terms[k].length);
            for (std::size_t row = 0; row < dotted_operators; ++row)
                if (word == operator_word(row)) return false;
        }
        return true;
    };
    for (std::size_t g = 0; g < groups; ++g) {
        if (!read_segment(group_open[g] + std::size_t{1}, group_close[g])) return TokenRead::no;
        links[count - 1] = group_separator;
    }
    if (!read_segment(0, length)) return TokenRead::no;
    // Each group or operation replaced by its value adds at most eight characters.
    if (length + inserted + 8 * (count - 1) > ShortText::max_length) return TokenRead::no;

    if (count == 2) {
        // One group of one term with prefixes: a plain reference to it comes
        // between, which changes nothing, so that the one- and two-term lists
        // evaluate_tokens works off itself are flat.
        terms[2] = terms[1];
        codes[2] = codes[1];
        links[1] = group_separator;
        codes[1] = 1;
        count = 3;
    }
    for (std::size_t k = 0; k + 1 < count; ++k)
        tokens.ops[k] = static_cast<Op>(links[k] | codes[k + 1] << group_code_shift);
    tokens.count = count;
    return TokenRead::yes;
}

std::int32_t prefixed_negative_group(AsmState& state, std::uint8_t prefixes, std::int32_t value) {
    char text[16];
    std::size_t n = 0;
    if (prefixes & prefix_negate) text[n++] = '-';
    if (prefixes & (prefix_low_byte | prefix_high_byte))
        text[n++] = prefixes & prefix_low_byte ? '<' : '>';
    if (prefixes & (prefix_low_word | prefix_high_word))
        text[n++] = prefixes & prefix_low_word ? '!' : '^';
    const ShortText digits = int_text(value);
    for (char c : digits.view())
        text[n++] = c;
    EvalResult result = evaluate_term(state, std::string_view(text, n));
    report_code(state, result.code);
    return result.value;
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
    // The rewriting replaces the spellings before it removes the spaces: the
    // text it cuts at 255 bytes on the way is read by the rewriting alone.
    std::size_t grown = text.size();
    auto grows = [&](std::size_t from, std::size_t to) {
        grown += to - from; // a canonical form is never shorter
        return grown <= ShortText::max_length;
    };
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
                if (!grows(spelling.size, spelling.canonical().size())) return false;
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
                if (!grows(found->text.size(), canonical_text_of(found->op).size())) return false;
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
