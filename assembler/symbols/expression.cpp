#include "symbols/expression.hpp"

#include <array>
#include <cstring>

#include "driver/asm_state.hpp"
#include "driver/text_format.hpp"
#include "symbols/symbol_table.hpp"

namespace {

// A rewrite buffer of at most 255 characters with the quote mask of its text:
// quoted[i] is set for every character of a quoted constant, quotes included,
// so that nothing inside one is taken as an operator, bracket or pc.
struct Work {
    ShortText text;
    bool any_quotes = false;
    std::array<bool, ShortText::max_length + 1> quoted; // valid when any_quotes

    bool is_quoted(std::size_t i) const { return any_quotes && quoted[i]; }

    void mark_quotes() {
        any_quotes = false;
        for (std::size_t i = 0; i < text.size() && !any_quotes; ++i)
            any_quotes = text[i] == '\'' || text[i] == '"';
        if (!any_quotes) return;
        char open = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (open != 0) {
                quoted[i] = true;
                if (c == open) open = 0;
            } else if (c == '\'' || c == '"') {
                quoted[i] = true;
                open = c;
            } else {
                quoted[i] = false;
            }
        }
    }
    // First occurrence of pattern outside quotes, or npos.
    std::size_t find(std::string_view pattern, std::size_t from = 0) const {
        std::string_view view = text.view();
        for (std::size_t at = view.find(pattern, from); at != std::string_view::npos;
             at = view.find(pattern, at + 1)) {
            if (!is_quoted(at)) return at;
        }
        return std::string_view::npos;
    }
    void replace(std::size_t pos, std::size_t count, std::string_view with) {
        text.replace(pos, count, with);
        mark_quotes();
    }
};

bool is_operand_char(const AsmState& state, char c) {
    switch (c) {
    case '!': case '$': case '%': case '-': case '<': case '>': case '^': case '_':
        return true;
    default:
        return is_digit(c) || is_upper_letter(c) || c == state.modules.local_symbol_char;
    }
}

bool is_name_char(const AsmState& state, char c) {
    return is_digit(c) || is_upper_letter(c) || c == '_' || c == state.modules.local_symbol_char;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> operator_spellings{{
    {" SHL ", ".SHL."},
    {" SHR ", ".SHR."},
    {" AND ", ".AND."},
    {" OR ", ".OR."},
    {" XOR ", ".XOR."},
    {"<<", ".SHL."},
    {">>", ".SHR."},
    {"&&", ".AND."},
    {"||", ".OR."},
    {"&", ".AND."},
    {"|", ".OR."},
}};

enum class Op { shl, shr, and_, or_, xor_, mul, div, add };

struct OperatorRow {
    std::string_view text;
    Op op;
};

// The order in which operators are worked off is the precedence.
constexpr std::array<OperatorRow, 8> operator_table{{
    {".SHL.", Op::shl},
    {".SHR.", Op::shr},
    {".AND.", Op::and_},
    {".OR.", Op::or_},
    {".XOR.", Op::xor_},
    {"*", Op::mul},
    {"/", Op::div},
    {"+", Op::add},
}};

std::int32_t apply(AsmState& state, Op op, std::int32_t left, std::int32_t right) {
    auto l = static_cast<std::uint32_t>(left);
    auto r = static_cast<std::uint32_t>(right);
    switch (op) {
    case Op::shl: return static_cast<std::int32_t>(l << (r & 31));
    case Op::shr: return static_cast<std::int32_t>(l >> (r & 31));
    case Op::and_: return static_cast<std::int32_t>(l & r);
    case Op::or_: return static_cast<std::int32_t>(l | r);
    case Op::xor_: return static_cast<std::int32_t>(l ^ r);
    case Op::mul: return static_cast<std::int32_t>(l * r);
    case Op::div:
        if (right == 0) {
            ErrorCode status = 0;
            diagnose(state, errors::division_by_zero, status);
            return 0;
        }
        if (left == INT32_MIN && right == -1) return INT32_MIN; // wraps like the other operators
        return left / right;
    case Op::add: return static_cast<std::int32_t>(l + r);
    }
    return 0;
}

void report(AsmState& state, ErrorCode code) {
    ErrorCode status = 0;
    diagnose(state, code, status);
}

// Decimal digits as a magnitude; fails on a non-digit or a magnitude above limit.
bool parse_decimal(std::string_view digits, std::uint32_t limit, std::uint32_t& value) {
    std::uint64_t total = 0;
    for (char c : digits) {
        if (!is_digit(c)) return false;
        total = total * 10 + static_cast<std::uint64_t>(c - '0');
        if (total > limit) return false;
    }
    value = static_cast<std::uint32_t>(total);
    return !digits.empty();
}

DigitsResult parse_digits(std::string_view digits, std::uint32_t radix) {
    DigitsResult result;
    std::uint32_t weight = 1;
    std::uint32_t total = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        char c = digits[i];
        std::uint32_t digit;
        if (is_digit(c)) digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else digit = radix;
        if (digit >= radix) {
            result.bad_position = static_cast<int>(i + 1);
            break;
        }
        total += digit * weight;
        weight *= radix;
    }
    result.value = static_cast<std::int32_t>(total);
    return result;
}

