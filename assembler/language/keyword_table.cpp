#include "language/keyword_table.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

// Row 0 stands for no keyword: its lower-case name never matches an
// upper-cased word.
extern constexpr std::array<KeywordRow, keyword_count> keyword_rows{{
    {-1, 0x00, "error"},
    // group 0: implied
    {0, 0x18, "CLC"},
    {0, 0xD8, "CLD"},
    {0, 0x58, "CLI"},
    {0, 0xB8, "CLV"},
    {0, 0xCA, "DEX"},
    {0, 0x88, "DEY"},
    {0, 0xE8, "INX"},
    {0, 0xC8, "INY"},
    {0, 0xEA, "NOP"},
    {0, 0x48, "PHA"},
    {0, 0x8B, "PHB"},
    {0, 0x0B, "PHD"},
    {0, 0x4B, "PHK"},
    {0, 0x08, "PHP"},
    {0, 0xDA, "PHX"},
    {0, 0x5A, "PHY"},
    {0, 0x68, "PLA"},
    {0, 0xAB, "PLB"},
    {0, 0x2B, "PLD"},
    {0, 0x28, "PLP"},
    {0, 0xFA, "PLX"},
    {0, 0x7A, "PLY"},
    {0, 0x40, "RTI"},
    {0, 0x6B, "RTL"},
    {0, 0x60, "RTS"},
    {0, 0x38, "SEC"},
    {0, 0xF8, "SED"},
    {0, 0x78, "SEI"},
    {0, 0xDB, "STP"},
    {0, 0xEB, "SWA"},
    {0, 0xEB, "XBA"},
    {0, 0x5B, "TAD"},
    {0, 0x5B, "TCD"},
    {0, 0x1B, "TAS"},
    {0, 0x1B, "TCS"},
    {0, 0xAA, "TAX"},
    {0, 0xA8, "TAY"},
    {0, 0x7B, "TDA"},
    {0, 0x7B, "TDC"},
    {0, 0x3B, "TSA"},
    {0, 0x3B, "TSC"},
    {0, 0xBA, "TSX"},
    {0, 0x8A, "TXA"},
    {0, 0x9A, "TXS"},
    {0, 0x9B, "TXY"},
    {0, 0x98, "TYA"},
    {0, 0xBB, "TYX"},
    {0, 0xCB, "WAI"},
    {0, 0xFB, "XCE"},
    // group 1: accumulator arithmetic, base = (direct,X)
    {1, 0x61, "ADC"},
    {1, 0x21, "AND"},
    {1, 0xC1, "CMP"},
    {1, 0xC1, "CMA"},
    {1, 0x41, "EOR"},
    {1, 0xA1, "LDA"},
    {1, 0x01, "ORA"},
    {1, 0xE1, "SBC"},
    {1, 0x81, "STA"},
    {2, 0x86, "STX"},
    {2, 0x84, "STY"},
    {3, 0x06, "ASL"},
    {3, 0x46, "LSR"},
    {3, 0x26, "ROL"},
    {3, 0x66, "ROR"},
    {4, 0xC6, "DEC"},
    {4, 0xC6, "DEA"},
    {4, 0xE6, "INC"},
    {4, 0xE6, "INA"},
    {5, 0xE0, "CPX"},
    {5, 0xC0, "CPY"},
    {6, 0xA2, "LDX"},
    {6, 0xA0, "LDY"},
    {7, 0x4C, "JMP"},
    {8, 0xDC, "JML"},
    {9, 0x20, "JSR"},
    {10, 0x22, "JSL"},
    {11, 0x24, "BIT"},
    // group 12: 8-bit relative branches
    {12, 0x90, "BCC"},
    {12, 0x90, "BLT"},
    {12, 0xB0, "BCS"},
    {12, 0xB0, "BGE"},
    {12, 0xF0, "BEQ"},
    {12, 0x30, "BMI"},
    {12, 0xD0, "BNE"},
    {12, 0x10, "BPL"},
    {12, 0x80, "BRA"},
    {12, 0x50, "BVC"},
    {12, 0x70, "BVS"},
    {13, 0x82, "BRL"},
    {14, 0x54, "MVN"},
    {14, 0x44, "MVP"},
    {15, 0xF4, "PEA"},
    {16, 0xD4, "PEI"},
    {17, 0x62, "PER"},
    {17, 0xC2, "REP"},
    {17, 0xE2, "SEP"},
    {18, 0x64, "STZ"},
    {19, 0x14, "TRB"},
    {19, 0x04, "TSB"},
    {20, 0x02, "COP"},
    {20, 0x42, "WDM"},
    {21, 0x00, "BRK"},
    // directives
    {-128, 0, "="},
    {-128, 0, "EQU"},
    {-128, 0, ".EQU"},
    {-127, 0, ".DB"},
    {-127, 0, ".DCB"},
    {-127, 0, ".DW"},
    {-127, 0, ".DCW"},
    {-127, 0, ".DL"},
    {-127, 0, ".DCL"},
    {-127, 0, ".DD"},
    {-127, 0, ".DCD"},
    {-126, 0, ".DSB"},
    {-126, 0, ".DSW"},
    {-126, 0, ".DSL"},
    {-126, 0, ".DSD"},
    {-125, 0, ".IF"},
    {-125, 0, ".IFDEF"},
    {-125, 0, ".IFNDEF"},
    {-125, 0, ".ELSE"},
    {-125, 0, ".ENDIF"},
    {-124, 0, ".BIN"},
    {-124, 0, ".INCBIN"},
    {-123, 0, ".MEM"},
    {-123, 0, ".INDEX"},
    {-123, 0, ".MX"},
    {-122, 0, ".PAD"},
    {-121, 0, ".LROM"},
    {-121, 0, ".HROM"},
    {-121, 0, ".HIROM"},
    {-121, 0, ".OPT"},
    {-121, 0, ".OPTIMIZE"},
    {-121, 0, ".DASM"},
    {-121, 0, ".SMC"},
    {-121, 0, ".DETECT"},
    {-121, 0, ".DEBUG"},
    {-121, 0, ".LIST"},
    {-121, 0, ".SYMBOL"},
    {-121, 0, ".MOD"},
    {-121, 0, ".MODULE"},
    {-121, 0, ".LOCCHAR"},
    {-121, 0, ".LOCALSYMBOLCHAR"},
    {-120, 0, ".INCLUDE"},
    {-120, 0, ".SRC"},
    {-120, 0, ".INCSRC"},
    {-119, 0, ".COMMENT"},
    {-118, 0, ".ECHO"},
    {-117, 0, ".SCRIPT"},
    {-116, 0, ".BASE"},
    {-115, 0, ".MACRO"},
    {-115, 0, ".ENDM"},
    {-114, 0, ".ORG"},
    {-113, 0, ".END"},
    {-112, 0, ".INT"},
    {-112, 0, ".INTERRUPTS"},
    {-110, 0, ".CART"},
    {-110, 0, ".CARTRIDGE"},
    {-107, 0, ".PAR"},
    {-107, 0, ".PARENTHESIS"},
}};

