#include "symbols/expression.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/asm_state.hpp"
#include "base/short_text.hpp"
#include "base/text_format.hpp"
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

// What a term turned out to be, for the cache: a constant, a symbol read
// through its record, or anything else (read from its text every time).
struct TermInfo {
    enum Kind : std::uint8_t { other, constant, symbol } kind = other;
    std::uint8_t prefixes = 0; // the prefix bits below
    std::int32_t value = 0;
    std::uint32_t record = 0;
};

EvalResult term_value_info(AsmState& state, std::string_view text, TermInfo* info);

// A term's prefixes as bits: the sign and at most one byte and one word prefix.
constexpr std::uint8_t prefix_negate = 1;
constexpr std::uint8_t prefix_low_byte = 2;   // '<'
constexpr std::uint8_t prefix_high_byte = 4;  // '>'
constexpr std::uint8_t prefix_low_word = 8;   // '!'
constexpr std::uint8_t prefix_high_word = 16; // '^'

// The value with the prefixes applied: the word prefix first, then the byte
// prefix, then the sign.
std::int32_t with_prefixes(std::int32_t value, std::uint8_t prefixes) {
    if (prefixes == 0) return value; // the common case
    auto bits = static_cast<std::uint32_t>(value);
    if (prefixes & prefix_low_word) bits &= 0xFFFF;
    if (prefixes & prefix_high_word) bits = (bits >> 16) & 0xFFFF;
    if (prefixes & prefix_low_byte) bits &= 0xFF;
    if (prefixes & prefix_high_byte) bits = (bits >> 8) & 0xFF;
    if (prefixes & prefix_negate) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

std::int32_t flat_text_value(AsmState& state, std::string_view text, bool shortcuts);
EvalResult expression_value(AsmState& state, std::string_view text, bool shortcuts);
struct CacheKey;
EvalResult read_expression(AsmState& state, std::string_view text, bool shortcuts,
                           const CacheKey* key, std::size_t slot);

constexpr std::array<bool, 256> char_table(std::string_view chars) {
    std::array<bool, 256> table{};
    for (unsigned char c : chars)
        table[c] = true;
    return table;
}

// Characters of operand runs other than the local-symbol character.
constexpr std::array<bool, 256> operand_table =
    char_table("!$%-<>^_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
// The same without '-': a term's characters that the token reader passes over
// without a further look.
constexpr std::array<bool, 256> term_run_table =
    char_table("!$%<>^_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

bool is_operand_char(const AsmState& state, char c) {
    return operand_table[static_cast<unsigned char>(c)] || c == state.modules.local_symbol_char;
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

enum class Op : std::uint8_t { shl, shr, and_, or_, xor_, mul, div, add };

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
            ErrorCode status = 0;
            diagnose(state, errors::division_by_zero, status);
            return 0;
        }
        if (left == INT32_MIN && right == -1) return INT32_MIN; // wraps like the other operators
        return left / right;
    case Op::add:
        return static_cast<std::int32_t>(l + r);
    }
    return 0;
}

void report(AsmState& state, ErrorCode code) {
    if (code == 0) return; // nothing to report, and diagnose would change nothing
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

// Digit values for radix 16 (0 to 15); every other character reads as 16.
constexpr std::array<std::uint8_t, 256> digit_values = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(16);
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    return table;
}();

// The digits as a number modulo 2^32, left to right. A non-digit starts the
// number afresh, so the value is that of the digits after the last one, and
// the last one's place is the bad position.
DigitsResult parse_digits(std::string_view digits, std::uint32_t radix) {
    DigitsResult result;
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        std::uint32_t digit = digit_values[static_cast<unsigned char>(digits[i])];
        if (digit >= radix) {
            result.bad_position = static_cast<int>(i + 1);
            total = 0;
        } else {
            total = total * radix + digit;
        }
    }
    result.value = static_cast<std::int32_t>(total);
    return result;
}

