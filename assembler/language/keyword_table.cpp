/*
 * Turns a word of source text into the number of its row in keyword_rows, with 0 for no match. The
 * search tables are built from those rows at compile time: hash slots with packed names, a bit set
 * of first byte pairs, and direct tables for the shortest names. lookup_keyword reads only the
 * word's own bytes, while lookup_longer_keyword_padded loads 16 bytes at once and needs readable
 * bytes behind the word. Both probe the same hash slots, so pack, pack_word and the masked loads
 * must give equal values for equal words.
 */
#include "language/keyword_table.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vorn {

namespace {

using G = InstructionGroup;
using D = Directive;
using M = Mnemonic;

constexpr KeywordRow directive(InstructionGroup group, std::string_view name, Directive id,
                               std::uint8_t element_size = 0) {
    return {group, 0, name, Mnemonic::other, id, element_size};
}

} // namespace

// Row 0 stands for no keyword: its lower-case name never matches an
// upper-cased word.
extern constexpr std::array<KeywordRow, keyword_count> keyword_rows{{
    {G::none, 0x00, "error"},
    {G::implied, 0x18, "CLC"},
    {G::implied, 0xD8, "CLD"},
    {G::implied, 0x58, "CLI"},
    {G::implied, 0xB8, "CLV"},
    {G::implied, 0xCA, "DEX"},
    {G::implied, 0x88, "DEY"},
    {G::implied, 0xE8, "INX"},
    {G::implied, 0xC8, "INY"},
    {G::implied, 0xEA, "NOP"},
    {G::implied, 0x48, "PHA"},
    {G::implied, 0x8B, "PHB"},
    {G::implied, 0x0B, "PHD"},
    {G::implied, 0x4B, "PHK"},
    {G::implied, 0x08, "PHP"},
    {G::implied, 0xDA, "PHX"},
    {G::implied, 0x5A, "PHY"},
    {G::implied, 0x68, "PLA"},
    {G::implied, 0xAB, "PLB"},
    {G::implied, 0x2B, "PLD"},
    {G::implied, 0x28, "PLP"},
    {G::implied, 0xFA, "PLX"},
    {G::implied, 0x7A, "PLY"},
    {G::implied, 0x40, "RTI"},
    {G::implied, 0x6B, "RTL"},
    {G::implied, 0x60, "RTS"},
    {G::implied, 0x38, "SEC"},
    {G::implied, 0xF8, "SED"},
    {G::implied, 0x78, "SEI"},
    {G::implied, 0xDB, "STP"},
    {G::implied, 0xEB, "SWA"},
    {G::implied, 0xEB, "XBA"},
    {G::implied, 0x5B, "TAD"},
    {G::implied, 0x5B, "TCD"},
    {G::implied, 0x1B, "TAS"},
    {G::implied, 0x1B, "TCS"},
    {G::implied, 0xAA, "TAX"},
    {G::implied, 0xA8, "TAY"},
    {G::implied, 0x7B, "TDA"},
    {G::implied, 0x7B, "TDC"},
    {G::implied, 0x3B, "TSA"},
    {G::implied, 0x3B, "TSC"},
    {G::implied, 0xBA, "TSX"},
    {G::implied, 0x8A, "TXA"},
    {G::implied, 0x9A, "TXS"},
    {G::implied, 0x9B, "TXY"},
    {G::implied, 0x98, "TYA"},
    {G::implied, 0xBB, "TYX"},
    {G::implied, 0xCB, "WAI"},
    {G::implied, 0xFB, "XCE"},
    // accumulator arithmetic: the base opcode is that of (direct,X)
    {G::accumulator, 0x61, "ADC"},
    {G::accumulator, 0x21, "AND"},
    {G::accumulator, 0xC1, "CMP"},
    {G::accumulator, 0xC1, "CMA"},
    {G::accumulator, 0x41, "EOR"},
    {G::accumulator, 0xA1, "LDA"},
    {G::accumulator, 0x01, "ORA"},
    {G::accumulator, 0xE1, "SBC"},
    {G::accumulator, 0x81, "STA", M::sta},
    {G::store_index, 0x86, "STX", M::stx},
    {G::store_index, 0x84, "STY", M::sty},
    {G::shift, 0x06, "ASL"},
    {G::shift, 0x46, "LSR"},
    {G::shift, 0x26, "ROL"},
    {G::shift, 0x66, "ROR"},
    {G::step, 0xC6, "DEC", M::dec},
    {G::step, 0xC6, "DEA", M::dec},
    {G::step, 0xE6, "INC", M::inc},
    {G::step, 0xE6, "INA", M::inc},
    {G::compare_index, 0xE0, "CPX"},
    {G::compare_index, 0xC0, "CPY"},
    {G::load_index, 0xA2, "LDX", M::ldx},
    {G::load_index, 0xA0, "LDY", M::ldy},
    {G::jump, 0x4C, "JMP"},
    {G::jump_long, 0xDC, "JML"},
    {G::call, 0x20, "JSR"},
    {G::call_long, 0x22, "JSL"},
    {G::bit_test, 0x24, "BIT"},
    // 8-bit relative branches
    {G::branch, 0x90, "BCC"},
    {G::branch, 0x90, "BLT"},
    {G::branch, 0xB0, "BCS"},
    {G::branch, 0xB0, "BGE"},
    {G::branch, 0xF0, "BEQ"},
    {G::branch, 0x30, "BMI"},
    {G::branch, 0xD0, "BNE"},
    {G::branch, 0x10, "BPL"},
    {G::branch, 0x80, "BRA"},
    {G::branch, 0x50, "BVC"},
    {G::branch, 0x70, "BVS"},
    {G::branch_long, 0x82, "BRL"},
    {G::block_move, 0x54, "MVN"},
    {G::block_move, 0x44, "MVP"},
    {G::push_address, 0xF4, "PEA"},
    {G::push_indirect, 0xD4, "PEI"},
    {G::status_word, 0x62, "PER", M::per},
    {G::status_word, 0xC2, "REP", M::rep},
    {G::status_word, 0xE2, "SEP", M::sep},
    {G::store_zero, 0x64, "STZ"},
    {G::test_bits, 0x14, "TRB"},
    {G::test_bits, 0x04, "TSB"},
    {G::signature, 0x02, "COP"},
    {G::signature, 0x42, "WDM"},
    {G::brk, 0x00, "BRK"},
    // directives
    directive(G::assignment, "=", D::assign),
    directive(G::assignment, "EQU", D::assign),
    directive(G::assignment, ".EQU", D::assign),
    directive(G::data, ".DB", D::define_data, 1),
    directive(G::data, ".DCB", D::define_data, 1),
    directive(G::data, ".DW", D::define_data, 2),
    directive(G::data, ".DCW", D::define_data, 2),
    directive(G::data, ".DL", D::define_data, 3),
    directive(G::data, ".DCL", D::define_data, 3),
    directive(G::data, ".DD", D::define_data, 4),
    directive(G::data, ".DCD", D::define_data, 4),
    directive(G::storage, ".DSB", D::reserve, 1),
    directive(G::storage, ".DSW", D::reserve, 2),
    directive(G::storage, ".DSL", D::reserve, 3),
    directive(G::storage, ".DSD", D::reserve, 4),
    directive(G::conditional, ".IF", D::if_value),
    directive(G::conditional, ".IFDEF", D::if_defined),
    directive(G::conditional, ".IFNDEF", D::if_undefined),
    directive(G::conditional, ".ELSE", D::else_),
    directive(G::conditional, ".ENDIF", D::endif),
    directive(G::binary_include, ".BIN", D::binary),
    directive(G::binary_include, ".INCBIN", D::binary),
    directive(G::width, ".MEM", D::memory_width),
    directive(G::width, ".INDEX", D::index_width),
    directive(G::width, ".MX", D::both_widths),
    directive(G::pad, ".PAD", D::pad),
    directive(G::control, ".LROM", D::lorom),
    directive(G::control, ".HROM", D::hirom_on),
    directive(G::control, ".HIROM", D::hirom),
    directive(G::control, ".OPT", D::optimize),
    directive(G::control, ".OPTIMIZE", D::optimize),
    directive(G::control, ".DASM", D::display),
    directive(G::control, ".SMC", D::smc),
    directive(G::control, ".DETECT", D::detect),
    directive(G::control, ".DEBUG", D::debug),
    directive(G::control, ".LIST", D::listing),
    directive(G::control, ".SYMBOL", D::symbols),
    directive(G::control, ".MOD", D::module),
    directive(G::control, ".MODULE", D::module),
    directive(G::control, ".LOCCHAR", D::local_char),
    directive(G::control, ".LOCALSYMBOLCHAR", D::local_char),
    directive(G::include, ".INCLUDE", D::include),
    directive(G::include, ".SRC", D::include),
    directive(G::include, ".INCSRC", D::include),
    directive(G::comment, ".COMMENT", D::comment),
    directive(G::echo, ".ECHO", D::echo),
    directive(G::script, ".SCRIPT", D::script),
    directive(G::base, ".BASE", D::base),
    directive(G::macro, ".MACRO", D::macro),
    directive(G::macro, ".ENDM", D::endm),
    directive(G::origin, ".ORG", D::origin),
    directive(G::end, ".END", D::end),
    directive(G::interrupts, ".INT", D::interrupts),
    directive(G::interrupts, ".INTERRUPTS", D::interrupts),
    directive(G::cartridge, ".CART", D::cartridge),
    directive(G::cartridge, ".CARTRIDGE", D::cartridge),
    directive(G::parenthesis, ".PAR", D::brackets),
    directive(G::parenthesis, ".PARENTHESIS", D::brackets),
}};

