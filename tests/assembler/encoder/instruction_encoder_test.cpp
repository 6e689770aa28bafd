/*
 * Runs single statements, each given as opcode and operand text, through encode_instruction and
 * compares the bytes and error codes that come out. Every table row gets a fresh assembler set up
 * from the row's Context, so no row can influence another. check_case looks up the keyword row,
 * encodes, then reads the bytes from the statement and the codes from the console text. The rows
 * show two kinds of failure: error 130 for an address form the instruction lacks usually leaves no
 * bytes, while range errors 142 and 143 still leave the value cut to its low bytes.
 */
#include "encoder/instruction_encoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/asm_state.hpp"
#include "language/keyword_table.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

// The defaults suit most rows: pass 3, where errors are reported, a pc in bank 0, and both widths
// at 16 bits, so an unmarked immediate takes two bytes. A row names just the fields it changes.
struct Context {
    int pass = 3;
    std::int32_t pc = 0x8000;
    bool memory_16 = true;
    bool index_16 = true;
    bool optimize = false;
};

// An empty errors list is itself an expectation: the row then fails if anything is reported.
struct Case {
    std::string_view opcode;
    std::string_view operand;
    std::string_view bytes; // the statement's bytes, "" for none
    std::vector<int> errors = {};
    Context context = {};
};

// Reads just the first length bytes, so the filler behind the statement stays out of the result,
// while a counted byte that was never written appears as EE.
std::string statement_hex(const AsmState& state) {
    const auto& bytes = state.statement.bytes;
    return hex_bytes(
        std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + state.statement.length));
}

void check_case(const Case& c) {
    // Puts the statement's text into any failure message, since all rows of a table share the same
    // assertion lines.
    SCOPED_TRACE(std::string(c.opcode) + " " + std::string(c.operand));
    TestAssembler t(c.context.pass);
    AsmState& state = t.state;
    state.options.display_on = true;
    state.pc = c.context.pc;
    state.encoder.memory_16 = c.context.memory_16;
    state.encoder.index_16 = c.context.index_16;
    state.encoder.optimize_addresses = c.context.optimize;
    // Filler that no encoder writes: any byte left unwritten shows up.
    std::fill(state.statement.bytes.begin(), state.statement.bytes.end(), 0xEE);
    state.statement.length = 0;
    const KeywordRow& row = keyword_row(lookup_keyword(c.opcode));
    // A negative group must not reach the encoder. ASSERT leaves check_case alone, so check_all
    // still goes on to the next row.
    ASSERT_GE(static_cast<int>(row.group), 0);
    encode_instruction(state, row, c.opcode, c.operand);
    EXPECT_EQ(statement_hex(state), c.bytes);
    // The whole list is compared, so a repeated or an additional error fails the row too.
    EXPECT_EQ(reported_codes(t.console.str()), c.errors);
}

void check_all(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        check_case(c);
}

// Narrows one register and keeps the other at 16 bits, which shows which of the two widths an
// instruction follows.
const Context memory_8{.memory_16 = false};
const Context index_8{.index_16 = false};