// The value of a relative-label reference ('+' or '-' name).
EvalResult relative_label_value(AsmState& state, std::string_view name) {
    SymbolRecord record;
    std::int32_t position = find_relative_label(state, name, &record);
    if (position < 0) return {0, errors::symbol_not_found};
    note_symbol_read(state, record_number_at(state, static_cast<std::uint32_t>(position)), record);
    return {record.value, 0};
}

// What a character can call for, as bits: the rewriting steps, and whether the
// token reader has to look at it further (anything but a term character that
// stands for itself).
constexpr std::uint8_t step_space = 1;
constexpr std::uint8_t step_spelled = 2;
constexpr std::uint8_t step_angle = 4; // spelled when doubled
constexpr std::uint8_t step_minus_or_pc = 8;
constexpr std::uint8_t step_round = 16;
constexpr std::uint8_t step_groups = 32;
constexpr std::uint8_t not_plain = 64;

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
    mark('&', step_spelled);
    mark('|', step_spelled);
    mark('<', step_angle);
    mark('>', step_angle);
    mark('*', step_minus_or_pc);
    mark('-', step_minus_or_pc);
    mark('(', step_round);
    mark(')', step_round);
    mark(close, step_groups);
    mark('\'', 0);
    mark('"', 0);
    cache.classes_built_for = local << 8 | close;
}

constexpr std::size_t max_terms = 64;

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
            if (raw && (c == '\'' || c == '"' ||
                        (bits & (step_space | step_spelled | step_round | step_groups)) ||
                        ((bits & step_angle) && i + 1 < length && text[i + 1] == c)))
                return TokenRead::needs_steps;
            if (term_run_table[static_cast<unsigned char>(c)]) {
                ++i;
            } else if (c == '\'' || c == '"') {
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
                while (row < 5 &&
                       text.substr(i, operator_table[row].text.size()) != operator_table[row].text)
                    ++row;
                if (row == 5) return TokenRead::no;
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
        if (word == "SHL" || word == "SHR" || word == "AND" || word == "OR" || word == "XOR")
            return TokenRead::no;
    }

    tokens.count = count;
    return TokenRead::yes;
}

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
                slots[kept].value = apply(state, row.op, slots[kept].value, slots[k + 1].value);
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
        return apply(state, static_cast<Op>(given_ops[0]), left, right);
    }
    return evaluate_levels(state, count, given_ops, term_value);
}