namespace {

// keyword_hash keeps nine bits to suit 512 slots, so a larger table also needs a smaller shift
// there.
constexpr std::size_t hash_size = 512; // a power of two, about three times the rows
// The longest name, .LOCALSYMBOLCHAR, has exactly 16 bytes. A longer one would make add shift by
// 64 bits, which is undefined and stops the compile-time build of packed_names.
constexpr std::size_t max_word_length = 16;

// A word of at most 16 bytes packed into two integers (first byte lowest) and
// its length, so that a candidate row is compared without a byte loop.
struct PackedWord {
    std::uint64_t head = 0; // bytes 0..7
    std::uint64_t tail = 0; // bytes 8..15
    // Part of the hash and of the comparison, so that words differing only in trailing zero bytes
    // stay different.
    std::size_t length = 0;

    // Byte n of the word goes to bit 8 * n, and the ninth byte starts again at bit 0 of tail.
    // "LDA" gives head 0x41444C.
    constexpr void add(char c) {
        // Goes through uint8_t because a char above 0x7F may be negative, and widening it would
        // set all the higher bits.
        std::uint64_t byte = static_cast<std::uint8_t>(c);
        if (length < 8) {
            head |= byte << (8 * length);
        } else {
            tail |= byte << (8 * (length - 8));
        }
        ++length;
    }
    constexpr bool operator==(const PackedWord&) const = default;
};

constexpr PackedWord pack(std::string_view word) {
    PackedWord packed;
    for (char c : word)
        packed.add(c);
    return packed;
}

// Fills hash_slots at compile time and probes it at run time, so a change here moves both sides
// together.
constexpr std::size_t keyword_hash(const PackedWord& word) {
    std::uint64_t mixed = (word.head + word.length) * 0x9E3779B97F4A7C15u ^ word.tail;
    mixed *= 0xBF58476D1CE4E5B9u;
    return static_cast<std::size_t>(mixed >> 55) & (hash_size - 1);
}

constexpr std::array<PackedWord, keyword_count> packed_names = [] {
    std::array<PackedWord, keyword_count> names{};
    for (std::size_t i = 0; i < keyword_count; ++i)
        names[i] = pack(keyword_rows[i].name);
    return names;
}();

// Row index by name in an open-addressing table (0 = empty slot), built at compile time.
constexpr std::array<std::uint8_t, hash_size> hash_slots = [] {
    std::array<std::uint8_t, hash_size> slots{};
    for (std::size_t i = 1; i < keyword_count; ++i) {
        std::size_t slot = keyword_hash(packed_names[i]);
        // A taken slot sends the row on to the next one, wrapping from 511 to 0. With 160 rows in
        // 512 slots some stay empty, and an empty slot is what ends this loop and an unsuccessful
        // lookup.
        while (slots[slot] != 0)
            slot = (slot + 1) & (hash_size - 1);
        // Row numbers are stored in eight bits, so the table can grow to row 255 at most.
        slots[slot] = static_cast<std::uint8_t>(i);
    }
    return slots;
}();

// The loads below give the first byte lowest, as pack() does, on a
// little-endian machine only.
static_assert(std::endian::native == std::endian::little);

// count is at most 8. The value starts at zero, so bytes that are not loaded stay clear.
std::uint64_t load_bytes(const char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, count);
    return value;
}