EvalResult symbol_value(AsmState& state, std::string_view name) {
    SymbolRecord record;
    std::int32_t number;
    if (name[0] == '+' || name[0] == '-') {
        std::int32_t position = find_relative_label(state, name, &record);
        number = position < 0 ? -1
                              : static_cast<std::int32_t>(
                                    record_number_at(state, static_cast<std::uint32_t>(position)));
    } else {
        number = find_symbol_record(state, name, &record);
    }
    if (number < 0) return {0, errors::symbol_not_found};
    note_symbol_read(state, static_cast<std::uint32_t>(number), record);
    return {record.value, 0};
}

// Characters of operand runs other than the local-symbol character.
constexpr std::array<bool, 256> operand_table = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("!$%-<>^_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        table[c] = true;
    return table;
}();

// A text of operand characters only, with at most a leading '-' and no
// operator spelled with them: one term, nothing to rewrite.
bool is_single_term(const AsmState& state, std::string_view text) {
    const char local = state.modules.local_symbol_char;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!operand_table[static_cast<unsigned char>(c)] && c != local) return false;
        if (c == '-' && i > 0) return false;
        if ((c == '<' || c == '>') && i + 1 < text.size() && text[i + 1] == c) return false;
    }
    return true;
}



// The rewriting of a flat text, done on a token list where that gives the same
// values, reports and report order: terms separated by well-formed operators,
// no empty operand, and short enough that no rewrite could reach the 255 cut.
// With split_minus the text has not been through the rewrite of '-' yet, and a
// '-' inside a term starts a new term after an implied '+', as that rewrite
// would insert. Each level of operator_table is worked off left to right,
// evaluating a term when an operation first uses it, as the rewriting does.
// False (nothing evaluated, nothing reported) for any other text.
bool tokens_value(AsmState& state, std::string_view text, bool split_minus, std::int32_t& value) {
    constexpr std::size_t max_terms = 64;
    struct Term {
        std::uint16_t begin;
        std::uint16_t length;
        bool evaluated;
        std::int32_t value;
    };
    Term terms[max_terms]; // filled as the text is read
    Op ops[max_terms];
    const char local = state.modules.local_symbol_char;
    std::size_t count = 0;
    std::size_t inserted = 0;
    std::size_t i = 0;
    const std::size_t length = text.size();
    if (length > ShortText::max_length) return false;
    bool split = false;
    for (;;) {
        std::size_t begin = i;
        if (split) ++i; // the '-' that starts the term after an implied '+'
        bool implied_plus = false;
        while (i < length) {
            char c = text[i];
            if (c == '\'' || c == '"') {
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
                    return false;
                } else {
                    implied_plus = true;
                    break;
                }
            } else if (operand_table[static_cast<unsigned char>(c)] || c == local) {
                ++i;
            } else {
                break;
            }
        }
        if (i == begin || count == max_terms) return false;
        terms[count++] = {static_cast<std::uint16_t>(begin), static_cast<std::uint16_t>(i - begin),
                          false, 0};
        if (i == length) break;
        Op op;
        split = implied_plus;
        if (implied_plus) {
            op = Op::add;
            ++inserted;
        } else {
            char c = text[i];
            if (c == '+') op = Op::add, i += 1;
            else if (c == '*') {
                // a '*' that the pc rule takes for the pc is left to the rewriting
                if (i + 1 == length) return false;
                char next = text[i + 1];
                if (next == '*' || next == '+' || next == '.' || next == '/') return false;
                if (next == '-' && (!operand_table[static_cast<unsigned char>(text[i - 1])] ||
                                    text[i - 1] == '-'))
                    return false;
                op = Op::mul, i += 1;
            }
            else if (c == '/') op = Op::div, i += 1;
            else if (c == '.') {
                std::size_t row = 0;
                while (row < 5 && text.substr(i, operator_table[row].text.size()) !=
                                      operator_table[row].text)
                    ++row;
                if (row == 5) return false;
                op = operator_table[row].op;
                i += operator_table[row].text.size();
            } else {
                return false;
            }
        }
        ops[count - 1] = op;
    }
    // Each rewrite replaces at least three characters by at most eleven.
    if (length + inserted + 8 * (count - 1) > ShortText::max_length) return false;
    // A term spelled like an operator word between two dotted operators would
    // make the text search see one more operator (".XOR.AND.OR." holds ".AND.").
    for (std::size_t k = 1; k + 1 < count; ++k) {
        if (ops[k - 1] > Op::xor_ || ops[k] > Op::xor_) continue;
        std::string_view word = text.substr(terms[k].begin, terms[k].length);
        if (word == "SHL" || word == "SHR" || word == "AND" || word == "OR" || word == "XOR")
            return false;
    }

    auto settle = [&](Term& term) {
        if (term.evaluated) return;
        EvalResult result = evaluate_term(state, text.substr(term.begin, term.length));
        report(state, result.code);
        term.value = result.value;
        term.evaluated = true;
    };
    for (const OperatorRow& row : operator_table) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k + 1 < count; ++k) {
            if (ops[k] == row.op) {
                settle(terms[kept]);
                settle(terms[k + 1]);
                terms[kept].value = apply(state, row.op, terms[kept].value, terms[k + 1].value);
            } else {
                ops[kept] = ops[k];
                terms[++kept] = terms[k + 1];
            }
        }
        count = kept + 1;
        if (count == 1) break;
    }
    settle(terms[0]);
    value = terms[0].value;
    return true;
}

