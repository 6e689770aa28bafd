/*
 * Checks the layout of listing lines, the advance of the program counter, and how both show in
 * whole runs. listing_line and advance_pc are called directly, while the other tests assemble
 * small sources in memory and compare listing, console reports or object bytes. listing_of leaves
 * its output in the caller's file system, so a test can still read t.bin afterwards.
 */
#include "statements/statement_processor.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.hpp"

namespace vorn {

namespace {

// Assembles source as t.asm with a listing; returns the listing text.
std::string listing_of(const std::string& source, MemoryFileSystem& files,
                       RunResult* run_out = nullptr) {
    files.put("t.asm", source);
    RunResult run = run_in_memory(files, {"-l", "t.asm"});
    if (run_out) *run_out = run;
    return files.text("t.lst");
}

} // namespace

// The pc is printed as six hex digits, so -1 appears as FFFFFF, and the whole line is cut at 255
// characters.
TEST(ListingLine, Columns) {
    EXPECT_EQ(listing_line(7, 0x8000, "A9 34 12 ", "", "LDA", "#$1234", ""),
              "     7 008000 A9 34 12    " + std::string(16, ' ') + " LDA    #$1234          ");
    EXPECT_EQ(listing_line(12, 0x8003, "[000005] ", "TABLE", ".DB", "1,2,3,4,5", "five"),
              "    12 008003 [000005]    TABLE            .DB    1,2,3,4,5        ; five");
    // Long fields push the following columns to the right instead of being cut.
    EXPECT_EQ(listing_line(1234567, -1, "", "A_VERY_LONG_LABEL_NAME", "NOP", "", ""),
              "1234567 FFFFFF             A_VERY_LONG_LABEL_NAME NOP                    ");
    EXPECT_EQ(listing_line(1, 0, "", std::string(300, 'x'), "", "", "").size(), 255u);
}

TEST(AdvancePc, LoRomAndLinearRules) {
    struct Case {
        std::int32_t pc, length;
        bool linear;
        std::int32_t expected;
    };
    // Without linear addressing a bank is used from $8000 to $FFFF, and a step past its end goes
    // on at $8000 of the next bank: $00FFF0 + 32 gives $018010, and $10000 bytes cover two banks.
    // The result has bit 15 set even if the start lies below $8000, as with $007FF0. Linear
    // addressing is a plain 32-bit sum.
    const Case cases[] = {
        {0x00FFF0, 32, false, 0x018010},
        {0x008000, 0x10000, false, 0x028000},
        {0x007FF0, 3, false, 0x00FFF3},
        {0x008000, 0, false, 0x008000},
        {0xC0FFF0, 32, true, 0xC10010},
        {0x7E0000, 16, true, 0x7E0010},
        {0x008010, -16, false, 0x008000},
        {0x7FFFFFFF, 1, true, INT32_MIN}, // wraps instead of overflowing
    };
    for (const Case& c : cases)
        EXPECT_EQ(advance_pc(c.pc, c.length, c.linear), c.expected) << std::hex << c.pc;
}

TEST(StatementProcessor, ListingOfASmallProgram) {
    MemoryFileSystem files;
    std::string listing = listing_of("start: lda #$1234 ; load\n"
                                     "\n"
                                     "value = $12\n"
                                     "table .db 1,2,3,4,5\n"
                                     " .dsb 2\n"
                                     " nop\n",
                                     files);
    // The five table bytes are shown as a count in brackets, and an assignment shows its value in
    // that column. The blank line counts as a statement too. The end address $00800B is $8000 plus
    // 3 + 5 + 2 + 1 bytes.
    EXPECT_EQ(listing, "     1 008000 A9 34 12    START            LDA    #$1234           ; load\n"
                       "     2 008003                                                     \n"
                       "     3 008003 [=000012]   VALUE            =      $12             \n"
                       "     4 008003 [000005]    TABLE            .DB    1,2,3,4,5       \n"
                       "     5 008008 00 00                        .DSB   2               \n"
                       "     6 00800A EA                           NOP                    \n"
                       "\n"
                       "FFFFFF-00800B\n"
                       "errors=0\n"
                       "lines=6\n"
                       "statements=6\n"
                       "symbols=3/40960\n"
                       "modules=1/32768\n"
                       "source=164/2097152\n");
    EXPECT_EQ(hex_bytes(*files.get("t.bin")), "A9 34 12 01 02 03 04 05 00 00 EA");
}

TEST(StatementProcessor, ErrorReportPrecedesItsListingLine) {
    MemoryFileSystem files;
    RunResult run;
    std::string listing = listing_of(" nop\n lda nowhere\n", files, &run);
    // One search text holds both lines, so the report must stand directly before its listing line.
    // The unknown symbol counts as 0, which gives A5 00.
    EXPECT_NE(listing.find("line #2 sub #1, error #150 - symbol not found\n"
                           "     2 008001 A5 00 "),
              std::string::npos)
        << listing;
    EXPECT_NE(run.console.find("errors=1\n"), std::string::npos);
    EXPECT_EQ(run.exit_status, 1);
}

TEST(StatementProcessor, EveryReportNamesItsOwnStatement) {
    MemoryFileSystem files;
    files.put("t.asm", " nop : lda x1 : lda x2\n");
    RunResult run = run_in_memory(files, {"-d", "t.asm"});
    // The sub number counts the statements of a line from 1; nop is the first, so the reports
    // begin at sub #2.
    EXPECT_NE(run.console.find("line #1 sub #2, error #150 - symbol not found\n"
                               "line #1 sub #3, error #150 - symbol not found\n"),
              std::string::npos)
        << run.console;
}

TEST(StatementProcessor, ReserveOfZeroThenInstructionWritesTheInstruction) {
    // The empty reservation must not hold back the bytes of the next statement: lda #1 gives A9 01
    // 00, and .dsw 2 adds four zeros.
    EXPECT_EQ(hex_bytes(assemble_bytes(" .dsb 0\n lda #1\n .dsw 2\n")), "A9 01 00 00 00 00 00");
}

} // namespace vorn
