/*
 * Checks how the assembler keeps track of the memory and index register widths, which set the size
 * of immediates without a suffix. Three things move them: the setter functions, REP and SEP, and
 * suffixed immediates, the last two only while auto_detect_widths is on. The tests watch the state
 * flags, the statement length and the console messages. State carries over from one step to the
 * next within a test, so the order of the steps matters.
 */
#include "encoder/width_tracking.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/asm_state.hpp"
#include "encoder/instruction_encoder.hpp"
#include "language/keyword_table.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

// Memory comes first and index second in every brace list below; swapping them would still
// compile.
struct Widths {
    bool memory_16;
    bool index_16;
    friend bool operator==(const Widths&, const Widths&) = default;
};

Widths widths(const AsmState& state) {
    return {state.encoder.memory_16, state.encoder.index_16};
}

// GoogleTest builds a new fixture for each test, so widths, pass and console text start afresh
// there, but not between the steps of one test.
class WidthTracking : public ::testing::Test {
  protected:
    WidthTracking() { state.options.display_on = true; }

    // Returns the statement's full length, opcode byte included: 3 for an immediate of two bytes,
    // 2 for one. The length is cleared first because the state is reused from call to call.
    int encode(std::string_view opcode, std::string_view operand) {
        const KeywordRow& row = keyword_row(lookup_keyword(opcode));
        state.statement.length = 0;
        encode_instruction(state, row, opcode, operand);
        return state.statement.length;
    }
    // Empties the console as it reads, so each call returns just what was printed since the
    // previous one.
    std::string messages() {
        std::string text = t.console.str();
        t.console.str("");
        return text;
    }

    TestAssembler t;
    // Must stay below t: members are initialized in order of declaration, and this reference binds
    // to a part of t.
    AsmState& state = t.state;
};

TEST_F(WidthTracking, SettersTakeExactlyEightOrSixteen) {
    set_memory_width(state, width_named("8"));
    EXPECT_EQ(widths(state), (Widths{false, true}));
    EXPECT_EQ(messages(), "memory 8-bit\n");
    set_index_width(state, width_named("8"));
    EXPECT_EQ(widths(state), (Widths{false, false}));
    EXPECT_EQ(messages(), "index 8-bit\n");
    // The index width is already 8 bits here, and each of these texts reports it as such, even "16
    // " with its trailing space.
    for (std::string_view other : {"9", "$08", "", "16 ", "08"}) {
        set_index_width(state, width_named(other));
        EXPECT_EQ(messages(), "index 8-bit\n") << other;
    }
    set_memory_width(state, width_named("16"));
    // Setting a width that already holds prints the message again.
    set_memory_width(state, width_named("16"));
    EXPECT_EQ(messages(), "memory 16-bit\nmemory 16-bit\n");
    EXPECT_EQ(widths(state), (Widths{true, false}));
}

// The flags have to move in earlier passes too, since they decide how long the following
// immediates are.
TEST_F(WidthTracking, WidthsChangeSilentlyBeforePassThree) {
    state.pass = 2;
    set_memory_width(state, width_named("8"));
    set_index_width(state, width_named("8"));
    EXPECT_EQ(widths(state), (Widths{false, false}));
    EXPECT_EQ(messages(), "");
}

TEST_F(WidthTracking, TrackedWidthsSizeUnmarkedImmediates) {
    EXPECT_EQ(encode("LDA", "#1"), 3);
    EXPECT_EQ(encode("LDX", "#1"), 3);
    set_memory_width(state, width_named("8"));
    EXPECT_EQ(encode("LDA", "#1"), 2);
    EXPECT_EQ(encode("LDY", "#1"), 3);
    set_index_width(state, width_named("8"));
    EXPECT_EQ(encode("CPX", "#1"), 2);
    EXPECT_EQ(encode("BIT", "#1"), 2);
}

