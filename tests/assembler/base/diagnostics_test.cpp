/*
 * Checks how the assembler turns error codes into text and decides what to count and print. The
 * first tests cover the message table and the report line alone; the later ones build a
 * TestAssembler for a given pass, switch on the outputs they need and inspect its state and
 * captured console. The pass number matters throughout, since the same code can be ignored,
 * counted or printed depending on it.
 */
#include "base/diagnostics.hpp"

#include <gtest/gtest.h>

#include "base/asm_state.hpp"
#include "support/test_support.hpp"

namespace vorn {

TEST(Diagnostics, ErrorTable) {
    const std::pair<ErrorCode, const char*> rows[] = {
        {-1, "origin not defined"},
        {100, "missing opening bracket"},
        {101, "missing closing bracket"},
        {105, "division by zero"},
        {110, "invalid character"},
        {120, "illegal operator"},
        {121, "unexpected operand"},
        {122, "no operand"},
        {130, "illegal addressing mode"},
        {140, "branch out of range"},
        {141, "operand out of range"},
        {142, "operand out of range, >$ff"},
        {143, "operand out of range, >$ffff"},
        {144, "operand out of range, >$ffffff"},
        {150, "symbol not found"},
        {151, "duplicate symbol"},
        {152, "phase error"},
        {155, "no macro name defined"},
        {156, "bad macro call"},
        {161, "no .if"},
        {162, "too many .else"},
        {170, "bad interrupt definition"},
        {180, "bad cartridge info definition"},
        {190, "too many .module definitions"},
        {191, "duplicate module"},
        {200, "invalid source file"},
        {201, "too many source includes, max=16"},
        {205, "invalid binary file"},
        {210, "too many base definitions"},
    };
    for (const auto& [code, message] : rows)
        EXPECT_EQ(error_message(code), message) << code;
    // Codes next to and between those of the table, plus zero, must give an empty text rather than
    // a neighbour's message.
    for (ErrorCode code : {0, 1, 99, 102, 145, 999, -2})
        EXPECT_TRUE(error_message(code).empty());
}

TEST(Diagnostics, ReportLine) {
    EXPECT_EQ(report_line(12, 1, 150, "symbol not found"),
              "line #12 sub #1, error #150 - symbol not found");
    EXPECT_EQ(report_line(3, 2, -1, "origin not defined"),
              "line #3 sub #2, error #-1 - origin not defined");
}

// One call of diagnose and what it must leave behind. The status starts as 7, a value none of the
// codes use, so a 7 afterwards means diagnose did not touch it.
struct DiagnoseCase {
    int pass;
    ErrorCode code;
    ErrorCode status_after;
    int count_after;
    bool printed;
};

TEST(Diagnostics, PassRules) {
    const DiagnoseCase cases[] = {
        {1, 150, 7, 0, false},                          // positive codes are ignored in pass 1
        {2, 150, 150, 1, false},                        // counted, but only pass 3 prints
        {3, 150, 150, 1, true},  {1, -1, -1, 1, false}, // -1 counts in pass 1 too
        {2, 140, 140, 0, false},                        // branch range only in pass 3
        {3, 140, 140, 1, true},  {3, 0, 0, 0, false},
        {3, 999, 999, 0, false}, // no message: status only
    };
    for (const DiagnoseCase& c : cases) {
        TestAssembler test(c.pass);
        test.state.options.display_on = true;
        // Assembler and status are made anew for each case, so a count of 1 comes from this call
        // alone.
        ErrorCode status = 7;
        diagnose(test.state, c.code, status);
        EXPECT_EQ(status, c.status_after) << c.pass << " " << c.code;
        EXPECT_EQ(test.state.diagnostics.error_count, c.count_after) << c.pass << " " << c.code;
        EXPECT_EQ(!test.console.str().empty(), c.printed) << c.pass << " " << c.code;
    }
}

TEST(Diagnostics, EmitMessageGoesToListingThenConsole) {
    TestAssembler test(3);
    test.state.options.listing_on = true;
    test.state.options.display_on = true;
    // The listing goes to a file in memory, which the test closes before reading its text back.
    test.state.listing_file = std::make_unique<OutputFile>(test.files.create("t.lst"), "t.lst");
    emit_message(test.state, "hello");
    test.state.listing_file->close();
    EXPECT_EQ(test.files.text("t.lst"), "hello\n");
    EXPECT_EQ(test.console.str(), "hello\n");

    // Display is on here as well, so it is the pass, 2 instead of 3, that keeps the message off
    // the console.
    TestAssembler quiet(2);
    quiet.state.options.display_on = true;
    emit_message(quiet.state, "dropped");
    EXPECT_EQ(quiet.console.str(), "");
}

TEST(Diagnostics, StoreFailurePrintsTheStoreErrorAndThrows) {
    TestAssembler test(3);
    std::uint8_t byte = 0;
    // This read lies far past the end of the block and must fail first: it leaves the store error
    // that store_failure prints as its opening line, before the fatal message.
    ASSERT_FALSE(test.state.store.read(1, &byte, test.state.lines.handle, 3000000));
    EXPECT_THROW(store_failure(test.state), StoreFailure);
    EXPECT_EQ(test.console.str(), "Invalid length\nfatal xms error, unable to continue.\n");
}

} // namespace vorn