bool shortcuts_on = true; // off only for the reference evaluation

// The operator spellings replaced and the spaces removed in one walk, where that
// is what the replacement row by row gives: false when two spelled words share
// a space (then the order of the rows decides) or the result would pass 255.
bool canonical_text(std::string_view text, char* out, std::size_t& out_length) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> words{{
        {" SHL ", ".SHL."}, {" SHR ", ".SHR."}, {" AND ", ".AND."}, {" OR ", ".OR."},
        {" XOR ", ".XOR."}}};
    auto word_at = [&](std::size_t i) -> int {
        for (int row = 0; row < 5; ++row)
            if (text.substr(i, words[row].first.size()) == words[row].first) return row;
        return -1;
    };
    std::size_t n = 0;
    auto put = [&](std::string_view part) {
        if (n + part.size() > ShortText::max_length) return false;
        std::memcpy(out + n, part.data(), part.size());
        n += part.size();
        return true;
    };
    char open = 0;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (open != 0) {
            if (c == open) open = 0;
            if (!put(std::string_view(&c, 1))) return false;
            ++i;
            continue;
        }
        if (c == '\'' || c == '"') {
            open = c;
            if (!put(std::string_view(&c, 1))) return false;
            ++i;
            continue;
        }
        if (c == ' ') {
            int row = word_at(i);
            if (row >= 0) {
                std::size_t end = i + words[row].first.size();
                if (word_at(end - 1) >= 0) return false;
                if (!put(words[row].second)) return false;
                i = end;
            } else {
                ++i; // removed
            }
            continue;
        }
        std::string_view canonical;
        std::size_t width = 1;
        char next = i + 1 < text.size() ? text[i + 1] : 0;
        if (c == '<' && next == '<') canonical = ".SHL.", width = 2;
        else if (c == '>' && next == '>') canonical = ".SHR.", width = 2;
        else if (c == '&') canonical = ".AND.", width = next == '&' ? 2 : 1;
        else if (c == '|') canonical = ".OR.", width = next == '|' ? 2 : 1;
        if (canonical.empty()) canonical = std::string_view(&text[i], 1);
        if (!put(canonical)) return false;
        i += width;
    }
    out_length = n;
    return true;
}

