/*
 * Checks the assembler's keyword table against a literal list of names, row indexes, groups and
 * base opcodes. lookup_keyword turns a text into a row index, with 0 for no match, and keyword_row
 * turns that index into the row whose fields are compared or which is passed on to the block mode
 * functions. The later tests use this pair to check suffixes, start indexes, element sizes,
 * rewritten opcodes and block modes. They share only constant data, so they can run in any order.
 * Moving a row in the table means changing the indexes in the list and the literal ones in the
 * tests.
 */
#include "language/keyword_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn {

// Every keyword text with its row index, group and base opcode.
struct KeywordCase {
    const char* name;
    int index;
    // Instructions have groups 0 to 21 and directives have negative ones, from -128 to -107, so
    // the sign tells them apart.
    int group;
    // A starting value, not always the byte that is written: LDA has 0xA1 here, while "lda #$12"
    // assembles to 0xA9. Directives have 0, but so does BRK, so a zero opcode does not mark a
    // directive.
    int opcode;
};

// The list runs from 1 to 160 without a gap, leaving 0 for the error row. Aliases such as SWA and
// XBA have rows of their own with the same group and opcode, so a lookup gives back the index of
// the spelling that was used.
const KeywordCase keyword_cases[] = {
    {"CLC", 1, 0, 0x18},
    {"CLD", 2, 0, 0xD8},
    {"CLI", 3, 0, 0x58},
    {"CLV", 4, 0, 0xB8},
    {"DEX", 5, 0, 0xCA},
    {"DEY", 6, 0, 0x88},
    {"INX", 7, 0, 0xE8},
    {"INY", 8, 0, 0xC8},
    {"NOP", 9, 0, 0xEA},
    {"PHA", 10, 0, 0x48},
    {"PHB", 11, 0, 0x8B},
    {"PHD", 12, 0, 0x0B},
    {"PHK", 13, 0, 0x4B},
    {"PHP", 14, 0, 0x08},
    {"PHX", 15, 0, 0xDA},
    {"PHY", 16, 0, 0x5A},
    {"PLA", 17, 0, 0x68},
    {"PLB", 18, 0, 0xAB},
    {"PLD", 19, 0, 0x2B},
    {"PLP", 20, 0, 0x28},
    {"PLX", 21, 0, 0xFA},
    {"PLY", 22, 0, 0x7A},
    {"RTI", 23, 0, 0x40},
    {"RTL", 24, 0, 0x6B},
    {"RTS", 25, 0, 0x60},
    {"SEC", 26, 0, 0x38},
    {"SED", 27, 0, 0xF8},
    {"SEI", 28, 0, 0x78},
    {"STP", 29, 0, 0xDB},
    {"SWA", 30, 0, 0xEB},
    {"XBA", 31, 0, 0xEB},
    {"TAD", 32, 0, 0x5B},
    {"TCD", 33, 0, 0x5B},
    {"TAS", 34, 0, 0x1B},
    {"TCS", 35, 0, 0x1B},
    {"TAX", 36, 0, 0xAA},
    {"TAY", 37, 0, 0xA8},
    {"TDA", 38, 0, 0x7B},
    {"TDC", 39, 0, 0x7B},
    {"TSA", 40, 0, 0x3B},
    {"TSC", 41, 0, 0x3B},
    {"TSX", 42, 0, 0xBA},
    {"TXA", 43, 0, 0x8A},
    {"TXS", 44, 0, 0x9A},
    {"TXY", 45, 0, 0x9B},
    {"TYA", 46, 0, 0x98},
    {"TYX", 47, 0, 0xBB},
    {"WAI", 48, 0, 0xCB},
    {"XCE", 49, 0, 0xFB},
    {"ADC", 50, 1, 0x61},
    {"AND", 51, 1, 0x21},
    {"CMP", 52, 1, 0xC1},
    {"CMA", 53, 1, 0xC1},
    {"EOR", 54, 1, 0x41},
    {"LDA", 55, 1, 0xA1},
    {"ORA", 56, 1, 0x01},
    {"SBC", 57, 1, 0xE1},
    {"STA", 58, 1, 0x81},
    {"STX", 59, 2, 0x86},
    {"STY", 60, 2, 0x84},
    {"ASL", 61, 3, 0x06},
    {"LSR", 62, 3, 0x46},
    {"ROL", 63, 3, 0x26},
    {"ROR", 64, 3, 0x66},
    {"DEC", 65, 4, 0xC6},
    {"DEA", 66, 4, 0xC6},
    {"INC", 67, 4, 0xE6},
    {"INA", 68, 4, 0xE6},
    {"CPX", 69, 5, 0xE0},
    {"CPY", 70, 5, 0xC0},
    {"LDX", 71, 6, 0xA2},
    {"LDY", 72, 6, 0xA0},
    {"JMP", 73, 7, 0x4C},
    {"JML", 74, 8, 0xDC},
    {"JSR", 75, 9, 0x20},
    {"JSL", 76, 10, 0x22},
    {"BIT", 77, 11, 0x24},
    {"BCC", 78, 12, 0x90},
    {"BLT", 79, 12, 0x90},
    {"BCS", 80, 12, 0xB0},
    {"BGE", 81, 12, 0xB0},
    {"BEQ", 82, 12, 0xF0},
    {"BMI", 83, 12, 0x30},
    {"BNE", 84, 12, 0xD0},
    {"BPL", 85, 12, 0x10},
    {"BRA", 86, 12, 0x80},
    {"BVC", 87, 12, 0x50},
    {"BVS", 88, 12, 0x70},
    {"BRL", 89, 13, 0x82},
    {"MVN", 90, 14, 0x54},
    {"MVP", 91, 14, 0x44},
    {"PEA", 92, 15, 0xF4},
    {"PEI", 93, 16, 0xD4},
    {"PER", 94, 17, 0x62},
    {"REP", 95, 17, 0xC2},
    {"SEP", 96, 17, 0xE2},
    {"STZ", 97, 18, 0x64},
    {"TRB", 98, 19, 0x14},
    {"TSB", 99, 19, 0x04},
    {"COP", 100, 20, 0x02},
    {"WDM", 101, 20, 0x42},
    {"BRK", 102, 21, 0x00},
    {"=", 103, -128, 0},
    {"EQU", 104, -128, 0},
    {".EQU", 105, -128, 0},
    {".DB", 106, -127, 0},
    {".DCB", 107, -127, 0},
    {".DW", 108, -127, 0},
    {".DCW", 109, -127, 0},
    {".DL", 110, -127, 0},
    {".DCL", 111, -127, 0},
    {".DD", 112, -127, 0},
    {".DCD", 113, -127, 0},
    {".DSB", 114, -126, 0},
    {".DSW", 115, -126, 0},
    {".DSL", 116, -126, 0},
    {".DSD", 117, -126, 0},
    {".IF", 118, -125, 0},
    {".IFDEF", 119, -125, 0},
    {".IFNDEF", 120, -125, 0},
    {".ELSE", 121, -125, 0},
    {".ENDIF", 122, -125, 0},
    {".BIN", 123, -124, 0},
    {".INCBIN", 124, -124, 0},
    {".MEM", 125, -123, 0},
    {".INDEX", 126, -123, 0},
    {".MX", 127, -123, 0},
    {".PAD", 128, -122, 0},
    {".LROM", 129, -121, 0},
    {".HROM", 130, -121, 0},
    {".HIROM", 131, -121, 0},
    {".OPT", 132, -121, 0},
    {".OPTIMIZE", 133, -121, 0},
    {".DASM", 134, -121, 0},
    {".SMC", 135, -121, 0},
    {".DETECT", 136, -121, 0},
    {".DEBUG", 137, -121, 0},
    {".LIST", 138, -121, 0},
    {".SYMBOL", 139, -121, 0},
    {".MOD", 140, -121, 0},
    {".MODULE", 141, -121, 0},
    {".LOCCHAR", 142, -121, 0},
    {".LOCALSYMBOLCHAR", 143, -121, 0},
    {".INCLUDE", 144, -120, 0},
    {".SRC", 145, -120, 0},
    {".INCSRC", 146, -120, 0},
    {".COMMENT", 147, -119, 0},
    {".ECHO", 148, -118, 0},
    {".SCRIPT", 149, -117, 0},
    {".BASE", 150, -116, 0},
    {".MACRO", 151, -115, 0},
    {".ENDM", 152, -115, 0},
    {".ORG", 153, -114, 0},
    {".END", 154, -113, 0},
    {".INT", 155, -112, 0},
    {".INTERRUPTS", 156, -112, 0},
    {".CART", 157, -110, 0},
    {".CARTRIDGE", 158, -110, 0},
    {".PAR", 159, -107, 0},
    {".PARENTHESIS", 160, -107, 0},
};

