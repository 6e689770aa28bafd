// The language's own reading of an expression: the text is rewritten step by
// step, operator spellings, the pc, groups and binary operations replaced by
// decimal text, until one term is left. The token reader and the cache take
// over where they give the same result.
#include "symbols/expression.hpp"

#include <array>

#include "base/asm_state.hpp"
#include "base/quoted_text.hpp"
#include "base/short_text.hpp"
#include "base/text_format.hpp"
#include "symbols/expression_cache.hpp"
#include "symbols/expression_syntax.hpp"
#include "symbols/symbol_table.hpp"
#include "symbols/token_reader.hpp"

namespace vorn {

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
            any_quotes = is_quote(text[i]);
        if (!any_quotes) return;
        QuoteState quotes;
        for (std::size_t i = 0; i < text.size(); ++i)
            quoted[i] = !quotes.outside(text[i]);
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

std::int32_t flat_text_value(AsmState& state, std::string_view text, bool shortcuts);
EvalResult expression_value(AsmState& state, std::string_view text, bool shortcuts);
[[gnu::noinline]] EvalResult read_expression(AsmState& state, std::string_view text, bool shortcuts,
                                             const CacheMiss* miss);
void strip_unquoted_spaces(Work& work);
void rewrite_minus_and_pc(AsmState& state, Work& work);
bool bad_bracket_neighbours(AsmState& state, const Work& work);
std::int32_t rewrite_flat(AsmState& state, Work& work);

// Evaluates a text without groups.
std::int32_t flat_value(AsmState& state, Work& work, bool shortcuts) {
    std::int32_t fast = 0;
    if (shortcuts && tokens_value(state, work.text.view(), false, fast)) return fast;
    return rewrite_flat(state, work);
}

// The rewriting itself: each operation is replaced in the text by its result.
std::int32_t rewrite_flat(AsmState& state, Work& work) {
    for (const OperatorRow& row : operator_table) {
        for (std::size_t at = work.find(row.text); at != std::string_view::npos;
             at = work.find(row.text)) {
            std::size_t begin = at;
            while (begin > 0 &&
                   (work.is_quoted(begin - 1) || is_operand_char(state, work.text[begin - 1])))
                --begin;
            std::size_t end = at + row.text.size();
            while (end < work.text.size() &&
                   (work.is_quoted(end) || is_operand_char(state, work.text[end])))
                ++end;
            std::string_view text = work.text.view();
            std::string_view left_text = text.substr(begin, at - begin);
            std::string_view right_text =
                text.substr(at + row.text.size(), end - at - row.text.size());
            EvalResult left{};
            // A '+' with nothing before it is a sign.
            if (!(left_text.empty() && row.op == Op::add && begin == 0)) {
                left = evaluate_term(state, left_text);
                report_code(state, left.code);
            }
            EvalResult right = evaluate_term(state, right_text);
            report_code(state, right.code);
            std::int32_t value = apply_operator(state, row.op, left.value, right.value);
            work.replace(begin, end - begin, int_text(value).view());
        }
    }
    EvalResult last = evaluate_term(state, work.text.view());
    report_code(state, last.code);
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
            bool next_blocks =
                next == '+' || next == '.' || next == '/' || (next == '*' && !is_pc(i + 1));
            char before = text[i - 1];
            // After an operator or an opening bracket the '-' is the term's sign.
            bool is_sign =
                !work.is_quoted(i - 1) && (before == '+' || before == '/' || before == '.' ||
                                           before == open || (before == '*' && !is_pc(i - 1)));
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
            report_code(state, errors::invalid_character);
            bad = true;
        }
        if (text[i] == ')' && i + 1 < text.size() && !work.is_quoted(i + 1) &&
            is_operand_char(state, text[i + 1])) {
            report_code(state, errors::invalid_character);
            bad = true;
        }
    }
    return bad;
}

} // namespace

std::int32_t evaluate_flat_by_rewriting(AsmState& state, std::string_view text) {
    Work work;
    work.text = ShortText(text);
    work.mark_quotes();
    return rewrite_flat(state, work);
}

// The shortcuts take the local-symbol character for a plain name character;
// where it is one the rewriting gives a meaning of its own (an operator, a
// number prefix, a quote or a bracket), the rewriting alone reads the text.
constexpr std::array<bool, 256> meaningful_chars = char_table("*/&|<>!^$%'\"()[]{}, ");

bool shortcuts_apply(const AsmState& state) {
    return !meaningful_chars[static_cast<unsigned char>(state.modules.local_symbol_char)];
}