namespace {

constexpr std::size_t hash_size = 512; // a power of two, about three times the rows
constexpr std::size_t max_word_length = 16;

// A word of at most 16 bytes packed into two integers (first byte lowest) and
// its length, so that a candidate row is compared without a byte loop.
struct PackedWord {
    std::uint64_t head = 0; // bytes 0..7
    std::uint64_t tail = 0; // bytes 8..15
    std::size_t length = 0;

    constexpr void add(char c) {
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
        while (slots[slot] != 0)
            slot = (slot + 1) & (hash_size - 1);
        slots[slot] = static_cast<std::uint8_t>(i);
    }
    return slots;
}();

// The loads below give the first byte lowest, as pack() does, on a
// little-endian machine only.
static_assert(std::endian::native == std::endian::little);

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
        if (length > 8) packed.tail = load_bytes(bytes + length - 8, 8) >> (8 * (16 - length));
    } else if (length >= 4) {
        packed.head = load_bytes(bytes, 4) | load_bytes(bytes + length - 4, 4)
                                                 << (8 * (length - 4));
    } else {
        auto byte = [&](std::size_t i) {
            return static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * i);
        };
        packed.head = byte(0) | byte(length / 2) | byte(length - 1);
    }
    return packed;
}

} // namespace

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
        int index = hash_slots[slot];
        if (packed_names[static_cast<std::size_t>(index)] == packed)
            return index >= start_index ? index : 0;
    }
    return 0;
}