// Without a suffix the value picks the size: $12 gives A5, $1234 gives AD and $123456 gives AF,
// while -1 goes to the long form as FF FF FF. With ",Y" there is neither a one-byte nor a long
// form, so $12 grows to 12 00 and $123456 is cut to 56 34 with error 143. A "!" forces two bytes
// even when the memory width is 8.
TEST(InstructionEncoder, AccumulatorGroupModes) {
    check_all({
        {"LDA", "#$1234", "A9 34 12"},
        {"LDA", "#$1234", "A9 34", {}, memory_8},
        {"LDA", "#1", "A9 01 00"},
        {"LDA.B", "#$1234", "A9 34"},
        {"LDA", "#!1", "A9 01 00", {}, memory_8},
        {"ADC", "#-1", "69 FF FF"},
        {"STA", "#5", "", {130}},
        {"LDA", "$12", "A5 12"},
        {"LDA", "$1234", "AD 34 12"},
        {"LDA", "$123456", "AF 56 34 12"},
        {"LDA", "-1", "AF FF FF FF"},
        {"LDA.W", "$12", "AD 12 00"},
        {"LDA", "!$12", "AD 12 00"},
        {"LDA.L", "$12", "AF 12 00 00"},
        {"LDA", "$12,X", "B5 12"},
        {"LDA", "$1234,X", "BD 34 12"},
        {"LDA", "$123456,X", "BF 56 34 12"},
        {"LDA", "$12,Y", "B9 12 00"},
        {"LDA", "$1234,Y", "B9 34 12"},
        {"LDA", "$123456,Y", "B9 56 34", {143}},
        {"LDA", "-1,Y", "B9 FF FF"},
        {"LDA", "3,S", "A3 03"},
        {"LDA", "($12)", "B2 12"},
        {"LDA", "($12,X)", "A1 12"},
        {"LDA", "($1234,X)", "A1 34", {142}},
        {"LDA", "($12),Y", "B1 12"},
        {"LDA", "(3,S),Y", "B3 03"},
        {"LDA", "[$12]", "A7 12"},
        {"LDA", "[$12],Y", "B7 12"},
        {"LDA", "($12),X", "", {130}},
        {"LDA", "[$12],X", "", {130}},
        {"LDA", "($1234)", "", {130}},
        {"STA", "$1234,X", "9D 34 12"},
        {"CMA", "#$12", "C9 12 00"},
        {"CMA", "($12),Y", "D1 12"},
    });
}

// Immediates here follow the index width: LDX keeps two bytes under memory_8, and LDY drops to one
// under index_8. STX and STY have only a one-byte indexed form, so $1234,Y is cut to 34 with error
// 142, where LDX has the two-byte form BE.
TEST(InstructionEncoder, IndexRegisterStoresAndLoads) {
    check_all({
        {"STX", "$12", "86 12"},
        {"STX", "$1234", "8E 34 12"},
        {"STX", "$12,Y", "96 12"},
        {"STX", "$1234,Y", "96 34", {142}},
        {"STX", "$12,X", "", {130}},
        {"STX", "$123456", "", {130}},
        {"STY", "$12,X", "94 12"},
        {"STY", "$1234,X", "94 34", {142}},
        {"STY.W", "$12,X", "94 12", {142}},
        {"STY.L", "$12,X", "94 12"},
        {"STY.L", "$1234,X", "94 34", {142}},
        {"STY", "$12,Y", "", {130}},
        {"CPX", "#$12", "E0 12 00"},
        {"CPX", "#$12", "E0 12", {}, index_8},
        {"CPY.B", "#$1234", "C0 34"},
        {"CPX", "$12", "E4 12"},
        {"CPY", "$1234", "CC 34 12"},
        {"CPX", "$123456", "", {130}},
        {"CPX", "$12,X", "", {130}},
        {"LDX", "#$1234", "A2 34 12"},
        {"LDY", "#$1234", "A0 34", {}, index_8},
        {"LDX", "#$12", "A2 12 00", {}, memory_8},
        {"LDX", "$12,Y", "B6 12"},
        {"LDX", "$1234,Y", "BE 34 12"},
        {"LDY", "$12,Y", "", {130}},
        {"LDX", "$12,X", "", {130}},
        {"LDY", "$12,X", "B4 12"},
        {"LDY", "$123456,X", "BC 56 34", {143}},
        {"LDX", "$123456", "AE 56 34", {143}},
        {"LDX", "-1", "AE FF FF", {143}},
    });
}