// The word (1 to 16 bytes) packed as pack() does, read with a few loads that
// may overlap: an overlapping byte holds the same value in both, so or-ing
// them in place gives each byte once.
PackedWord pack_word(const char* bytes, std::size_t length) {
    PackedWord packed;
    packed.length = length;
    if (length >= 8) {
        packed.head = load_bytes(bytes, 8);
        // Reads the last 8 bytes and shifts out those already in head. With length 11 it loads
        // bytes 3 to 10 and shifts by 40 bits, which leaves bytes 8 to 10. Length 8 is kept out
        // because its shift would be 64, which is undefined.
        if (length > 8) packed.tail = load_bytes(bytes + length - 8, 8) >> (8 * (16 - length));
    } else if (length >= 4) {
        // With length 6 the second load takes bytes 2 to 5 and moves them up 16 bits, so bytes 2
        // and 3 come from both loads.
        packed.head = load_bytes(bytes, 4) | load_bytes(bytes + length - 4, 4)
                                                 << (8 * (length - 4));
    } else {
        auto byte = [&](std::size_t i) {
            return static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * i);
        };
        // Offsets 0, length / 2 and length - 1 reach each byte of a short word: 0, 0, 0 for one
        // byte, 0, 1, 1 for two and 0, 1, 2 for three. Length 0 would read before the word, so the
        // caller rules it out.
        packed.head = byte(0) | byte(length / 2) | byte(length - 1);
    }
    return packed;
}

} // namespace