// Goes both ways for each entry, from text to index and from index to row, so a row that moved
// fails even when its contents are right.
TEST(KeywordTable, EveryRowIsFoundAtItsIndex) {
    for (const KeywordCase& c : keyword_cases) {
        EXPECT_EQ(lookup_keyword(c.name), c.index) << c.name;
        const KeywordRow& row = keyword_row(c.index);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(static_cast<int>(row.group), c.group) << c.name;
        EXPECT_EQ(row.opcode, c.opcode) << c.name;
    }
    // Row 0 is where a failed lookup leads. Its group of -1 is used by no entry in the list, so a
    // caller can pass the result of a lookup straight to keyword_row and still recognise the
    // failure.
    EXPECT_EQ(static_cast<int>(keyword_row(0).group), -1);
    EXPECT_EQ(keyword_row(0).name, "error");
}

// For a word that does not begin with ".", the lookup ignores what follows the dot. It does not
// judge the suffix either: "LDA.X" finds LDA just as "LDA.W" does.
TEST(KeywordTable, SuffixesAndNonKeywords) {
    EXPECT_EQ(lookup_keyword("LDA.W"), 55);
    EXPECT_EQ(lookup_keyword("LDA.X"), 55);
    EXPECT_EQ(lookup_keyword("EQU.W"), 104);
    EXPECT_EQ(lookup_keyword("=.B"), 103);
    EXPECT_EQ(lookup_keyword(".DCB"), 107);
    EXPECT_EQ(lookup_keyword(".DCB.W"), 0); // a word that begins with "." is looked up whole
    // Each of these must give 0: the name of the error row itself, lower case, an empty word, a
    // keyword with more letters behind it, a lone dot, a label with its colon, and words of 17
    // characters, one more than the longest keyword has.
    for (const char* word : {"error", "ERROR", "lda", "", "LDAX", "FOO", ".",
                             "LOOP:", "ABCDEFGHIJKLMNOPQ", ".LOCALSYMBOLCHARX"})
        EXPECT_EQ(lookup_keyword(word), 0) << word;
    // At 16 characters this is the longest keyword, so it marks the upper edge of the accepted
    // length.
    EXPECT_EQ(lookup_keyword(".LOCALSYMBOLCHAR"), 143);
}