// An empty operand and "A" both select the accumulator form. INA and DEA given an address encode
// as INC and DEC do, for example E6 12. None of these groups has a long form, so $123456 becomes
// 56 34 with error 143.
TEST(InstructionEncoder, ReadModifyWriteGroups) {
    check_all({
        {"ASL", "", "0A"},
        {"ASL", "A", "0A"},
        {"ROR", "$12", "66 12"},
        {"LSR", "$12,X", "56 12"},
        {"ROL", "$1234", "2E 34 12"},
        {"ASL", "$1234,X", "1E 34 12"},
        {"ASL", "$123456", "0E 56 34", {143}},
        {"ROR", "$123456,X", "7E 56 34", {143}},
        {"ASL", "#1", "", {130}},
        {"ASL", "$12,Y", "", {130}},
        {"INA", "", "1A"},
        {"DEA", "", "3A"},
        {"INC", "", "1A"},
        {"DEC", "A", "3A"},
        {"INA", "$12", "E6 12"},
        {"DEA", "$1234,X", "DE 34 12"},
        {"INC", "$123456", "EE 56 34", {143}},
        {"BIT", "#$80", "89 80 00"},
        {"BIT", "#$80", "89 80", {}, memory_8},
        {"BIT", "$12", "24 12"},
        {"BIT", "$12,X", "34 12"},
        {"BIT", "$1234,X", "3C 34 12"},
        {"BIT", "$123456", "2C 56 34", {143}},
        {"STZ", "$12", "64 12"},
        {"STZ", "$12,X", "74 12"},
        {"STZ", "$1234", "9C 34 12"},
        {"STZ", "$1234,X", "9E 34 12"},
        {"STZ", "$123456,X", "9E 56 34", {143}},
        {"TSB", "$12", "04 12"},
        {"TRB", "$1234", "1C 34 12"},
        {"TSB", "$123456", "0C 56 34", {143}},
        {"TRB", "$12,X", "", {130}},
    });
}

TEST(InstructionEncoder, JumpsAndCalls) {
    // From bank 2 the target $8000 lies in bank 0 and needs the long jump 5C, whereas $028010
    // stays in the bank and is written as 10 80 behind 4C. The suffix .W keeps the short form
    // whatever the bank.
    const Context bank_2{.pc = 0x028000};
    check_all({
        {"JMP", "$1234", "4C 34 12"},
        {"JMP", "$12", "4C 12 00"},
        {"JMP", "$123456", "5C 56 34 12"},
        {"JMP", "($1234)", "6C 34 12"},
        {"JMP", "($12,X)", "7C 12 00"},
        {"JMP", "[$1234]", "DC 34 12"},
        {"JMP", "$8000", "5C 00 80 00", {}, bank_2},
        {"JMP", "$028010", "4C 10 80", {}, bank_2},
        {"JMP.W", "$8000", "4C 00 80", {}, bank_2},
        {"JMP", "$12,X", "", {130}},
        {"JML", "$1234", "5C 34 12 00"},
        {"JML", "$123456", "5C 56 34 12"},
        {"JML", "($1234)", "DC 34 12"},
        {"JML", "[$1234]", "DC 34 12"},
        {"JML", "($1234,X)", "", {130}},
        {"JSR", "$1234", "20 34 12"},
        {"JSR", "$123456", "22 56 34 12"},
        {"JSR", "($1234,X)", "FC 34 12"},
        {"JSR", "$8000", "22 00 80 00", {}, bank_2},
        {"JSR", "($1234)", "", {130}},
        {"JSL", "$1234", "22 34 12 00"},
        {"JSL", "$123456", "22 56 34 12"},
        {"JSL", "($1234)", "", {130}},
    });
}

// PEA widens $12 to two bytes, and PEI takes its one-byte address with or without parentheses. PER
// writes the immediate as it stands, not as a distance from pc. BRK keeps its opcode byte even
// when the operand is refused with 130, while COP then leaves nothing. NOP and TAD ignore an
// operand.
TEST(InstructionEncoder, StackAndSignatureGroups) {
    check_all({
        {"PEA", "$1234", "F4 34 12"},
        {"PEA", "$12", "F4 12 00"},
        {"PEA", "($12)", "F4 12 00"},
        {"PEA", "$123456", "F4 56 34", {143}},
        {"PEA", "#$1234", "", {130}},
        {"PEI", "($12)", "D4 12"},
        {"PEI", "$12", "D4 12"},
        {"PEI", "($1234)", "", {130}},
        {"PER", "#$1234", "62 34 12"},
        {"PER", "#$12345", "62 45 23", {143}},
        {"REP", "#$30", "C2 30"},
        {"SEP", "#$120", "E2 20", {142}},
        {"SEP", "#-1", "E2 FF", {142}},
        {"REP", "$30", "", {130}},
        {"COP", "$12", "02 12"},
        {"WDM", "1", "42 01"},
        {"COP.B", "$1234", "02 34"},
        {"COP", "$1234", "", {130}},
        {"COP", "#$12", "", {130}},
        {"BRK", "", "00"},
        {"BRK", "$12", "00 12"},
        {"BRK", "#$12", "00", {130}},
        {"BRK", "$1234", "00", {130}},
        {"NOP", "5", "EA"},
        {"SWA", "", "EB"},
        {"TAD", "#1", "5B"},
        {"XCE", "", "FB"},
    });
}

