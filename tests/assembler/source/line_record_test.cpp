/*
 * Checks how a source line becomes a stored record and comes back. The text is cut into
 * statements, each statement is split into label, opcode, operand, comment and keyword index, and
 * the fields are packed into a block of the state's store. Storing and fetching both work at
 * state.lines.position and move it forward, so a test rewinds it before reading back. The
 * remaining tests cover the limits of the store and the fast paths for keyword lookup and
 * upper-casing.
 */
#include "source/line_record.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/asm_state.hpp"
#include "language/keyword_table.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

// cut_statement returns the next statement and shortens rest, so the loop ends once the text is
// used up. The pieces are copied into strings because the views point into the local line. No
// empty statement follows a trailing separator, but one is kept before a leading separator.
std::vector<std::string> statements_of(const std::string& text) {
    ShortText line(text);
    std::string_view rest = line.view();
    std::vector<std::string> result;
    while (!rest.empty())
        result.emplace_back(cut_statement(rest));
    return result;
}

} // namespace

TEST(NextStatement, Separators) {
    using List = std::vector<std::string>;
    // A colon separates only after a blank, so "lda #1:sta $10" stays whole, whereas a backslash
    // needs no blank. Neither counts inside quotes.
    const std::pair<const char*, List> cases[] = {
        {"lda #1 : sta $10", {"lda #1", "sta $10"}},
        {"lda #1:sta $10", {"lda #1:sta $10"}},
        {"lda #';' : nop", {"lda #';' : nop"}}, // a ";" anywhere ends the search
        {"lda #':' \\ nop", {"lda #':'", "nop"}},
        {"nop\\nop\\  nop", {"nop", "nop", "nop"}},
        {"lda #1 ; a : b", {"lda #1 ; a : b"}},
        {".db \"a :b\" : nop", {".db \"a :b\"", "nop"}},
        {".db \"it's\" \\ nop", {".db \"it's\"", "nop"}}, // one quote state: ' inside "" is plain
        {".db '\"' \\ nop", {".db '\"'", "nop"}},
        {"nop :", {"nop"}},
        {" : nop", {"", "nop"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(statements_of(text), expected) << text;
}

// A keyword_index of 0 means that the opcode is not in the keyword table.
struct SplitCase {
    const char* statement;
    const char* label;
    const char* opcode;
    const char* operand;
    const char* comment;
    int keyword_index;
};

TEST(SplitFields, Fields) {
    // A first word is the label if it ends in a colon, which is dropped, or if it is no keyword
    // and does not start with a dot. The opcode keeps its size suffix while the lookup ignores it,
    // so lda.w and lda both give 55. Label, opcode and operand are upper-cased except inside
    // quotes, and the comment keeps its case.
    const SplitCase cases[] = {
        {"loop: lda #1 ; start", "LOOP", "LDA", "#1", "start", 55},
        {"msg .db 'a:b',c ; x", "MSG", ".DB", "'a:b',C", "x", 106},
        {"start:", "START", "", "", "", 0},
        {"nop", "", "NOP", "", "", 9},
        {"- bra -", "-", "BRA", "-", "", 86},
        {"++", "++", "", "", "", 0},
        {"lda.w $12,x", "", "LDA.W", "$12,X", "", 55},
        {"x equ.w 5", "X", "EQU.W", "5", "", 104},
        {".dcb.w 1", "", ".DCB.W", "1", "", 0},
        {"label .macro (a,b)", "LABEL", ".MACRO", "(A,B)", "", 151},
        {"lab.el nop", "LAB.EL", "NOP", "", "", 9},
        {".mac (1,\"Hi\")", "", ".MAC", "(1,\"Hi\")", "", 0},
        {"  lda   #1", "", "LDA", "#1", "", 55},
        {"lda  #1", "", "LDA", "#1", "", 55},
        {"; only a comment", "", "", "", "only a comment", 0},
        {".db \"it's\",1 ; note", "", ".DB", "\"it's\",1", "note", 106},
        {".db \"a;b\" ;c", "", ".DB", "\"a;b\"", "c", 106},
        {".db '\"',x", "", ".DB", "'\"',X", "", 106},
        {"foo bar baz", "FOO", "BAR", "BAZ", "", 0},
        {"", "", "", "", "", 0},
    };
    for (const SplitCase& c : cases) {
        LineFields fields = split_fields(c.statement);
        EXPECT_EQ(fields.label, c.label) << c.statement;
        EXPECT_EQ(fields.opcode, c.opcode) << c.statement;
        EXPECT_EQ(fields.operand, c.operand) << c.statement;
        EXPECT_EQ(fields.comment, c.comment) << c.statement;
        EXPECT_EQ(fields.keyword_index, c.keyword_index) << c.statement;
    }
}

TEST(LineRecord, StoredLayoutIsByteExact) {
    TestAssembler test(1);
    AsmState& state = test.state;
    state.diagnostics.line_number = 7;
    store_line_record(state, split_fields("loop: lda #1 ; start"));
    const std::uint8_t* block = state.store.block_data(state.lines.handle);
    // Line number and subline number take four bytes each, low byte first. Then come start and
    // length pairs, with starts counted from 1: label 1,4, opcode 5,3, the keyword index 55,
    // operand 8,2 and comment 10,5. The last byte is the text length 14, giving 18 bytes of
    // header.
    const std::uint8_t expected[] = {7, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 3, 55, 8, 2, 10, 5, 14};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), block));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 18), 14), "LOOPLDA#1start");
    // The 18 header bytes and 14 text bytes.
    EXPECT_EQ(state.lines.position, 32);

    // An odd text gets one blank; an empty statement is a bare header.
    store_line_record(state, split_fields("nop"));
    EXPECT_EQ(block[32 + 17], 4);
    EXPECT_EQ(block[32 + 18 + 3], ' ');
    store_line_record(state, LineFields{});
    // The record for nop takes 18 + 4 bytes and the empty one 18.
    EXPECT_EQ(state.lines.position, 32 + 22 + 18);
}

