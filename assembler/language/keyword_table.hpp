// The constant table of mnemonics and directives. A row's index is stored in
// every line record, so the order of the rows is part of the stored data.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/block_modes.hpp"

namespace vorn {

// The routing of a keyword. Instruction groups (0..21) index the addressing
// mode tables of the encoder; the negative members are the directive classes.
enum class InstructionGroup : std::int8_t {
    implied = 0,
    accumulator = 1,   // ADC AND CMP EOR LDA ORA SBC STA
    store_index = 2,   // STX STY
    shift = 3,         // ASL LSR ROL ROR
    step = 4,          // DEC INC
    compare_index = 5, // CPX CPY
    load_index = 6,    // LDX LDY
    jump = 7,
    jump_long = 8,
    call = 9,
    call_long = 10,
    bit_test = 11,
    branch = 12,      // 8-bit relative
    branch_long = 13, // BRL
    block_move = 14,
    push_address = 15,  // PEA
    push_indirect = 16, // PEI
    status_word = 17,   // PER REP SEP
    store_zero = 18,
    test_bits = 19, // TRB TSB
    signature = 20, // COP WDM
    brk = 21,
    assignment = -128,
    data = -127,
    storage = -126,
    conditional = -125,
    binary_include = -124,
    width = -123,
    pad = -122,
    control = -121,
    include = -120,
    comment = -119,
    echo = -118,
    script = -117,
    base = -116,
    macro = -115,
    origin = -114,
    end = -113,
    interrupts = -112,
    cartridge = -110,
    parenthesis = -107,
    none = -1, // no keyword: a macro call or a plain label
};

inline constexpr bool is_instruction(InstructionGroup group) {
    return static_cast<std::int8_t>(group) >= 0;
}

// The handler of a directive within its class; rows that spell the same
// directive share it.
enum class Directive : std::uint8_t {
    none, // an instruction, or no keyword
    assign,
    define_data,
    reserve,
    if_value,
    if_defined,
    if_undefined,
    else_,
    endif,
    binary,
    memory_width,
    index_width,
    both_widths,
    pad,
    lorom,
    hirom_on,
    hirom,
    optimize,
    display,
    smc,
    detect,
    debug,
    listing,
    symbols,
    module,
    local_char,
    include,
    echo,
    base,
    origin,
    brackets,
    // The rows that open or close a block, kept last (see changes_block_mode).
    comment,
    script,
    macro,
    interrupts,
    cartridge,
    endm,
    end,
};

// The mnemonics that rows of the addressing mode tables are limited to, and
// the two that move the tracked widths; every other one is "other".
enum class Mnemonic : std::uint8_t { other, sta, stx, sty, ldx, ldy, inc, dec, per, rep, sep };

struct KeywordRow {
    InstructionGroup group;
    std::uint8_t opcode; // base opcode of an instruction
    std::string_view name;
    Mnemonic mnemonic = Mnemonic::other;
    Directive directive = Directive::none;
    std::uint8_t element_size = 0; // bytes per item of the data and storage directives
};

inline constexpr int keyword_count = 161;

extern const std::array<KeywordRow, keyword_count> keyword_rows;

// The row of an index; row 0 for an index outside the table.
inline const KeywordRow& keyword_row(int index) {
    return keyword_rows[index < 0 || index >= keyword_count ? 0 : static_cast<std::size_t>(index)];
}

// Index (1..160) of the first row from start_index whose name equals the word
// with any size suffix removed (a "." after the first character starts it);
// 0 when none.
int lookup_keyword(std::string_view word, int start_index = 0);
// The first row by three letters A to Z: the mnemonics that most
// statements start with, found without hashing.
inline constexpr std::size_t keyword_letters = 26;
inline constexpr std::size_t three_letter_slots =
    keyword_letters * keyword_letters * keyword_letters;
extern const std::array<std::uint8_t, three_letter_slots> three_letter_rows;

constexpr bool is_keyword_letter(char c) {
    return static_cast<unsigned char>(c - 'A') < keyword_letters;
}

constexpr std::size_t three_letter_slot(char a, char b, char c) {
    return (static_cast<std::size_t>(a - 'A') * keyword_letters +
            static_cast<std::size_t>(b - 'A')) *
               keyword_letters +
           static_cast<std::size_t>(c - 'A');
}

// lookup_keyword_padded for the words that are not three letters.
int lookup_longer_keyword_padded(const char* word, std::size_t size);

// As lookup_keyword from 0, for a word of size bytes after which 16 more
// bytes can be read (their values do not matter).
inline int lookup_keyword_padded(const char* word, std::size_t size) {
    if ((size == 3 || (size > 3 && word[3] == '.')) && is_keyword_letter(word[0]) &&
        is_keyword_letter(word[1]) && is_keyword_letter(word[2]))
        return three_letter_rows[three_letter_slot(word[0], word[1], word[2])];
    return lookup_longer_keyword_padded(word, size);
}

// The row that names an opcode field rewritten by macro parameters, while the
// statement keeps the class of its stored row (keyword_index): the row of the
// rewritten word (its first three letters for an instruction) when it lies
// in the same group, else 0.
int keyword_of_rewritten_opcode(int keyword_index, std::string_view opcode);

// The block mode after a statement of this row: in normal mode a row may open
// a block (comment, script, macro body, .INT, .CART); .END closes the first
// four kinds, .ENDM a macro body.
inline std::uint8_t block_mode_after(const KeywordRow& row, std::uint8_t mode) {
    if (mode == block_modes::normal) {
        switch (row.directive) {
        case Directive::comment:
            return block_modes::comment;
        case Directive::script:
            return block_modes::script;
        case Directive::macro:
            return block_modes::macro_body;
        case Directive::interrupts:
            return block_modes::interrupts;
        case Directive::cartridge:
            return block_modes::cartridge;
        default:
            return block_modes::normal;
        }
    }
    Directive closing = mode == block_modes::macro_body ? Directive::endm : Directive::end;
    return row.directive == closing ? block_modes::normal : mode;
}

// True for the rows that open or close a block.
inline bool changes_block_mode(const KeywordRow& row) {
    return row.directive >= Directive::comment;
}

} // namespace vorn