std::int32_t rewrite_flat(AsmState& state, Work& work);

// Evaluates a text without groups.
std::int32_t flat_value(AsmState& state, Work& work) {
    std::int32_t fast = 0;
    if (shortcuts_on && tokens_value(state, work.text.view(), false, fast)) return fast;
    return rewrite_flat(state, work);
}

// The rewriting itself: each operation is replaced in the text by its result.
std::int32_t rewrite_flat(AsmState& state, Work& work) {
    for (const OperatorRow& row : operator_table) {
        for (std::size_t at = work.find(row.text); at != std::string_view::npos;
             at = work.find(row.text)) {
            std::size_t begin = at;
            while (begin > 0 && (work.is_quoted(begin - 1) || is_operand_char(state, work.text[begin - 1])))
                --begin;
            std::size_t end = at + row.text.size();
            while (end < work.text.size() && (work.is_quoted(end) || is_operand_char(state, work.text[end])))
                ++end;
            std::string_view text = work.text.view();
            std::string_view left_text = text.substr(begin, at - begin);
            std::string_view right_text = text.substr(at + row.text.size(), end - at - row.text.size());
            EvalResult left{};
            // A '+' with nothing before it is a sign.
            if (!(left_text.empty() && row.op == Op::add && begin == 0)) {
                left = evaluate_term(state, left_text);
                report(state, left.code);
            }
            EvalResult right = evaluate_term(state, right_text);
            report(state, right.code);
            std::int32_t value = apply(state, row.op, left.value, right.value);
            work.replace(begin, end - begin, int_text(value).view());
        }
    }
    EvalResult last = evaluate_term(state, work.text.view());
    report(state, last.code);
    return last.value;
}

// Removes spaces outside quotes.
void strip_unquoted_spaces(Work& work) {
    ShortText out;
    for (std::size_t i = 0; i < work.text.size(); ++i) {
        if (work.text[i] != ' ' || work.is_quoted(i)) out.push_back(work.text[i]);
    }
    work.text = out;
    work.mark_quotes();
}

// Subtraction becomes addition of a negated term, and the pc symbol becomes
// its decimal value, in one walk over the text.
void rewrite_minus_and_pc(AsmState& state, Work& work) {
    const std::string_view text = work.text.view();
    const std::size_t length = text.size();
    const char open = state.encoder.bracket_open;
    auto is_pc = [&](std::size_t i) {
        if (text[i] != '*' || work.is_quoted(i)) return false;
        if (i == 0 || i + 1 == length) return true;
        char next = text[i + 1];
        if (next == '*' || next == '+' || next == '.' || next == '/') return true;
        // "(*-2)" and "+*-2": a '*' with no operand before it is the pc too.
        if (next == '-') {
            char before = text[i - 1];
            return !(is_operand_char(state, before) && before != '-') && !work.is_quoted(i - 1) &&
                   before != state.encoder.bracket_close;
        }
        return false;
    };
    ShortText out;
    ShortText pc_text = int_text(state.pc);
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (work.is_quoted(i)) {
            out.push_back(c);
            continue;
        }
        if (c == '*' && is_pc(i)) {
            out.append(pc_text.view());
            continue;
        }
        if (c == '-' && i > 0 && i + 1 < length) {
            char next = text[i + 1];
            bool next_blocks = next == '+' || next == '.' || next == '/' ||
                               (next == '*' && !is_pc(i + 1));
            char before = text[i - 1];
            // After an operator or an opening bracket the '-' is the term's sign.
            bool is_sign = !work.is_quoted(i - 1) &&
                           (before == '+' || before == '/' || before == '.' || before == open ||
                            (before == '*' && !is_pc(i - 1)));
            if (!next_blocks && !is_sign) out.push_back('+');
        }
        out.push_back(c);
    }
    work.text = out;
    work.mark_quotes();
}

