/*
 * Builds short texts for columns, numbers and scanned lines. A result built as a ShortText drops
 * what exceeds its capacity without notice. Widths and digit counts out of range are clamped, so
 * they need no check by the caller.
 */
#include "base/text_format.hpp"

#include <algorithm>

namespace vorn {

ShortText upper_text(std::string_view text) {
    ShortText result;
    assign_upper(result, text);
    return result;
}

ShortText pad_right(std::string_view text, int width) {
    ShortText result(text);
    // push_back does nothing once the text is full, so a larger unclamped width would loop
    // forever. A text already longer than width is not cut to it.
    std::size_t target = static_cast<std::size_t>(std::clamp(width, 0, 255));
    while (result.size() < target)
        result.push_back(' ');
    return result;
}

ShortText pad_left(std::string_view text, int width) {
    std::size_t target = static_cast<std::size_t>(std::clamp(width, 0, 255));
    ShortText source(text);
    ShortText result;
    for (std::size_t i = source.size(); i < target; ++i)
        result.push_back(' ');
    result.append(source);
    return result;
}

ShortText trim_left(std::string_view text) {
    return ShortText(trim_left_view(text));
}

ShortText trim_right(std::string_view text) {
    return ShortText(trim_right_view(text));
}

ShortText strip_spaces(std::string_view text) {
    ShortText result;
    for (char c : text) {
        if (c != ' ') result.push_back(c);
    }
    return result;
}

ShortText expand_tabs(std::string_view text) {
    if (text.find('\t') == std::string_view::npos) return ShortText(text);
    ShortText result;
    for (char c : text) {
        if (c == '\t') {
            // A tab becomes eight spaces wherever it stands, not a step to the next tab stop: an
            // A, a tab and a B give ten characters.
            result.append("        ");
        } else {
            result.push_back(c);
        }
    }
    return result;
}

std::string_view int_digits(std::int32_t value, char (&digits)[11]) {
    // Negated as unsigned because -2147483648 has no positive counterpart in 32 signed bits. With
    // its sign it fills all 11 characters, so there is no room for a terminator.
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    char* begin = digits + sizeof digits;
    do {
        *--begin = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--begin = '-';
    return std::string_view(begin, static_cast<std::size_t>(digits + sizeof digits - begin));
}

ShortText int_text(std::int32_t value) {
    char digits[11];
    return ShortText(int_digits(value, digits));
}

ShortText hex_text(std::int32_t value, int digits) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    digits = std::clamp(digits, 1, 8);
    // The unsigned pattern shows negatives in two's complement, and high digits beyond the count
    // are dropped: with 4 digits, -1 gives "FFFF" and 26 gives "001A".
    std::uint32_t pattern = static_cast<std::uint32_t>(value);
    ShortText result;
    for (int k = digits - 1; k >= 0; --k)
        result.push_back(hex_digits[(pattern >> (4 * k)) & 15]);
    return result;
}

} // namespace vorn