// The tokens' value with each term read from its text.
std::int32_t evaluate_token_texts(AsmState& state, std::string_view text, const TokenList& tokens) {
    return evaluate_tokens(state, tokens.count, tokens.ops, [&](std::size_t k) {
        EvalResult result =
            evaluate_term(state, text.substr(tokens.terms[k].begin, tokens.terms[k].length));
        report(state, result.code);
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

// The cache of expressions read, keyed by the text and what its reading
// depends on: the local-symbol character, the brackets and the module. These
// and the text's length make one word, compared at once.
struct CacheKey {
    std::string_view text;
    std::uint64_t word;

    CacheKey(const AsmState& state, std::string_view key_text) : text(key_text) {
        auto byte = [](char c) { return std::uint64_t{static_cast<std::uint8_t>(c)}; };
        word = key_text.size() | byte(state.modules.local_symbol_char) << 8 |
               byte(state.encoder.bracket_open) << 16 | byte(state.encoder.bracket_close) << 24 |
               std::uint64_t{state.modules.current & 0xFFFF} << 32;
    }
};

constexpr std::size_t cache_slots = std::size_t{1} << 17;
constexpr std::size_t cache_pool_limit = std::size_t{4} << 20;
constexpr std::size_t cache_term_bytes = 12;
constexpr std::size_t cache_header_bytes = 15;

// Mixes the key word and the text eight bytes at a time.
std::size_t cache_hash(const CacheKey& key) {
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = key.word * multiplier;
    std::string_view text = key.text;
    while (!text.empty()) {
        std::uint64_t chunk = 0;
        std::size_t n = std::min<std::size_t>(text.size(), sizeof chunk);
        std::memcpy(&chunk, text.data(), n);
        text.remove_prefix(n);
        hash = (hash ^ chunk) * multiplier;
        hash ^= hash >> 29;
    }
    return static_cast<std::size_t>(hash ^ (hash >> 32)) & (cache_slots - 1);
}

// Whether the bytes at stored are the text: a few word loads for the short
// texts of most expressions (overlapping ones at the end), no library call.
inline bool same_bytes(const std::uint8_t* stored, std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    auto word8 = [](const void* at) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    auto word4 = [](const void* at) {
        std::uint32_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (word8(stored + i) != word8(p + i)) return false;
        return word8(stored + n - 8) == word8(p + n - 8);
    }
    if (n >= 4) return word4(stored) == word4(p) && word4(stored + n - 4) == word4(p + n - 4);
    if (n == 0) return true;
    return stored[0] == static_cast<std::uint8_t>(p[0]) &&
           stored[n / 2] == static_cast<std::uint8_t>(p[n / 2]) &&
           stored[n - 1] == static_cast<std::uint8_t>(p[n - 1]);
}

// An entry: [key word, 8][flat length][term count][pass last read][unsettled][entry size, 2]
// [flat offset][text][flat][operators][terms of 12 bytes: kind, prefixes, begin, length,
// value, record]. A flat text that is a part of the text (the text itself, most
// often) is not stored again: the offset is where it begins in the text, else
// the text's length.
// An entry is unsettled while one of its terms is of kind other: it is then
// read again from its text once in each later pass, so that forward
// references join in.
struct CacheEntry {
    std::uint8_t* base;

    std::size_t text_length() const { return base[0]; }
    std::size_t flat_length() const { return base[8]; }
    std::size_t count() const { return base[9]; }
    std::uint8_t& pass() const { return base[10]; }
    std::uint8_t& unsettled() const { return base[11]; }
    std::size_t flat_offset() const { return base[14]; }
    std::string_view flat() const {
        return std::string_view(reinterpret_cast<const char*>(base) + cache_header_bytes +
                                    flat_offset(),
                                flat_length());
    }
    // Where the operators begin: after the text, or after a flat text of its own.
    std::size_t ops_offset() const {
        return cache_header_bytes + std::max(text_length(), flat_offset() + flat_length());
    }
    const std::uint8_t* ops() const { return base + ops_offset(); }
    std::uint8_t* term(std::size_t k) const {
        return base + ops_offset() + (count() - 1) + k * cache_term_bytes;
    }
    std::size_t size() const {
        std::uint16_t size;
        std::memcpy(&size, base + 12, sizeof size);
        return size;
    }

    bool matches(const CacheKey& key) const {
        std::uint64_t word;
        std::memcpy(&word, base, sizeof word);
        return word == key.word && same_bytes(base + cache_header_bytes, key.text);
    }
};

// What a term turned out to be, into its bytes in an entry.
void store_term(std::uint8_t* bytes, const TermInfo& info) {
    bytes[0] = info.kind;
    bytes[1] = info.prefixes;
    std::memcpy(bytes + 4, &info.value, 4);
    std::memcpy(bytes + 8, &info.record, 4);
}

// A term of kind symbol: the value in the symbol's record, read again.
std::int32_t reread_symbol_value(AsmState& state, const std::uint8_t* term) {
    std::uint32_t record;
    std::memcpy(&record, term + 8, 4);
    return with_prefixes(read_symbol_value(state, record).value, term[1]);
}

// A term of kind other: read from its text.
std::int32_t reread_term_text(AsmState& state, const std::uint8_t* term, std::string_view flat) {
    EvalResult result = evaluate_term(state, flat.substr(term[2], term[3]));
    report(state, result.code);
    return result.value;
}

std::int32_t cached_term_value(AsmState& state, const std::uint8_t* term, std::string_view flat) {
    if (term[0] == TermInfo::symbol) return reread_symbol_value(state, term);
    if (term[0] == TermInfo::other) return reread_term_text(state, term, flat);
    std::int32_t value;
    std::memcpy(&value, term + 4, 4);
    return value;
}

// Evaluates the terms with the full reading of each, noting in the entry what
// each one was. Every term is settled once, so each one is noted anew.
std::int32_t evaluate_and_note(AsmState& state, const CacheEntry& entry) {
    bool unsettled = false;
    std::uint8_t* const terms = entry.term(0);
    const char* const flat = entry.flat().data();
    std::int32_t value = evaluate_tokens(state, entry.count(), entry.ops(), [&](std::size_t k) {
        std::uint8_t* bytes = terms + k * cache_term_bytes;
        TermInfo info;
        EvalResult result =
            term_value_info(state, std::string_view(flat + bytes[2], bytes[3]), &info);
        report(state, result.code);
        store_term(bytes, info);
        unsettled |= info.kind == TermInfo::other;
        return result.value;
    });
    entry.unsettled() = unsettled ? 1 : 0;
    return value;
}

// The value of a cached text, straight from the entry's bytes.
EvalResult cached_value(AsmState& state, const CacheEntry& entry) {
    if (entry.unsettled() && entry.pass() != state.pass) {
        entry.pass() = static_cast<std::uint8_t>(state.pass);
        return {evaluate_and_note(state, entry), 0};
    }
    const std::size_t count = entry.count();
    const std::uint8_t* ops = entry.ops();
    const std::uint8_t* terms = ops + (count - 1);
    std::string_view flat = entry.flat();
    std::int32_t value = evaluate_tokens(state, count, ops, [&](std::size_t k) {
        return cached_term_value(state, terms + k * cache_term_bytes, flat);
    });
    return {value, 0};
}

// Adds an entry for a text read as tokens; null when the cache is full.
// flat_in_text: the flat text is a part of the key's text.
std::uint8_t* cache_insert(AsmState& state, const CacheKey& key, std::size_t slot,
                           std::string_view flat, bool flat_in_text, const TokenList& tokens) {
    EvalCacheState& cache = state.eval_cache;
    const std::size_t flat_bytes = flat_in_text ? 0 : flat.size();
    std::size_t size = cache_header_bytes + key.text.size() + flat_bytes + (tokens.count - 1) +
                       tokens.count * cache_term_bytes;
    if (cache.pool_size + size > cache_pool_limit || cache.entries >= cache_slots / 2)
        return nullptr;
    std::size_t at = cache.pool_size;
    cache.pool_size = at + size;
    std::uint8_t* p = cache.pool.get() + at;
    std::memcpy(p, &key.word, sizeof key.word);
    p[8] = static_cast<std::uint8_t>(flat.size());
    p[9] = static_cast<std::uint8_t>(tokens.count);
    p[10] = static_cast<std::uint8_t>(state.pass);
    p[11] = 0;
    auto entry_size = static_cast<std::uint16_t>(size); // at most 1356 bytes
    std::memcpy(p + 12, &entry_size, sizeof entry_size);
    p[14] = static_cast<std::uint8_t>(flat_in_text ? flat.data() - key.text.data()
                                                   : static_cast<std::ptrdiff_t>(key.text.size()));
    p += cache_header_bytes;
    copy_short(reinterpret_cast<char*>(p), key.text.data(), key.text.size());
    p += key.text.size();
    copy_short(reinterpret_cast<char*>(p), flat.data(), flat_bytes);
    p += flat_bytes;
    for (std::size_t k = 0; k + 1 < tokens.count; ++k)
        *p++ = static_cast<std::uint8_t>(tokens.ops[k]);
    // The other bytes of each term are written when it is first evaluated.
    for (std::size_t k = 0; k < tokens.count; ++k) {
        p[2] = tokens.terms[k].begin;
        p[3] = tokens.terms[k].length;
        p += cache_term_bytes;
    }
    cache.slots[slot] = static_cast<std::uint32_t>(at + 1);
    ++cache.entries;
    return cache.pool.get() + at;
}

// The operator spellings replaced and the spaces removed in one walk, where that
// is what the replacement row by row gives: false when two spelled words share
// a space (then the order of the rows decides) or the result would pass 255.
bool canonical_text(std::string_view text, char* out, std::size_t& out_length) {
    // The word spellings are the first rows of operator_spellings.
    constexpr int word_rows = 5;
    const auto& words = operator_spellings;
    auto word_at = [&](std::size_t i) -> int {
        for (int row = 0; row < word_rows; ++row)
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
        if (c == '<' && next == '<')
            canonical = ".SHL.", width = 2;
        else if (c == '>' && next == '>')
            canonical = ".SHR.", width = 2;
        else if (c == '&')
            canonical = ".AND.", width = next == '&' ? 2 : 1;
        else if (c == '|')
            canonical = ".OR.", width = next == '|' ? 2 : 1;
        if (canonical.empty() ? !put_char(c) : !put(canonical)) return false;
        i += width;
    }
    out_length = n;
    return true;
}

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

DigitsResult parse_hex_digits(std::string_view digits) {
    return parse_digits(digits, 16);
}

DigitsResult parse_binary_digits(std::string_view digits) {
    return parse_digits(digits, 2);
}

EvalResult evaluate_term(AsmState& state, std::string_view text) {
    return term_value_info(state, text, nullptr);
}

namespace {

// The trace line of a malformed decimal term; kept out of the term reader.
[[gnu::cold, gnu::noinline]] void trace_bad_decimal(AsmState& state, std::string_view term) {
    state.console << errors::invalid_character << '|' << term << '|' << state.lines.statement_number
                  << '|' << term.size() << '\n';
}

EvalResult term_value_info(AsmState& state, std::string_view text, TermInfo* info) {
    const std::string_view term = text;
    if (info) info->kind = TermInfo::other;
    if (text.empty()) return {0, errors::invalid_character};
    std::uint8_t prefixes = 0;
    // A '-' is a sign unless the text is a relative-label name ('-', '--', '-+' ...).
    if (text.size() > 1 && text[0] == '-' && text[1] != '-' && text[1] != '+') {
        prefixes = prefix_negate;
        text.remove_prefix(1);
    }
    if (!text.empty() && (text[0] == '<' || text[0] == '>')) {
        prefixes |= text[0] == '<' ? prefix_low_byte : prefix_high_byte;
        text.remove_prefix(1);
    }
    if (!text.empty() && (text[0] == '!' || text[0] == '^')) {
        prefixes |= text[0] == '!' ? prefix_low_word : prefix_high_word;
        text.remove_prefix(1);
    }
    if (text.empty()) return {0, errors::invalid_character};

    EvalResult result;
    std::int32_t record_number = -1;
    bool constant = true;
    const char first = text[0];
    const char last = text.back();
    if (first == '$' || (is_digit(first) && last == 'H')) {
        DigitsResult digits =
            parse_hex_digits(first == '$' ? text.substr(1) : text.substr(0, text.size() - 1));
        result = {digits.value,
                  digits.bad_position != 0 ? errors::invalid_character : ErrorCode{0}};
    } else if (first == '%' || ((first == '0' || first == '1') && last == 'B')) {
        DigitsResult digits =
            parse_binary_digits(first == '%' ? text.substr(1) : text.substr(0, text.size() - 1));
        result = {digits.value,
                  digits.bad_position != 0 ? errors::invalid_character : ErrorCode{0}};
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
        constant = false;
        if (first == '+' || first == '-') {
            result = relative_label_value(state, text);
        } else if (is_name_char(state, first)) {
            // Only the record number is looked up; value and pass are read in place.
            record_number = read_named_symbol(state, text, result.value);
            if (record_number < 0) result.code = errors::symbol_not_found;
        } else {
            result.code = errors::symbol_not_found;
        }
    } else {
        std::uint32_t magnitude = 0;
        // The decimal text of -2147483648 reads back as itself.
        std::uint32_t limit = prefixes == prefix_negate ? 2147483648u : 2147483647u;
        if (parse_decimal(text, limit, magnitude)) {
            result.value = static_cast<std::int32_t>(magnitude);
        } else {
            result.code = errors::invalid_character;
            trace_bad_decimal(state, term);
        }
    }

    result.value = with_prefixes(result.value, prefixes);
    if (info && result.code == 0) {
        if (constant) {
            info->kind = TermInfo::constant;
        } else if (record_number >= 0) {
            info->kind = TermInfo::symbol;
            info->record = static_cast<std::uint32_t>(record_number);
        }
        info->value = result.value;
        info->prefixes = prefixes;
    }
    return result;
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

// The value of a text whose entry is not at the cursor: from the entry the
// hash finds, else read from the text (and entered in the cache).
EvalResult looked_up_value(AsmState& state, const CacheKey& key) {
    EvalCacheState& cache = state.eval_cache;
    if (cache.slots.empty()) {
        cache.slots.assign(cache_slots, 0);
        cache.pool.reset(new std::uint8_t[cache_pool_limit]); // entries never move
    }
    std::size_t slot = cache_hash(key);
    for (; cache.slots[slot] != 0; slot = (slot + 1) & (cache_slots - 1)) {
        std::size_t at = cache.slots[slot] - 1;
        CacheEntry entry{cache.pool.get() + at};
        if (entry.matches(key)) {
            // A text read again (an entry behind the cursor) leaves the cursor
            // where the sequence goes on; one ahead of it means texts were skipped.
            if (at >= cache.cursor) cache.cursor = at + entry.size();
            return cached_value(state, entry);
        }
    }
    return read_expression(state, key.text, true, &key, slot);
}

// The value of an expression; without shortcuts, by the rewriting alone.
EvalResult expression_value(AsmState& state, std::string_view text, bool shortcuts) {
    if (is_relative_operand(text)) return relative_operand_value(state, text);
    // Texts longer than an entry's length byte (no field is) are not cached.
    if (!shortcuts || text.size() > ShortText::max_length)
        return read_expression(state, text, shortcuts, nullptr, 0);
    const CacheKey key(state, text);
    EvalCacheState& cache = state.eval_cache;
    if (cache.cursor_pass != state.pass) {
        cache.cursor_pass = state.pass;
        cache.cursor = 0;
    }
    if (cache.cursor < cache.pool_size) {
        CacheEntry entry{cache.pool.get() + cache.cursor};
        if (entry.matches(key)) {
            cache.cursor += entry.size();
            return cached_value(state, entry);
        }
    }
    return looked_up_value(state, key);
}

// An expression read from its text. With a key, a text the token reader takes
// is entered in the cache at the key's free slot.
EvalResult read_expression(AsmState& state, std::string_view text, bool shortcuts,
                           const CacheKey* key, std::size_t slot) {
    const char open = state.encoder.bracket_open;
    const char close = state.encoder.bracket_close;
    const std::array<std::uint8_t, 256>& classes = char_classes(state);
    // A text read as tokens is entered in the cache when it has a key.
    auto tokens_result = [&](std::string_view flat, bool flat_in_text,
                             const TokenList& tokens) -> EvalResult {
        EvalCacheState& cache = state.eval_cache;
        const bool cursor_at_end = cache.cursor == cache.pool_size;
        std::uint8_t* stored =
            key ? cache_insert(state, *key, slot, flat, flat_in_text, tokens) : nullptr;
        if (stored) {
            if (cursor_at_end) cache.cursor = cache.pool_size;
            return {evaluate_and_note(state, CacheEntry{stored}), 0};
        }
        return {evaluate_token_texts(state, flat, tokens), 0}; // not cached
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
        spelled = (text[i] == '<' || text[i] == '>') && text[i + 1] == text[i];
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
            readable = flat.size() >= 2 && flat.front() == open && flat.back() == close &&
                       flat[flat.size() - 2] != '-';
            if (readable) flat = flat.substr(1, flat.size() - 2);
            for (std::size_t i = 0; readable && i < flat.size(); ++i) {
                char c = flat[i];
                readable = c != '(' && c != ')' && c != open && c != close && c != '\'' && c != '"';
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
    if (!groups) return {flat_value(state, work, shortcuts), 0};

    for (std::size_t end = work.find(std::string_view(&close, 1)); end != std::string_view::npos;
         end = work.find(std::string_view(&close, 1))) {
        std::size_t begin = end;
        while (begin > 0 && (work.text[begin - 1] != open || work.is_quoted(begin - 1)))
            --begin;
        if (begin == 0) {
            report(state, errors::missing_opening_bracket);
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