// A '(' after a name or number, or a ')' before one, is malformed.
bool bad_bracket_neighbours(AsmState& state, const Work& work) {
    bool bad = false;
    const std::string_view text = work.text.view();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (work.is_quoted(i)) continue;
        if (text[i] == '(' && i > 0 && !work.is_quoted(i - 1) && is_name_char(state, text[i - 1])) {
            report(state, errors::invalid_character);
            bad = true;
        }
        if (text[i] == ')' && i + 1 < text.size() && !work.is_quoted(i + 1) &&
            is_operand_char(state, text[i + 1])) {
            report(state, errors::invalid_character);
            bad = true;
        }
    }
    return bad;
}

} // namespace

DigitsResult parse_hex_digits(std::string_view digits) { return parse_digits(digits, 16); }

DigitsResult parse_binary_digits(std::string_view digits) { return parse_digits(digits, 2); }

EvalResult evaluate_term(AsmState& state, std::string_view text) {
    const std::string_view term = text;
    if (text.empty()) return {0, errors::invalid_character};
    bool negate = false;
    // A '-' is a sign unless the text is a relative-label name ('-', '--', '-+' ...).
    if (text.size() > 1 && text[0] == '-' && text[1] != '-' && text[1] != '+') {
        negate = true;
        text.remove_prefix(1);
    }
    char byte_prefix = 0;
    if (!text.empty() && (text[0] == '<' || text[0] == '>')) {
        byte_prefix = text[0];
        text.remove_prefix(1);
    }
    char word_prefix = 0;
    if (!text.empty() && (text[0] == '!' || text[0] == '^')) {
        word_prefix = text[0];
        text.remove_prefix(1);
    }
    if (text.empty()) return {0, errors::invalid_character};

    EvalResult result;
    const char first = text[0];
    const char last = text.back();
    if (first == '$' || (is_digit(first) && last == 'H')) {
        DigitsResult digits = parse_hex_digits(first == '$' ? text.substr(1)
                                                            : text.substr(0, text.size() - 1));
        result = {digits.value, digits.bad_position != 0 ? errors::invalid_character : ErrorCode{0}};
    } else if (first == '%' || ((first == '0' || first == '1') && last == 'B')) {
        DigitsResult digits = parse_binary_digits(first == '%' ? text.substr(1)
                                                               : text.substr(0, text.size() - 1));
        result = {digits.value, digits.bad_position != 0 ? errors::invalid_character : ErrorCode{0}};
    } else if (first == '\'' || first == '"') {
        if (text.size() < 3) {
            // An unclosed one-character constant: its character, and 110.
            result.value = text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0;
            result.code = errors::invalid_character;
        } else {
            result.value = static_cast<unsigned char>(text[1]);
            if (text[2] != first) {
                result.value += static_cast<unsigned char>(text[2]) * 256;
                if (text.size() < 4 || text[3] != first) result.code = errors::invalid_character;
            }
        }
    } else if (!is_digit(first)) {
        if (first == '+' || first == '-' || is_name_char(state, first) ) result = symbol_value(state, text);
        else result.code = errors::symbol_not_found;
    } else {
        std::uint32_t magnitude = 0;
        // The decimal text of -2147483648 reads back as itself.
        std::uint32_t limit = negate && byte_prefix == 0 && word_prefix == 0 ? 2147483648u
                                                                               : 2147483647u;
        if (parse_decimal(text, limit, magnitude)) {
            result.value = static_cast<std::int32_t>(magnitude);
        } else {
            result.code = errors::invalid_character;
            state.console << result.code << '|' << term << '|' << state.lines.statement_number
                          << '|' << term.size() << '\n';
        }
    }

    auto bits = static_cast<std::uint32_t>(result.value);
    if (word_prefix == '!') bits &= 0xFFFF;
    if (word_prefix == '^') bits = (bits >> 16) & 0xFFFF;
    if (byte_prefix == '<') bits &= 0xFF;
    if (byte_prefix == '>') bits = (bits >> 8) & 0xFF;
    if (negate) bits = 0u - bits;
    result.value = static_cast<std::int32_t>(bits);
    return result;
}

std::int32_t evaluate_flat_by_rewriting(AsmState& state, std::string_view text) {
    Work work;
    work.text = ShortText(text);
    work.mark_quotes();
    return rewrite_flat(state, work);
}

EvalResult evaluate_expression_by_rewriting(AsmState& state, std::string_view text) {
    shortcuts_on = false;
    EvalResult result = evaluate_expression(state, text);
    shortcuts_on = true;
    return result;
}

