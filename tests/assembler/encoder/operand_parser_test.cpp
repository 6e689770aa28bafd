/*
 * Checks how parse_operand turns operand text into an addressing mode, a width and a value, before
 * any opcode byte is chosen. The table rows run through check_all, each on a fresh assembler
 * configured by parse, and must also come back with status 0. Two checks go around the table
 * because they look at check_value or at a non-zero status. The mode describes the text alone:
 * "#5" parses as immediate even for STA, which the encoder then refuses.
 */
#include "encoder/operand_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/asm_state.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

// Most fields are copied into the assembler's state, but jump is handed to parse_operand as an
// argument.
struct Context {
    std::int32_t pc = 0x8000;
    bool memory_16 = true;
    bool index_16 = true;
    bool optimize = false;
    bool jump = false;
    bool braces = false;
};

// The value is the full result of the expression, not cut to the width: $123456 stays whole beside
// a word width, and -1 stays negative.
struct Case {
    std::string_view opcode;
    std::string_view operand;
    AddrMode mode;
    OperandWidth width;
    std::int32_t value;
    Context context = {};
};

using enum AddrMode;
using W = OperandWidth;

// Changes the caller's assembler before parsing, so that assembler must not be shared between
// rows: brackets set by one row would stay for the next.
ParsedOperand parse(TestAssembler& t, const Case& c) {
    EncoderState& encoder = t.state.encoder;
    t.state.pc = c.context.pc;
    encoder.memory_16 = c.context.memory_16;
    encoder.index_16 = c.context.index_16;
    encoder.optimize_addresses = c.context.optimize;
    // With braces grouping the arithmetic, parentheses are left to mean indirection alone, as in
    // "({1+2}*2)".
    if (c.context.braces) {
        encoder.bracket_open = '{';
        encoder.bracket_close = '}';
    }
    return parse_operand(t.state, c.opcode, c.operand, c.context.jump);
}

void check_all(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opcode) + " " + std::string(c.operand));
        TestAssembler t;
        ParsedOperand parsed = parse(t, c);
        EXPECT_EQ(parsed.mode, c.mode);
        EXPECT_EQ(parsed.width, c.width);
        EXPECT_EQ(parsed.value, c.value);
        // Status 0 marks a settled value. An operand that cannot be read also passes here with
        // value 0, as the rows with stray suffixes show.
        EXPECT_EQ(parsed.status, 0);
    }
}

// Three sources decide the width, the strongest first: a suffix, then "!", then the tracked width.
// So "LDA.B #!1" is a byte, while "LDA #!1" is a word even with 8-bit memory. LDX and CPY follow
// the index width, LDA and BIT the memory width; REP and STA follow neither and stay auto_.
TEST(OperandParser, ImmediateWidths) {
    const Context narrow{.memory_16 = false, .index_16 = false};
    check_all({
        {"LDA", "#1", immediate, W::word, 1},
        {"LDA", "#1", immediate, W::byte, 1, narrow},
        {"LDA.B", "#1", immediate, W::byte, 1},
        {"LDA", "#!1", immediate, W::word, 1, narrow},
        {"LDA.B", "#!1", immediate, W::byte, 1},
        {"LDX", "#1", immediate, W::word, 1, {.memory_16 = false}},
        {"CPY", "#1", immediate, W::byte, 1, {.index_16 = false}},
        {"LDX", "#1", immediate, W::byte, 1, narrow},
        {"BIT", "#$80", immediate, W::byte, 0x80, {.memory_16 = false}},
        {"BIT", "#$80", immediate, W::word, 0x80},
        {"REP", "#$30", immediate, W::auto_, 0x30},
        {"STA", "#5", immediate, W::auto_, 5},
        {"LDA", "#$123456", immediate, W::word, 0x123456},
    });
}