// The start index is inclusive and the search does not wrap round: from 55 LDA is found in row 55,
// from 56 it is not found at all. Starting at 0 takes in the error row and still finds CLC in row
// 1.
TEST(KeywordTable, StartIndexSkipsEarlierRows) {
    EXPECT_EQ(lookup_keyword("LDA", 55), 55);
    EXPECT_EQ(lookup_keyword("LDA", 56), 0);
    EXPECT_EQ(lookup_keyword("CLC", 0), 1);
}

TEST(KeywordTable, RowsCarryElementSizesAndLimits) {
    // The size is that of one element in bytes, and it is the same for defining data and for
    // reserving space: .DCD and .DSD both have 4. .PAD has no element and carries 0.
    const std::pair<const char*, int> sizes[] = {{".DB", 1},  {".DCW", 2}, {".DL", 3}, {".DCD", 4},
                                                 {".DSB", 1}, {".DSD", 4}, {".PAD", 0}};
    for (const auto& [name, size] : sizes)
        EXPECT_EQ(keyword_row(lookup_keyword(name)).element_size, size) << name;
    // The one-word forms INA and DEA carry the mnemonic of INC and DEC.
    EXPECT_EQ(keyword_row(lookup_keyword("INA")).mnemonic, Mnemonic::inc);
    EXPECT_EQ(keyword_row(lookup_keyword("DEA")).mnemonic, Mnemonic::dec);
    EXPECT_EQ(keyword_row(lookup_keyword("LDA")).mnemonic, Mnemonic::other);
}

