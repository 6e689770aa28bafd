/*
 * Checks the bytes, lengths and error codes produced by data definition and by space reservation.
 * The table tests call the two routines directly on a new TestAssembler for each case, so no
 * statement bytes or console text carry over from one case to the next. define gathers the outcome
 * of one call into a Result, and the last test assembles whole sources to cover the way to the
 * object file.
 */
#include "statements/data_directives.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/asm_state.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

// length is kept apart from bytes because define cuts bytes to the size of the statement buffer,
// while length is the full count that the routine recorded.
struct Result {
    std::string bytes;
    std::vector<int> errors;
    std::int32_t length = 0;
};

Result define(int size, std::string_view operand) {
    TestAssembler t;
    t.state.options.display_on = true;
    // With every byte preset to EE, a byte that define_data counts but does not write shows up:
    // "A" with size 3 must give 41 00 00, not 41 EE EE.
    std::fill(t.state.statement.bytes.begin(), t.state.statement.bytes.end(), 0xEE);
    define_data(t.state, operand, size);
    const auto& bytes = t.state.statement.bytes;
    Result result;
    result.length = t.state.statement.length;
    result.bytes = hex_bytes(std::vector<std::uint8_t>(
        bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), result.length)));
    result.errors = reported_codes(t.console.str());
    return result;
}