TEST(LineRecord, FetchReturnsFieldsAndPosition) {
    TestAssembler test(1);
    AsmState& state = test.state;
    state.diagnostics.line_number = 3;
    state.diagnostics.subline_number = 1;
    store_line_record(state, split_fields("a lda #1"));
    store_line_record(state, split_fields("sta 5 ; c"));
    state.lines.position = 0;
    // Cleared so that the 3 expected below can only come from the fetched record.
    state.diagnostics.line_number = 0;
    StatementFields fields;
    fetch_statement(state, fields);
    fetch_statement(state, fields);
    EXPECT_EQ(fields.opcode, "STA");
    EXPECT_EQ(fields.operand, "5");
    EXPECT_EQ(fields.comment, "c");
    EXPECT_EQ(state.diagnostics.line_number, 3);
    // Storing counts the subline up before writing: from 1, the two records get 2 and 3.
    EXPECT_EQ(state.diagnostics.subline_number, 3); // the position the loader counted
    // The start of the record fetched last. The first one takes 18 + 6 bytes for ALDA#1.
    EXPECT_EQ(state.lines.record_position, 24);
}

TEST(LineRecord, FieldsCutAt255YieldOnlyTheirPartInsideTheText) {
    TestAssembler test(1);
    AsmState& state = test.state;
    LineFields fields;
    // The text holds at most 255 bytes: 200 for the label and 3 for the opcode leave 52 of the 100
    // operand bytes. The comment would start beyond the limit and comes back empty.
    fields.label = ShortText(std::string(200, 'L'));
    fields.opcode = ShortText(".DB");
    fields.operand = ShortText(std::string(100, '1'));
    fields.comment = ShortText("gone");
    store_line_record(state, fields);
    state.lines.position = 0;
    StatementFields back;
    fetch_statement(state, back);
    EXPECT_EQ(back.label.size(), 200u);
    EXPECT_EQ(back.opcode, ".DB");
    EXPECT_EQ(back.operand.size(), 52u);
    EXPECT_TRUE(back.comment.empty());
}

TEST(LineRecord, FetchNearTheEndOfTheStoreYieldsTheSameFields) {
    // The record text "LABELLDA#$1234,Xnote" is 20 bytes: 38 with the header.
    for (std::uint32_t bytes_after : {0u, 1u, 15u, 16u, 17u, 40u}) {
        TestAssembler test(1);
        AsmState& state = test.state;
        // Places the record so that exactly bytes_after bytes of the block follow it. With 0 it
        // ends on the last byte, where reading ahead would leave the block.
        auto start = static_cast<std::int32_t>(state.store.block_size(state.lines.handle) - 38 -
                                               bytes_after);
        state.lines.position = start;
        store_line_record(state, split_fields("label lda #$1234,x ; note"));
        state.lines.position = start;
        StatementFields back;
        fetch_statement(state, back);
        EXPECT_EQ(state.lines.position, start + 38) << bytes_after;
        EXPECT_EQ(back.label, "LABEL") << bytes_after;
        EXPECT_EQ(back.opcode, "LDA") << bytes_after;
        EXPECT_EQ(back.operand, "#$1234,X") << bytes_after;
        EXPECT_EQ(back.comment, "note") << bytes_after;
    }
}

TEST(LineRecord, OverflowingTheStoreIsFatal) {
    TestAssembler test(1);
    AsmState& state = test.state;
    // Ten bytes remain, fewer than the 18 of the header alone.
    state.lines.position = static_cast<std::int32_t>(state.lines.capacity) - 10;
    EXPECT_THROW(store_line_record(state, split_fields("nop")), StoreFailure);
    EXPECT_NE(test.console.str().find("Invalid length"), std::string::npos);
}