// The new text is looked up with its suffix ignored, and the row counts only if its group equals
// that of the old row. STA is in group 1 like LDA, so "STA.W" gives row 58, while STX is in group
// 2 and gives 0.
TEST(KeywordTable, RewrittenOpcodeNamesARowOfTheSameGroupOnly) {
    int lda = lookup_keyword("LDA");
    EXPECT_EQ(keyword_of_rewritten_opcode(lda, "STA.W"), lookup_keyword("STA"));
    EXPECT_EQ(keyword_of_rewritten_opcode(lda, "STX"), 0); // another group
    EXPECT_EQ(keyword_of_rewritten_opcode(lookup_keyword(".DB"), ".DW"), lookup_keyword(".DW"));
    // .DB is in group -127 and .DSB in -126, so defining data cannot turn into reserving space.
    EXPECT_EQ(keyword_of_rewritten_opcode(lookup_keyword(".DB"), ".DSB"), 0);
    // A directive is looked up whole, so a suffix makes it unknown, even on the row's own name.
    EXPECT_EQ(keyword_of_rewritten_opcode(lookup_keyword(".DB"), ".DB.W"), 0);
}

// The mode after a row depends on the row and on the mode before it. An opening directive works
// only in normal mode, so blocks do not nest: .COMMENT inside a macro body leaves the mode at
// macro_body. .END closes the comment, script, interrupts and cartridge blocks but not a macro
// body, which only .ENDM closes.
TEST(KeywordTable, BlockModeAfterARow) {
    using namespace block_modes;
    const struct {
        const char* keyword;
        std::uint8_t mode;
        std::uint8_t after;
    } cases[] = {
        {".COMMENT", normal, comment},
        {".SCRIPT", normal, script},
        {".MACRO", normal, macro_body},
        {".INT", normal, interrupts},
        {".CARTRIDGE", normal, cartridge},
        {".END", normal, normal},
        {"LDA", normal, normal},
        {".END", comment, normal},
        {".END", script, normal},
        {".END", interrupts, normal},
        {".END", cartridge, normal},
        {".ENDM", comment, comment},
        {".COMMENT", interrupts, interrupts},
        {".ENDM", macro_body, normal},
        {".END", macro_body, macro_body},
        {".COMMENT", macro_body, macro_body},
    };
    // The mode is a std::uint8_t, which a stream would print as a character, hence the conversion
    // to int in the message.
    for (const auto& c : cases)
        EXPECT_EQ(block_mode_after(keyword_row(lookup_keyword(c.keyword)), c.mode), c.after)
            << c.keyword << " in mode " << int(c.mode);
    // This question is asked of the row alone, without a mode. It is true for .END and .ENDM too,
    // although in some modes they change nothing.
    for (const char* name : {".COMMENT", ".SCRIPT", ".MACRO", ".ENDM", ".END", ".INT", ".CART"})
        EXPECT_TRUE(changes_block_mode(keyword_row(lookup_keyword(name)))) << name;
    // Conditionals and includes have no block mode, so .IF and .ENDIF must answer false.
    for (const char* name : {".IF", ".ENDIF", "LDA", ".ORG", ".INCLUDE"})
        EXPECT_FALSE(changes_block_mode(keyword_row(lookup_keyword(name)))) << name;
}

} // namespace vorn