std::int32_t evaluate_flat(AsmState& state, std::string_view text) {
    Work work;
    work.text = ShortText(text);
    work.mark_quotes();
    return flat_value(state, work);
}

EvalResult evaluate_expression(AsmState& state, std::string_view text) {
    // A relative-label operand: '-', '--', '+', '+++' ...
    if (!text.empty() && (text[0] == '+' || text[0] == '-') &&
        (text.size() == 1 || text[1] == text[0])) {
        ShortText name = strip_spaces(text);
        EvalResult result = evaluate_term(state, name.view());
        if (result.code != 0) {
            ErrorCode status = 0;
            diagnose(state, result.code, status);
            result.value = 0;
        }
        return result;
    }
    if (shortcuts_on && is_single_term(state, text)) {
        EvalResult term = evaluate_term(state, text);
        report(state, term.code);
        return {term.value, 0};
    }

    const char open = state.encoder.bracket_open;
    const char close = state.encoder.bracket_close;
    // Which rewriting steps can change anything: the others are skipped.
    bool spaces = false, spelled = false, minus_or_pc = false, round = false, groups = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (operand_table[static_cast<unsigned char>(c)] && c != '-' && c != '<' && c != '>')
            continue; // the common case: nothing to note
        spaces |= c == ' ';
        spelled |= c == '&' || c == '|' ||
                   ((c == '<' || c == '>') && i + 1 < text.size() && text[i + 1] == c);
        minus_or_pc |= c == '*' || (c == '-' && i > 0);
        round |= c == '(' || c == ')';
        groups |= c == close;
    }

    if (shortcuts_on) {
        // The token reader splits at a '-' itself and leaves the pc to the rewriting.
        std::string_view flat = text;
        char canonical[ShortText::max_length];
        std::size_t length = 0;
        bool readable = true;
        if (spaces || spelled) {
            readable = canonical_text(text, canonical, length);
            flat = std::string_view(canonical, length);
        }
        if (readable && (round || groups)) {
            // One group around the whole text, with no bracket inside, is its content:
            // nothing stands beside it, and its value is the result.
            readable = flat.size() >= 2 && flat.front() == open && flat.back() == close &&
                       flat[flat.size() - 2] != '-';
            if (readable) flat = flat.substr(1, flat.size() - 2);
            for (std::size_t i = 0; readable && i < flat.size(); ++i) {
                char c = flat[i];
                readable = c != '(' && c != ')' && c != open && c != close && c != '\'' &&
                           c != '"';
            }
        }
        std::int32_t value = 0;
        if (readable && tokens_value(state, flat, minus_or_pc || round || groups || spaces, value))
            return {value, 0};
    }

    Work work;
    work.text = ShortText(text);
    work.mark_quotes();
    if (spaces || spelled) {
        for (const auto& [spelling, canonical] : operator_spellings) {
            for (std::size_t at = work.find(spelling); at != std::string_view::npos;
                 at = work.find(spelling, at)) {
                work.replace(at, spelling.size(), canonical);
            }
        }
    }
    if (spaces) strip_unquoted_spaces(work);
    if (minus_or_pc) rewrite_minus_and_pc(state, work);
    if (round && bad_bracket_neighbours(state, work) && state.pass != 1) return {0, 0};
    if (!groups) return {flat_value(state, work), 0};

    for (std::size_t end = work.find(std::string_view(&close, 1)); end != std::string_view::npos;
         end = work.find(std::string_view(&close, 1))) {
        std::size_t begin = end;
        while (begin > 0 && (work.text[begin - 1] != open || work.is_quoted(begin - 1))) --begin;
        if (begin == 0) {
            report(state, errors::missing_opening_bracket);
            return {0, 0};
        }
        --begin; // at the opening character
        std::int32_t value =
            evaluate_flat(state, work.text.view().substr(begin + 1, end - begin - 1));
        // "-(-2)" is 2, not the relative-label name "--2".
        if (value < 0 && begin > 0 && work.text[begin - 1] == '-' && !work.is_quoted(begin - 1)) {
            --begin;
            value = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
        }
        work.replace(begin, end - begin + 1, int_text(value).view());
    }
    return {flat_value(state, work), 0};
}