// Names are compared byte for byte and stored in upper case, so a lower-case word gives 0. "LDA.W"
// is looked up as "LDA".
int lookup_keyword(std::string_view word, int start_index) {
    // A "." after the first character starts a size suffix, which takes no
    // part in the lookup; a word that begins with "." is looked up whole.
    if (word.empty()) return 0;
    std::size_t length = 1;
    if (word[0] == '.') {
        length = word.size();
    } else {
        // Only the first 17 bytes matter: a longer name is no keyword.
        std::size_t limit = std::min(word.size(), max_word_length + 1);
        while (length < limit && word[length] != '.')
            ++length;
    }
    if (length > max_word_length) return 0;
    PackedWord packed = pack_word(word.data(), length);
    for (std::size_t slot = keyword_hash(packed); hash_slots[slot] != 0;
         slot = (slot + 1) & (hash_size - 1)) {
        // No name occurs twice in the table, so the first match settles the search: a row before
        // start_index gives 0 at once.
        int index = hash_slots[slot];
        if (packed_names[static_cast<std::size_t>(index)] == packed)
            return index >= start_index ? index : 0;
    }
    return 0;
}

namespace {

// The bytes of the word shifted out past length (at most 8) cleared.
std::uint64_t keep_bytes(std::uint64_t bytes, std::size_t length) {
    // Length 8 would need a shift by 64, which is undefined, so a full word is returned unmasked.
    return length >= 8 ? bytes : bytes & ((std::uint64_t{1} << (8 * length)) - 1);
}

// The high bit of each byte that equals c.
std::uint64_t bytes_equal(std::uint64_t bytes, char c) {
    constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7Fu;
    std::uint64_t x = bytes ^ (static_cast<std::uint8_t>(c) * 0x0101010101010101u);
    // A byte equal to c is zero in x. Adding 0x7F to the low seven bits sets the high bit unless
    // they are all zero, and cannot carry into the next byte, as 0x7F + 0x7F is 0xFE. Or-ing x in
    // covers a byte of 0x80. When c is ".", the byte "A" becomes 0x6F, then 0xEE, and gets no
    // mark, while "." becomes 0, then 0x7F, and is marked with 0x80.
    return ~(((x & low_bits) + low_bits) | x) & ~low_bits;
}

} // namespace

