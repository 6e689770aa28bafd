// Pure text helpers shared by the listing, the symbol file, the statistics and
// the line splitter. Their edge behaviour is part of every output format.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/short_text.hpp"

namespace vorn {

ShortText upper_text(std::string_view text);
ShortText pad_right(std::string_view text, int width);
ShortText pad_left(std::string_view text, int width);
ShortText trim_left(std::string_view text);
ShortText trim_right(std::string_view text);
ShortText strip_spaces(std::string_view text);
ShortText expand_tabs(std::string_view text);
ShortText int_text(std::int32_t value);
// The decimal text of value, as int_text gives it, written at the end of
// digits; no ShortText is built.
std::string_view int_digits(std::int32_t value, char (&digits)[11]);
ShortText hex_text(std::int32_t value, int digits);

inline char upper_char(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
inline bool is_upper_letter(char c) {
    return c >= 'A' && c <= 'Z';
}

// The one quote state of the splitter, data lists and expressions: a quote opens a quoted run only
// outside quotes, and only the same character closes it.
struct QuoteState {
    char open = 0;
    // Feeds one character; true when it stands outside quotes (the quote
    // characters themselves count as quoted).
    bool outside(char c) {
        if (open != 0) {
            if (c == open) open = 0;
            return false;
        }
        if (c == '"' || c == '\'') {
            open = c;
            return false;
        }
        return true;
    }
};

// Sets result to the text upper-cased, cut at 255.
inline void assign_upper(ShortText& result, std::string_view text) {
    result.assign_inline(text);
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = upper_char(result[i]);
}

// Sets result to the text up to its first blank, upper-cased, in one walk;
// returns the length of that word in the text.
inline std::size_t assign_upper_word(ShortText& result, std::string_view text) {
    std::size_t limit = std::min(text.size(), ShortText::max_length);
    char* out = result.data();
    std::size_t length = 0;
    while (length < limit && text[length] != ' ') {
        out[length] = upper_char(text[length]);
        ++length;
    }
    result.set_size(length);
    return length;
}

// Trimming as views, for scanning without copies.
inline std::string_view trim_left_view(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    return text.substr(start);
}

inline std::string_view trim_right_view(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ')
        --end;
    return text.substr(0, end);
}

} // namespace vorn