// Within the operand $20 stands for memory and $10 for index, so $30 moves both and $0F neither.
// REP widens to 16 bits and SEP narrows to 8. The message appears even when the width already had
// that value.
TEST_F(WidthTracking, StatusInstructionsWithDetection) {
    struct Case {
        bool detect;
        Widths before;
        std::string_view opcode;
        std::string_view operand;
        Widths after;
        std::string_view messages;
    };
    const std::vector<Case> cases = {
        {false, {false, false}, "REP", "#$30", {false, false}, ""},
        {true, {false, false}, "REP", "#$30", {true, true}, "memory 16-bit\nindex 16-bit\n"},
        {true, {false, false}, "REP", "#$20", {true, false}, "memory 16-bit\n"},
        {true, {true, true}, "SEP", "#$10", {true, false}, "index 8-bit\n"},
        {true, {true, true}, "SEP", "#$20", {false, true}, "memory 8-bit\n"},
        {true, {false, false}, "REP", "#$FF", {true, true}, "memory 16-bit\nindex 16-bit\n"},
        {true, {true, true}, "REP", "#$30", {true, true}, "memory 16-bit\nindex 16-bit\n"},
        {true, {true, true}, "SEP", "#$0F", {true, true}, ""},
        {true, {false, false}, "PER", "#$30", {false, false}, ""},
        // A range error does not stop the width change.
        {true,
         {false, false},
         "REP",
         "#$130",
         {true, true},
         "line #0 sub #0, error #142 - operand out of range, >$ff\nmemory 16-bit\nindex "
         "16-bit\n"},
        {true,
         {false, false},
         "REP",
         "$30",
         {false, false},
         "line #0 sub #0, error #130 - illegal addressing mode\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opcode) + " " + std::string(c.operand));
        // All rows share one assembler, so detection and both widths are set anew each time, and
        // messages() below clears the console for the next row.
        state.encoder.auto_detect_widths = c.detect;
        state.encoder.memory_16 = c.before.memory_16;
        state.encoder.index_16 = c.before.index_16;
        encode(c.opcode, c.operand);
        EXPECT_EQ(widths(state), c.after);
        EXPECT_EQ(messages(), c.messages);
    }
}

TEST_F(WidthTracking, SuffixedImmediatesWithDetection) {
    state.encoder.auto_detect_widths = true;
    EXPECT_EQ(encode("LDA.B", "#1"), 2);
    EXPECT_EQ(messages(), "memory 8-bit\n");
    // The suffix on the line before changed the tracked width, so a plain LDA now takes one byte.
    // Repeating the suffix prints nothing, because here, unlike with REP, only a real change is
    // announced.
    EXPECT_EQ(encode("LDA", "#1"), 2);
    EXPECT_EQ(encode("LDA.B", "#1"), 2);
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(encode("LDA.W", "#1"), 3);
    EXPECT_EQ(messages(), "memory 16-bit\n");
    EXPECT_EQ(encode("LDA", "#1"), 3);

    // LDX and CPY move the index width alone; memory keeps the 16 bits it got from LDA.W.
    EXPECT_EQ(encode("LDX.B", "#1"), 2);
    EXPECT_EQ(widths(state), (Widths{true, false}));
    EXPECT_EQ(encode("CPY", "#1"), 2);
    EXPECT_EQ(encode("CPY.W", "#1"), 3);
    EXPECT_EQ(widths(state), (Widths{true, true}));
    // Discards the index messages so that the last check can expect an empty console.
    messages();

    // Neither a non-immediate, nor BIT, nor ".L", nor detection off moves a width.
    encode("LDA.B", "$12");
    encode("BIT.B", "#$80");
    encode("LDA.L", "#1");
    encode("STA.B", "$12");
    state.encoder.auto_detect_widths = false;
    encode("LDX.B", "#1");
    EXPECT_EQ(widths(state), (Widths{true, true}));
    EXPECT_EQ(messages(), "");
}

} // namespace

} // namespace vorn