// The limits are inclusive: $FF is still direct and $FFFF still absolute, while $100 and $10000
// move up one size, and -1 counts as long. ",Y" has no long mode, so $123456,Y stays absolute_y. A
// suffix overrides the size but leaves the value whole, so "LDA.B $1234" is direct with 0x1234.
TEST(OperandParser, PlainAndIndexedForms) {
    check_all({
        {"LDA", "A", accumulator, W::auto_, 0},
        {"LDA", "$12", direct, W::auto_, 0x12},
        {"LDA", "$FF", direct, W::auto_, 0xFF},
        {"LDA", "$100", absolute, W::auto_, 0x100},
        {"LDA", "$FFFF", absolute, W::auto_, 0xFFFF},
        {"LDA", "$10000", long_, W::auto_, 0x10000},
        {"LDA", "-1", long_, W::auto_, -1},
        {"LDA.W", "$12", absolute, W::word, 0x12},
        {"LDA", "!$12", absolute, W::word, 0x12},
        {"LDA.L", "$12", long_, W::long_, 0x12},
        {"LDA.B", "$1234", direct, W::byte, 0x1234},
        {"LDA.B", "!$12", direct, W::byte, 0x12},
        {"LDA", "$12,X", direct_x, W::auto_, 0x12},
        {"LDA", "$1234,X", absolute_x, W::auto_, 0x1234},
        {"LDA", "$123456,X", long_x, W::auto_, 0x123456},
        {"LDA", "-1,X", long_x, W::auto_, -1},
        {"LDA.W", "$12,X", absolute_x, W::word, 0x12},
        {"LDA", "$12,Y", direct_y, W::auto_, 0x12},
        {"LDA", "$1234,Y", absolute_y, W::auto_, 0x1234},
        {"LDA", "$123456,Y", absolute_y, W::auto_, 0x123456},
        {"LDA.L", "$12,Y", absolute_y, W::long_, 0x12},
        {"LDA", "3,S", stack_relative, W::auto_, 3},
        {"LDA.L", "3,S", stack_relative, W::long_, 3},
        {"LDA", "2+3,X", direct_x, W::auto_, 5},
    });
}

// An opening parenthesis makes the operand indirect even when it only groups arithmetic: "(1+2)+6"
// is direct_indirect with value 9. Index forms that do not exist, such as "($12),X", give mode
// none but still deliver the value.
TEST(OperandParser, IndirectForms) {
    check_all({
        {"LDA", "($12)", direct_indirect, W::auto_, 0x12},
        {"JMP", "($1234)", absolute_indirect, W::auto_, 0x1234},
        {"JMP", "(!$12)", absolute_indirect, W::word, 0x12},
        {"LDA.B", "($1234)", direct_indirect, W::byte, 0x1234},
        {"LDA", "($12,X)", direct_x_indirect, W::auto_, 0x12},
        {"JMP", "($1234,X)", absolute_x_indirect, W::auto_, 0x1234},
        {"JMP.L", "($12,X)", absolute_x_indirect, W::long_, 0x12},
        {"LDA", "($12),Y", direct_indirect_y, W::auto_, 0x12},
        {"LDA", "(3,S),Y", stack_relative_indirect_y, W::auto_, 3},
        {"LDA", "[$12]", long_indirect, W::auto_, 0x12},
        {"JMP", "[$1234]", long_indirect, W::auto_, 0x1234},
        {"LDA", "[$12],Y", long_indirect_y, W::auto_, 0x12},
        {"LDA", "($12),X", none, W::auto_, 0x12},
        {"LDA", "[$12],X", none, W::auto_, 0x12},
        {"LDA", "(1+2)+6", direct_indirect, W::auto_, 9},
        {"LDA", "{1+2}+6", direct, W::auto_, 9, {.braces = true}},
        {"LDA", "({1+2}*2)", direct_indirect, W::auto_, 6, {.braces = true}},
    });
}