TEST(DefineData, ExpressionElements) {
    struct Case {
        int size;
        std::string_view operand;
        std::string_view bytes;
        std::vector<int> errors = {};
    };
    // An element may be meant as signed or unsigned, so one byte takes -128 to 255 and two bytes
    // take -32768 to 65535. A value outside the range is reported, but its low bytes are still
    // stored and the list goes on: 300 is $012C, which gives 2C, and the next item follows as 01.
    // Size 3 keeps the low three bytes of $12345678 without a report.
    const std::vector<Case> cases = {
        {1, "1,2,3", "01 02 03"},
        {1, "-1", "FF"},
        {1, "255", "FF"},
        {1, "-128", "80"},
        {1, "256", "00", {142}},
        {1, "-129", "7F", {142}},
        {1, "300,1", "2C 01", {142}},
        {2, "$1234", "34 12"},
        {2, "-1", "FF FF"},
        {2, "-32768,65535", "00 80 FF FF"},
        {2, "$10000", "00 00", {143}},
        {2, "-32769", "FF 7F", {143}},
        {3, "$123456", "56 34 12"},
        {3, "$12345678,-1", "78 56 34 FF FF FF"},
        {4, "$12345678", "78 56 34 12"},
        {4, "-2", "FE FF FF FF"},
        {1, " 1 , 2 ,3  ", "01 02 03"},
        {1, "1,", "01"},
        {1, "1,  ", "01"},
        {1, "", ""},
        {2, "1+2*3,$10 SHR 4", "07 00 01 00"},
        // An empty item is not skipped: its comma starts the next item.
        {1, "1,,3", "01 00", {150}},
        // An unsettled value contributes 0.
        {1, "+,5", "00 05", {150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::string(c.operand));
        Result result = define(c.size, c.operand);
        EXPECT_EQ(result.bytes, c.bytes);
        EXPECT_EQ(result.errors, c.errors);
    }
}

TEST(DefineData, StringElements) {
    struct Case {
        int size;
        std::string_view operand;
        std::string_view bytes;
    };
    // Each character becomes one element of the given size, low byte first and filled up with
    // zeros. A comma inside quotes does not end the item.
    const std::vector<Case> cases = {
        {1, "\"AB\",0", "41 42 00"},
        {2, "\"AB\"", "41 00 42 00"},
        {3, "\"A\"", "41 00 00"},
        {4, "\"A\"", "41 00 00 00"},
        {1, "\"A,B\"", "41 2C 42"},
        {1, "'x'", "78"},
        {1, "'a;b'", "61 3B 62"},
        {1, "\"\",1", "01"},
        // One quote state: the other quote character is text inside a string.
        {1, "\"it's\",1", "69 74 27 73 01"},
        {1, "'say \"hi\"',2", "73 61 79 20 22 68 69 22 02"},
        // The string ends at the first repeat of its quote; the rest of the item is ignored.
        {1, "\"a\"\"b\",1", "61 01"},
        {1, "\"AB\"+1,2", "41 42 02"},
        // A string with no closing quote runs to the end of the operand.
        {1, "\"ab", "61 62"},
        {1, "\"ab,1", "61 62 2C 31"},
        {1, "1,'c", "01 63"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::string(c.operand));
        Result result = define(c.size, c.operand);
        EXPECT_EQ(result.bytes, c.bytes);
        EXPECT_TRUE(result.errors.empty());
    }
}

TEST(DefineData, ListsPastTheStatementBufferKeepEveryElement) {
    std::string items;
    for (int i = 0; i < 100; ++i)
        items += std::to_string(i % 10) + ",";
    Result words = define(4, items);
    // 100 items of 4 bytes each; the comma after the last item adds nothing.
    ASSERT_EQ(words.length, 400);
    std::string expected;
    for (int i = 0; i < 100; ++i)
        expected += (i ? " 0" : "0") + std::to_string(i % 10) + " 00 00 00";
    EXPECT_EQ(words.bytes, expected);

    std::string text(200, 'z');
    Result string_words = define(2, "\"" + text + "\"");
    ASSERT_EQ(string_words.length, 400);
    // The last element prints as the five characters "7A 00". The length check above ends the test
    // before this subtraction could wrap on an empty text.
    EXPECT_EQ(string_words.bytes.substr(string_words.bytes.size() - 5), "7A 00");
}

TEST(DefineData, AppendsAfterBytesAlreadyInTheStatement) {
    TestAssembler t;
    // The second call starts at the length the first one left, so one byte and one two-byte
    // element make 3.
    define_data(t.state, "1", 1);
    define_data(t.state, "2", 2);
    EXPECT_EQ(t.state.statement.length, 3);
    EXPECT_EQ(hex_bytes({t.state.statement.bytes.begin(), t.state.statement.bytes.begin() + 3}),
              "01 02 00");
}

TEST(ReserveSpace, CountsTimesElementSize) {
    struct Case {
        int size;
        std::string_view operand;
        std::int32_t length;
        bool pending;
        std::vector<int> errors = {};
    };
    // The count times the element size must fit in a signed 32-bit length: $1FFFFFFF * 4 is
    // $7FFFFFFC and fits, while $20000000 * 4 is $80000000 and is refused with 141. A count of 0
    // is a valid reservation and still sets reserve_pending.
    const std::vector<Case> cases = {
        {1, "10", 10, true},
        {2, "10", 20, true},
        {3, "3", 9, true},
        {4, "0", 0, true},
        {1, "$7FFFFFFF", 0x7FFFFFFF, true},
        {4, "$1FFFFFFF", 0x7FFFFFFC, true},
        {1, "-1", 0, false, {141}},
        {2, "$40000000", 0, false, {141}},
        {4, "$20000000", 0, false, {141}},
        // An unsettled count reserves nothing.
        {1, "+", 0, false, {150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::string(c.operand));
        TestAssembler t;
        t.state.options.display_on = true;
        reserve_space(t.state, c.operand, c.size);
        EXPECT_EQ(t.state.statement.length, c.length);
        EXPECT_EQ(t.state.statement.reserve_pending, c.pending);
        EXPECT_EQ(reported_codes(t.console.str()), c.errors);
    }
}

TEST(DataDirectives, ObjectBytesThroughTheWholeAssembler) {
    EXPECT_EQ(hex_bytes(assemble_bytes(" .DSB 3\n nop\n .DSD 0\n .DB 1\n")), "00 00 00 EA 01");
    EXPECT_EQ(hex_bytes(assemble_bytes(" .DW $1234\n .DCL $123456\n .DCD 1\n .DCB 'a'\n")),
              "34 12 56 34 12 01 00 00 00 61");
    std::string items;
    for (int i = 0; i < 80; ++i)
        items += "7,";
    std::vector<std::uint8_t> object = assemble_bytes(" .DD " + items + "\n nop\n");
    // 80 items of 4 bytes and the one-byte nop make 321.
    ASSERT_EQ(object.size(), 321u);
    EXPECT_EQ(hex_bytes({object.end() - 5, object.end()}), "07 00 00 00 EA");
}

} // namespace

} // namespace vorn
