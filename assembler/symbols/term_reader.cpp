#include "symbols/term_reader.hpp"

#include <array>

#include "base/asm_state.hpp"
#include "base/quoted_text.hpp"
#include "symbols/expression_syntax.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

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

// The trace line of a malformed decimal term; kept out of the term reader.
[[gnu::cold, gnu::noinline]] void trace_bad_decimal(AsmState& state, std::string_view term) {
    state.console << errors::invalid_character << '|' << term << '|' << state.lines.statement_number
                  << '|' << term.size() << '\n';
}

} // namespace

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
    } else if (is_quote(first)) {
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

DigitsResult parse_hex_digits(std::string_view digits) {
    return parse_digits(digits, 16);
}

DigitsResult parse_binary_digits(std::string_view digits) {
    return parse_digits(digits, 2);
}

DigitsResult parse_decimal_digits(std::string_view digits) {
    return parse_digits(digits, 10);
}

EvalResult evaluate_term(AsmState& state, std::string_view text) {
    return term_value_info(state, text, nullptr);
}

} // namespace vorn