// In "$12,,XX" taking out the inner ",X" leaves "$12,X", which is taken out as well, so the value
// is 0x12. In "$12,,YX" the turn of X is already over when removing ",Y" brings ",X" together, so
// it stays and the value is 0. When both X and Y are found, X decides the mode.
TEST(OperandParser, IndexSuffixesLeaveTheExpression) {
    // The ",X", ",Y" and ",S" pairs go one letter after the other, each also
    // where an earlier removal brought one together; anything else stays in
    // the expression (and makes it unreadable: value 0).
    check_all({
        {"LDA", "$12,X,Y", direct_x, W::auto_, 0x12},
        {"LDA", "$12,S,X", direct_x, W::auto_, 0x12},
        {"LDA", "$12,,XX", direct_x, W::auto_, 0x12},
        {"LDA", "$12,,YX", direct_y, W::auto_, 0},
        {"LDA", "$12,Z", direct, W::auto_, 0},
        {"LDA", "$12,", direct, W::auto_, 0},
        {"LDA", "($12,X)+1", direct_x_indirect, W::auto_, 0x13},
        {"LDA", "[$12,X],Y", long_indirect_y, W::auto_, 0x12},
        {"LDA", "!$12,Y", absolute_y, W::word, 0x12},
    });
}

// Shortening changes the mode and never the value: from bank 1, $010010 is direct because its part
// within the bank is $10, yet the value remains 0x010010. It needs the same bank, so $028010 stays
// long, and a .L suffix prevents it.
TEST(OperandParser, SameBankShortening) {
    const Context bank_1_optimized{.pc = 0x018000, .optimize = true};
    check_all({
        {"LDA", "$018010", absolute, W::auto_, 0x018010, bank_1_optimized},
        {"LDA", "$010010", direct, W::auto_, 0x010010, bank_1_optimized},
        {"LDA", "$018010", long_, W::auto_, 0x018010, {.pc = 0x018000}},
        {"LDA", "$010010", long_, W::auto_, 0x010010, {.pc = 0x018000}},
        {"LDA", "$028010", long_, W::auto_, 0x028010, bank_1_optimized},
        {"LDA.L", "$018010", long_, W::long_, 0x018010, bank_1_optimized},
        {"LDA", "$018010,X", absolute_x, W::auto_, 0x018010, bank_1_optimized},
        {"LDA", "($010010)", direct_indirect, W::auto_, 0x010010, bank_1_optimized},
        {"LDA", "($010010)", absolute_indirect, W::auto_, 0x010010, {.pc = 0x018000}},
        // A jump operand is shortened within its bank and made long when it
        // leaves a bank other than 0 for bank 0.
        {"JMP", "$028010", absolute, W::auto_, 0x028010, {.pc = 0x028000, .jump = true}},
        {"JMP", "$008000", long_, W::auto_, 0x8000, {.pc = 0x028000, .jump = true}},
        {"JMP", "$008000", absolute, W::auto_, 0x8000, {.pc = 0x008000, .jump = true}},
        {"JMP", "$12", long_, W::auto_, 0x12, {.pc = 0x028000, .jump = true}},
        {"JMP.W", "$8000", absolute, W::word, 0x8000, {.pc = 0x028000, .jump = true}},
    });
    // Done outside the table because check_all does not look at check_value. The mode, width and
    // value in this row are not compared; parse reads only the opcode, operand and context.
    TestAssembler t;
    ParsedOperand parsed =
        parse(t, {"LDA", "$018010,Y", absolute_y, W::auto_, 0, bank_1_optimized});
    // The bank is dropped here, 0x018010 becoming 0x8010, which fits two bytes where the full
    // value would not.
    EXPECT_EQ(parsed.check_value, 0x8010);
}

TEST(OperandParser, UnsettledValueFixesTheWidth) {
    // A relative label with no match is unsettled: value 0, a non-zero status.
    TestAssembler t(2);
    // Zero alone would select the direct mode. An unsettled value gets absolute and word instead,
    // so the size does not hang on a placeholder.
    ParsedOperand plain = parse_operand(t.state, "LDA", "+");
    EXPECT_EQ(plain.mode, absolute);
    EXPECT_EQ(plain.width, W::word);
    EXPECT_EQ(plain.value, 0);
    EXPECT_GT(plain.status, 0);
    // A settled REP operand has width auto_, as "#$30" shows; the unsettled one is pinned to a
    // byte.
    ParsedOperand immediate_value = parse_operand(t.state, "REP", "#+");
    EXPECT_EQ(immediate_value.mode, immediate);
    EXPECT_EQ(immediate_value.width, W::byte);
    EXPECT_GT(immediate_value.status, 0);
}

} // namespace

} // namespace vorn