// Instructions for which an empty operand is a valid form, such as ASL, INC and BRK, must stay out
// of this list.
TEST(InstructionEncoder, EmptyOperandReportsNoOperand) {
    for (std::string_view opcode : {"LDA", "STX", "CPX", "LDY", "JMP", "JML", "JSR", "JSL", "BIT",
                                    "PEA", "PEI", "PER", "REP", "STZ", "TSB", "COP"})
        check_case({opcode, "", "", {122}});
}

// With pc in bank 1, $018010 counts as $8010 and fits two bytes without error. $028010,Y yields
// the same bytes but lies in another bank, so it reports 143. $010010 counts as $10 and even gets
// the one-byte form. The last row turns the option off and the long form returns.
TEST(InstructionEncoder, SameBankShorteningSeenByRangeChecks) {
    const Context bank_1{.pc = 0x018000, .optimize = true};
    check_all({
        {"LDA", "$018010,Y", "B9 10 80", {}, bank_1},
        {"LDA", "$018010", "AD 10 80", {}, bank_1},
        {"LDA", "$010010", "A5 10", {}, bank_1},
        {"LDA", "$028010,Y", "B9 10 80", {143}, bank_1},
        {"LDA.L", "$018010", "AF 10 80 01", {}, bank_1},
        {"LDX", "$018010", "AE 10 80", {}, bank_1},
        {"LDA", "$018010", "AF 10 80 01", {}, {.pc = 0x018000}},
    });
}

// The distance counts from the end of the two-byte statement, $8002: $8050 gives 4E and "*" gives
// -2, written FE. The limits are +127 at $8081 and -128 at $7F82. One step further reports 140 and
// leaves a zero distance, with the length still two.
TEST(InstructionEncoder, ShortBranches) {
    check_all({
        {"BRA", "$8050", "80 4E"},
        {"BRA.W", "$8050", "80 4E"},
        {"BEQ", "$8081", "F0 7F"},
        {"BNE", "$7F82", "D0 80"},
        {"BCC", "$8082", "90 00", {140}},
        {"BLT", "$7F81", "90 00", {140}},
        {"BGE", "$8002", "B0 00"},
        {"BRA", "$8100", "80 00", {140}},
        {"BRA", "", "80 00", {122}},
        {"BPL", "*", "10 FE"},
        // Before pass 3 a branch only holds its place.
        {"BRA", "$8050", "80 00", {}, {.pass = 2}},
        {"BRA", "", "80 00", {}, {.pass = 2}},
    });
}

// BRL counts from $8003, so $8000 gives -3, written FD FF, and the reach runs from $0003 to
// $10002. Unlike a short branch it already writes its distance in pass 2. The block moves write
// their two operands in source order, one byte each, so $1234 becomes 34 without an error; a
// missing operand still leaves three bytes.
TEST(InstructionEncoder, LongBranchAndBlockMoves) {
    check_all({
        {"BRL", "$8000", "82 FD FF"},
        {"BRL", "$10002", "82 FF 7F"},
        {"BRL", "$10003", "82 00 00", {140}},
        {"BRL", "$0003", "82 00 80"},
        {"BRL", "$0002", "82 00 00", {140}},
        {"BRL", "", "82 00 00", {122}},
        {"BRL", "$8000", "82 FD FF", {}, {.pass = 2}},
        {"MVN", "$7E,$7F", "54 7E 7F"},
        {"MVP", "1,$1234", "44 01 34"},
        {"MVN.W", "$7E,$7F", "54 7E 7F"},
        {"MVN", "$7E", "54 00 00", {130}},
        {"MVP", "", "44 00 00", {130}},
    });
}

// The bytes are the same as in pass 3, including none at all for a refused operand; just the
// reports are held back.
TEST(InstructionEncoder, NothingReportedInPassOne) {
    check_all({
        {"STA", "#5", "", {}, {.pass = 1}},
        {"LDA", "$123456,Y", "B9 56 34", {}, {.pass = 1}},
        {"LDA", "", "", {}, {.pass = 1}},
    });
}

} // namespace

} // namespace vorn