// The line store's block is read and written directly once a checked access
// found it valid; every change of the store since must be noticed.
TEST(LineRecord, ChangesOfTheStoreAfterAnAccessAreNoticed) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*change)(AsmState&);
        bool store_again;  // else fetch again
        const char* error; // the store's error text, or null for none
    };
    const Case cases[] = {
        {"forced failure, fetch", [](AsmState& s) { s.store.fail_next_copy(); }, false,
         "Invalid length"},
        {"forced failure, store", [](AsmState& s) { s.store.fail_next_copy(); }, true,
         "Invalid length"},
        {"freed block, fetch", [](AsmState& s) { s.store.free(s.lines.handle); }, false,
         "Invalid source handle"},
        {"freed block, store", [](AsmState& s) { s.store.free(s.lines.handle); }, true,
         "Invalid destination handle"},
        {"unknown handle, fetch", [](AsmState& s) { s.lines.handle = 60; }, false,
         "Invalid source handle"},
        {"position past the end, fetch",
         [](AsmState& s) { s.lines.position = static_cast<std::int32_t>(s.lines.capacity) - 4; },
         false, "Invalid length"},
        {"position past the end, store",
         [](AsmState& s) { s.lines.position = static_cast<std::int32_t>(s.lines.capacity) - 4; },
         true, "Invalid length"},
        {"new block, fetch",
         [](AsmState& s) {
             s.store.free(s.lines.handle);
             s.store.alloc(2048, s.lines.handle);
         },
         false, nullptr},
    };
    for (const Case& c : cases) {
        TestAssembler test(1);
        AsmState& state = test.state;
        state.diagnostics.line_number = 7;
        store_line_record(state, split_fields("lda #1"));
        state.lines.position = 0;
        StatementFields fields;
        fetch_statement(state, fields);
        ASSERT_EQ(fields.opcode, "LDA") << c.name;
        // Rewound before the change, because some changes set the position themselves and a later
        // rewind would undo them.
        state.lines.position = 0;
        c.change(state);
        if (c.error == nullptr) {
            // A fresh block holds zeros: an empty record of line 0, not the old one.
            fetch_statement(state, fields);
            EXPECT_TRUE(fields.opcode.empty()) << c.name;
            EXPECT_EQ(state.diagnostics.line_number, 0) << c.name;
            continue;
        }
        if (c.store_again) {
            EXPECT_THROW(store_line_record(state, split_fields("nop")), StoreFailure) << c.name;
        } else {
            EXPECT_THROW(fetch_statement(state, fields), StoreFailure) << c.name;
        }
        EXPECT_NE(test.console.str().find(c.error), std::string::npos) << c.name;
    }
}

// Every keyword, of every length, is found from the source text in any case,
// with a size suffix where one may follow, and a longer word is none.
TEST(SplitFields, EveryKeywordIsFound) {
    // Starts at 1, as index 0 is the result for no keyword.
    for (int index = 1; index < keyword_count; ++index) {
        std::string name(keyword_row(index).name);
        std::string lower;
        for (char c : name)
            lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
        std::vector<std::string> spellings = {name, lower};
        // Names with a leading dot get no suffix spelling, since .dcb.w is not found as a keyword.
        if (name[0] != '.') spellings.push_back(lower + ".w");
        for (const std::string& spelling : spellings)
            EXPECT_EQ(split_fields(spelling + " 1").keyword_index, index) << spelling;
        if (name.size() < 16) {
            // Compared with index and not with 0, so the longer word may itself be another
            // keyword.
            EXPECT_NE(split_fields(name + "Q 1").keyword_index, index) << name;
        }
        // Fills the name up to 17 characters, so LDA gets 14 X. The subtraction is unsigned, so a
        // keyword longer than 17 would make it wrap.
        EXPECT_EQ(lookup_keyword(name + std::string(17 - name.size(), 'X')), 0) << name;
    }
}

// The operand is upper-cased eight bytes at a time up to a quote: every byte
// value must come out as the byte-wise rule gives it, at every position.
TEST(SplitFields, OperandIsUpperCasedAsByteByByte) {
    std::string bytes;
    for (int c = 1; c < 256; ++c) {
        // Quotes and the semicolon are left out because they would start a quoted part or a
        // comment and end the plain run early.
        if (c != '"' && c != '\'' && c != ';') bytes.push_back(static_cast<char>(c));
    }
    // Moving the start by 0 to 7 puts a given byte at each place within a group of eight.
    for (std::size_t shift = 0; shift < 8; ++shift) {
        std::string operand = bytes.substr(shift, 200) + "'ab'cd";
        std::string expected;
        // The last six characters are the tail 'ab'cd, whose quoted half keeps its case while cd
        // after it is upper-cased again.
        for (char c : operand.substr(0, operand.size() - 6))
            expected.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
        expected += "'ab'CD";
        EXPECT_EQ(split_fields("lda " + operand).operand.str(), expected) << shift;
    }
}

} // namespace vorn