extern constexpr std::array<std::uint8_t, three_letter_slots> three_letter_rows = [] {
    std::array<std::uint8_t, three_letter_slots> rows{};
    for (std::size_t i = 1; i < keyword_count; ++i) {
        std::string_view name = keyword_rows[i].name;
        if (name.size() != 3 || !is_keyword_letter(name[0]) || !is_keyword_letter(name[1]) ||
            !is_keyword_letter(name[2]))
            continue;
        // "ADC" goes to slot (0 * 26 + 3) * 26 + 2 = 80, which then holds its row number, 50.
        std::uint8_t& row = rows[three_letter_slot(name[0], name[1], name[2])];
        if (row == 0) row = static_cast<std::uint8_t>(i);
    }
    return rows;
}();

namespace {

// One bit for each pair of first two bytes of a name: most labels are found
// to be no keyword by it, without hashing.
constexpr std::array<std::uint64_t, 1024> keyword_pairs = [] {
    std::array<std::uint64_t, 1024> pairs{};
    for (std::size_t i = 1; i < keyword_count; ++i) {
        std::string_view name = keyword_rows[i].name;
        // The name "=" has no second byte, so the lookup has to skip the pair test for words of
        // length 1.
        if (name.size() < 2) continue;
        std::size_t pair = static_cast<std::size_t>(static_cast<unsigned char>(name[0])) << 8 |
                           static_cast<unsigned char>(name[1]);
        pairs[pair / 64] |= std::uint64_t{1} << (pair % 64);
    }
    return pairs;
}();

// Reads two bytes whatever the length of the word. A set bit only says that some name starts this
// way: "LDLOOP" passes because of LDA, so a full comparison must follow.
bool may_be_keyword(const char* word) {
    std::size_t pair = static_cast<std::size_t>(static_cast<unsigned char>(word[0])) << 8 |
                       static_cast<unsigned char>(word[1]);
    return (keyword_pairs[pair / 64] >> (pair % 64) & 1) != 0;
}

// The first row by "." and two or three letters A to Z: the short directives.
constexpr std::array<std::uint8_t, keyword_letters* keyword_letters> dot_two_letter_rows = [] {
    std::array<std::uint8_t, keyword_letters * keyword_letters> rows{};
    // Going from the last row to the first leaves the lowest row number in a shared slot. The loop
    // ends at 1, since an unsigned i is always at least 0.
    for (std::size_t i = keyword_count - 1; i >= 1; --i) {
        std::string_view name = keyword_rows[i].name;
        // The fixed "A" adds nothing to the slot number, which keeps it below 26 * 26 = 676: .DB
        // lands at 3 * 26 + 1 = 79.
        if (name.size() == 3 && name[0] == '.' && is_keyword_letter(name[1]) &&
            is_keyword_letter(name[2]))
            rows[three_letter_slot('A', name[1], name[2])] = static_cast<std::uint8_t>(i);
    }
    return rows;
}();

constexpr std::array<std::uint8_t, three_letter_slots> dot_three_letter_rows = [] {
    std::array<std::uint8_t, three_letter_slots> rows{};
    for (std::size_t i = keyword_count - 1; i >= 1; --i) {
        std::string_view name = keyword_rows[i].name;
        if (name.size() == 4 && name[0] == '.' && is_keyword_letter(name[1]) &&
            is_keyword_letter(name[2]) && is_keyword_letter(name[3]))
            rows[three_letter_slot(name[1], name[2], name[3])] = static_cast<std::uint8_t>(i);
    }
    return rows;
}();

} // namespace

