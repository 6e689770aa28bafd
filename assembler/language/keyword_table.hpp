// The constant table of mnemonics and directives. A row's index is stored in
// every line record, so the order of the rows is part of the stored data.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct KeywordRow {
    std::int8_t group; // 0..21 instruction group, negative: directive class, -1: none
    std::uint8_t opcode;
    std::string_view name;
};

inline constexpr int keyword_count = 161;

namespace directive_class {
inline constexpr int assignment = -128;
inline constexpr int data = -127;
inline constexpr int storage = -126;
inline constexpr int conditional = -125;
inline constexpr int binary_include = -124;
inline constexpr int width = -123;
inline constexpr int pad = -122;
inline constexpr int control = -121;
inline constexpr int include = -120;
inline constexpr int comment = -119;
inline constexpr int echo = -118;
inline constexpr int script = -117;
inline constexpr int base = -116;
inline constexpr int macro = -115;
inline constexpr int origin = -114;
inline constexpr int end = -113;
inline constexpr int interrupts = -112;
inline constexpr int cartridge = -110;
inline constexpr int parenthesis = -107;
inline constexpr int none = -1;
} // namespace directive_class

extern const std::array<KeywordRow, keyword_count> keyword_rows;

// The row of an index; row 0 for an index outside the table.
inline const KeywordRow& keyword_row(int index) {
    return keyword_rows[index < 0 || index >= keyword_count ? 0 : static_cast<std::size_t>(index)];
}

// Index (1..160) of the first row from start_index whose name equals the word
// with any size suffix removed (a "." after the first character starts it);
// 0 when none.
int lookup_keyword(std::string_view word, int start_index = 0);