std::int32_t evaluate_flat(AsmState& state, std::string_view text) {
    return flat_text_value(state, text, shortcuts_apply(state));
}

EvalResult evaluate_expression(AsmState& state, std::string_view text) {
    return expression_value(state, text, shortcuts_apply(state));
}

EvalResult evaluate_expression_by_rewriting(AsmState& state, std::string_view text) {
    return expression_value(state, text, false);
}

namespace {

std::int32_t flat_text_value(AsmState& state, std::string_view text, bool shortcuts) {
    Work work;
    work.text = ShortText(text);
    work.mark_quotes();
    return flat_value(state, work, shortcuts);
}

// A relative-label operand: '-', '--', '+', '+++' ...
bool is_relative_operand(std::string_view text) {
    return !text.empty() && (text[0] == '+' || text[0] == '-') &&
           (text.size() == 1 || text[1] == text[0]);
}

EvalResult relative_operand_value(AsmState& state, std::string_view text) {
    ShortText name = strip_spaces(text);
    EvalResult result = evaluate_term(state, name.view());
    if (result.code != 0) {
        ErrorCode status = 0;
        diagnose(state, result.code, status);
        result.value = 0;
    }
    return result;
}

// Whether the text is one number that the term reader reads without an
// error: "$" or "%" and digits, digits ending in "H" or (from "0" or "1")
// "B", or at most nine decimal digits. Such a text has no operator, space or
// pc for any rewriting step, so its value is the term's, read by the term
// reader's digit parsers in the walk that checks the digits.
bool plain_number(std::string_view text, std::int32_t& value) {
    if (text.empty()) return false;
    const char first = text.front();
    const char last = text.back();
    DigitsResult digits;
    if (first == '$' || first == '%') {
        std::string_view rest = text.substr(1);
        if (rest.empty()) return false;
        digits = first == '$' ? parse_hex_digits(rest) : parse_binary_digits(rest);
    } else if (!is_digit(first)) {
        return false;
    } else if (last == 'H') {
        digits = parse_hex_digits(text.substr(0, text.size() - 1));
    } else if ((first == '0' || first == '1') && last == 'B') {
        digits = parse_binary_digits(text.substr(0, text.size() - 1));
    } else if (text.size() <= 9) {
        digits = parse_decimal_digits(text);
    } else {
        return false;
    }
    value = digits.value;
    return digits.bad_position == 0;
}

// Whether the text is a name the term reader looks up with no module: a
// letter or '_', then letters, digits and '_', at most 32 bytes, without the
// local-symbol character.
bool plain_global_name(const AsmState& state, std::string_view text) {
    // By character: 1 for a letter or '_', 2 for a digit.
    static constexpr auto name_chars = [] {
        std::array<std::uint8_t, 256> table{};
        for (int c = 'A'; c <= 'Z'; ++c)
            table[static_cast<std::size_t>(c)] = 1;
        table['_'] = 1;
        for (int c = '0'; c <= '9'; ++c)
            table[static_cast<std::size_t>(c)] = 2;
        return table;
    }();
    if (text.empty() || text.size() > max_name_length) return false;
    const char local = state.modules.local_symbol_char;
    if (name_chars[static_cast<unsigned char>(text.front())] != 1) return false;
    bool fits = true;
    for (char c : text)
        fits &= name_chars[static_cast<unsigned char>(c)] != 0 && c != local;
    return fits;
}

// The value of an expression; without shortcuts, by the rewriting alone.
EvalResult expression_value(AsmState& state, std::string_view text, bool shortcuts) {
    if (is_relative_operand(text)) return relative_operand_value(state, text);
    if (!shortcuts || !cacheable(text)) return read_expression(state, text, shortcuts, nullptr);
    // A plain number is read at once, without an entry: that costs less than
    // finding one, and a statement plan keeps the value itself.
    if (std::int32_t number = 0; plain_number(text, number)) {
        note_use_without_entry(state.eval_cache, 1, static_cast<std::uint32_t>(number));
        return {number, 0};
    }
    // So is the name of a known global symbol, which reads the same in every
    // module: a plan keeps its record.
    if (plain_global_name(state, text)) {
        std::int32_t value = 0;
        std::int32_t record = read_named_symbol(state, text, value);
        if (record >= 0) {
            note_use_without_entry(state.eval_cache, 2, static_cast<std::uint32_t>(record));
            return {value, 0};
        }
    }
    CacheMiss miss{CacheKey(state, text, state.eval_cache.across_modules)};
    if (const CacheEntry entry = cached_entry(state, miss); entry.base)
        return cached_value(state, entry);
    return read_expression(state, text, true, &miss);
}

// An expression read from its text. With a miss, a text the token reader
// takes is entered in the cache at the miss's free slot.
EvalResult read_expression(AsmState& state, std::string_view text, bool shortcuts,
                           const CacheMiss* miss) {
    const char open = state.encoder.bracket_open;
    const char close = state.encoder.bracket_close;
    const std::array<std::uint8_t, 256>& classes = char_classes(state);
    auto tokens_result = [&](std::string_view flat, bool flat_in_text, const TokenList& tokens) {
        return cache_and_evaluate(state, miss, flat, flat_in_text, tokens);
    };
    // Most texts call for no rewriting step but the '-' and pc one, which the
    // token reader does itself: they are read in the one walk.
    TokenList tokens;
    if (shortcuts && read_tokens(state, classes, text, true, true, tokens) == TokenRead::yes)
        return tokens_result(text, true, tokens);

    // Which rewriting steps can change anything: the others are skipped. A
    // '-' at the start is a sign, and only a doubled '<' or '>' is spelled.
    unsigned found = 0;
    for (std::size_t i = 1; i < text.size(); ++i)
        found |= classes[static_cast<unsigned char>(text[i])];
    if (!text.empty())
        found |= classes[static_cast<unsigned char>(text[0])] &
                 (text[0] == '-' ? ~unsigned{step_minus_or_pc} : ~0u);
    const bool spaces = found & step_space;
    bool spelled = found & step_spelled;
    for (std::size_t i = 0; !spelled && (found & step_angle) && i + 1 < text.size(); ++i)
        spelled =
            (classes[static_cast<unsigned char>(text[i])] & step_angle) && text[i + 1] == text[i];
    const bool minus_or_pc = found & step_minus_or_pc;
    const bool round = found & step_round;
    const bool groups = found & step_groups;

    if (shortcuts) {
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
            bool whole = flat.size() >= 2 && flat.front() == open && flat.back() == close &&
                         flat[flat.size() - 2] != '-';
            for (std::size_t i = 1; whole && i + 1 < flat.size(); ++i) {
                char c = flat[i];
                whole = c != '(' && c != ')' && c != open && c != close && !is_quote(c);
            }
            if (whole) {
                flat = flat.substr(1, flat.size() - 2);
            } else {
                // Any other grouping: the groups as segments, read in the one walk.
                if (read_group_tokens(state, classes, flat, tokens) == TokenRead::yes)
                    return tokens_result(flat, !(spaces || spelled), tokens);
                readable = false;
            }
        }
        if (readable && read_tokens(state, classes, flat, minus_or_pc || round || groups || spaces,
                                    false, tokens) == TokenRead::yes)
            return tokens_result(flat, !(spaces || spelled), tokens);
    }