int lookup_longer_keyword_padded(const char* word, std::size_t size) {
    // This return also keeps the reads in bounds: word[16] is the farthest byte touched, and a
    // word of one byte or more has 16 readable bytes after it.
    if (size == 0) return 0;
    if (word[0] == '.' && (size == 3 || size == 4) && is_keyword_letter(word[1]) &&
        is_keyword_letter(word[2])) {
        // The two dot tables hold every name of their shape, so a 0 found in them is final and
        // needs no hashing.
        if (size == 3) return dot_two_letter_rows[three_letter_slot('A', word[1], word[2])];
        if (is_keyword_letter(word[3]))
            return dot_three_letter_rows[three_letter_slot(word[1], word[2], word[3])];
    }
    std::uint64_t head = load_bytes(word, 8);
    std::uint64_t tail = load_bytes(word + 8, 8);
    std::size_t length = size;
    if (word[0] != '.') {
        // The first "." after the first byte, within the first 17.
        std::uint64_t dots = bytes_equal(head, '.') & ~std::uint64_t{0xFF};
        // 16 remains only when word[16] is the first dot. 17 means no dot within reach, so a word
        // longer than 16 bytes fails the length test below.
        std::size_t dot = 16;
        if (dots != 0) {
            // The mark is the top bit of its byte: a dot at byte 3 gives bit 31, and 31 / 8 is 3.
            dot = static_cast<std::size_t>(std::countr_zero(dots)) / 8;
        } else if ((dots = bytes_equal(tail, '.')) != 0) {
            dot = 8 + static_cast<std::size_t>(std::countr_zero(dots)) / 8;
        } else if (word[16] != '.') {
            dot = 17;
        }
        // The bytes after the word may hold a "." too, but one found there lies at size or beyond
        // and changes nothing.
        length = std::min(size, dot);
    }
    if (length > max_word_length || (length >= 2 && !may_be_keyword(word))) return 0;
    PackedWord packed;
    // With suffix and padding cleared, the value equals what pack made of the same name.
    packed.head = keep_bytes(head, length);
    packed.tail = length > 8 ? keep_bytes(tail, length - 8) : 0;
    packed.length = length;
    for (std::size_t slot = keyword_hash(packed); hash_slots[slot] != 0;
         slot = (slot + 1) & (hash_size - 1)) {
        int index = hash_slots[slot];
        if (packed_names[static_cast<std::size_t>(index)] == packed) return index;
    }
    return 0;
}

// When the stored row is LDA, "STA.W" gives the STA row, because both are in the accumulator
// group, while "LDX" gives 0.
int keyword_of_rewritten_opcode(int keyword_index, std::string_view opcode) {
    const KeywordRow& row = keyword_row(keyword_index);
    int index = lookup_keyword(is_instruction(row.group) ? opcode.substr(0, 3) : opcode);
    // A word that is not found leads to row 0, whose group none differs from that of an
    // instruction or directive row, so the result is 0.
    return keyword_row(index).group == row.group ? index : 0;
}

} // namespace vorn