    Work work;
    work.text = ShortText(text);
    work.mark_quotes();
    if (spaces || spelled) {
        for (const SpellingRow& row : operator_spellings) {
            const std::string_view spelling = row.text();
            const std::string_view canonical = row.canonical();
            for (std::size_t at = work.find(spelling); at != std::string_view::npos;
                 at = work.find(spelling, at)) {
                work.replace(at, spelling.size(), canonical);
            }
        }
    }
    if (spaces) strip_unquoted_spaces(work);
    if (minus_or_pc) rewrite_minus_and_pc(state, work);
    if (round && bad_bracket_neighbours(state, work) && state.pass != 1) return {0, 0};
    if (!groups) return {flat_value(state, work, shortcuts), 0};

    for (std::size_t end = work.find(std::string_view(&close, 1)); end != std::string_view::npos;
         end = work.find(std::string_view(&close, 1))) {
        std::size_t begin = end;
        while (begin > 0 && (work.text[begin - 1] != open || work.is_quoted(begin - 1)))
            --begin;
        if (begin == 0) {
            report_code(state, errors::missing_opening_bracket);
            return {0, 0};
        }
        --begin; // at the opening character
        std::int32_t value =
            flat_text_value(state, work.text.view().substr(begin + 1, end - begin - 1), shortcuts);
        // "-(-2)" is 2, not the relative-label name "--2".
        if (value < 0 && begin > 0 && work.text[begin - 1] == '-' && !work.is_quoted(begin - 1)) {
            --begin;
            value = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
        }
        work.replace(begin, end - begin + 1, int_text(value).view());
    }
    return {flat_value(state, work, shortcuts), 0};
}

} // namespace

} // namespace vorn
