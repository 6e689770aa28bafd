/*
 * Calls the directive handlers directly with an operand string, then checks the changed state and
 * the console text. The fixture keeps one assembler per test, and tables of cases run on that same
 * state, so they set the fields they depend on before each call. take_console reads and empties
 * the output, which ties each check to the calls since the last one. Handlers that can fail also
 * return an error code, and a refused call must leave the state as it was apart from the error
 * count.
 */
#include "statements/control_directives.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/test_support.hpp"

namespace vorn {

namespace {

class ControlDirectivesTest : public ::testing::Test {
  protected:
    // The handlers' messages depend on the display switch, so it has to be on before the console
    // checks can see them.
    ControlDirectivesTest() { state.options.display_on = true; }

    // Clearing the stream matters: otherwise the next check would also find the messages read
    // here.
    std::string take_console() {
        std::string text = assembler.console.str();
        assembler.console.str("");
        return text;
    }

    TestAssembler assembler;
    // Declared after assembler because members are initialized in that order, and the reference is
    // bound to a part of it.
    AsmState& state = assembler.state;
};

TEST_F(ControlDirectivesTest, FirstOriginSetsStartAndLaterOnesOnlyComplain) {
    // The line number is stored with the first origin and later tells the same directive from a
    // second one.
    state.diagnostics.line_number = 3;
    set_origin(state, "$8000");
    EXPECT_EQ(state.control.start_address, 0x8000);
    EXPECT_EQ(state.control.start_line, 3);
    EXPECT_EQ(take_console(), "start address $008000\n");

    // The same line again (as in the next pass) repeats only the message.
    state.pc = 0x8123;
    set_origin(state, "$8000");
    // A repeated origin must not pull the pc back to the start address.
    EXPECT_EQ(state.pc, 0x8123);
    EXPECT_EQ(take_console(), "start address $008000\n");

    // Another line now gives a different address. The first one stays in force, and the message
    // shows $008000 again.
    state.diagnostics.line_number = 9;
    set_origin(state, "$9000");
    EXPECT_EQ(state.control.start_address, 0x8000);
    EXPECT_EQ(state.pc, 0x8123);
    // The text says "error", but the error count is not raised.
    EXPECT_EQ(state.diagnostics.error_count, 0);
    EXPECT_EQ(take_console(), "error, redefined start address.\nstart address $008000\n");
}

TEST_F(ControlDirectivesTest, HiromConvertsThePcBetweenMappings) {
    struct Case {
        bool hirom_before;
        std::int32_t pc;
        std::string_view operand;
        bool hirom_after;
        std::int32_t pc_after;
        std::string_view message;
    };
    // Without HiROM a bank holds 32 KB from $8000 up, so bank $81 at $8123 is offset $8000 + $0123
    // and becomes $C08123. Backwards, $C10000 is offset $10000, the start of the third 32 KB bank,
    // hence $028000. An address already in the target form stays, and an operand other than ON or
    // OFF changes nothing but still reports the state.
    const Case cases[] = {
        {false, 0x808123, "ON", true, 0xC00123, "hirom assembly enabled at $C00123\n"},
        {false, 0x818123, "ON", true, 0xC08123, "hirom assembly enabled at $C08123\n"},
        {false, 0x828000, "ON", true, 0xC10000, "hirom assembly enabled at $C10000\n"},
        {false, 0xC00010, "ON", true, 0xC00010, "hirom assembly enabled at $C00010\n"},
        {true, 0xC10000, "OFF", false, 0x028000, "hirom assembly disabled at $028000\n"},
        {true, 0xC07FFF, "OFF", false, 0x00FFFF, "hirom assembly disabled at $00FFFF\n"},
        {true, 0x8000, "OFF", false, 0x8000, "hirom assembly disabled at $008000\n"},
        {false, 0x8000, "MAYBE", false, 0x8000, "hirom assembly disabled at $008000\n"},
        {true, 0xC00000, "", true, 0xC00000, "hirom assembly enabled at $C00000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operand) + " at " + std::to_string(c.pc));
        // Both the mapping and the pc are set again, as the case before has changed them.
        state.control.hirom = c.hirom_before;
        state.pc = c.pc;
        set_hirom(state, c.operand);
        EXPECT_EQ(state.control.hirom, c.hirom_after);
        EXPECT_EQ(state.pc, c.pc_after);
        EXPECT_EQ(take_console(), c.message);
    }
}

TEST_F(ControlDirectivesTest, MessagesAppearOnlyInPassThree) {
    // Earlier passes must still change the state, because later addresses depend on it; just the
    // messages are held back.
    state.pass = 1;
    state.pc = 0x808000;
    set_hirom(state, "ON");
    set_brackets(state, "{}");
    echo_text(state, "'Hello'");
    EXPECT_TRUE(state.control.hirom);
    EXPECT_EQ(state.pc, 0xC00000);
    EXPECT_EQ(state.encoder.bracket_open, '{');
    EXPECT_EQ(take_console(), "");
}

TEST_F(ControlDirectivesTest, BaseBlockRelocatesAndRestoresThePc) {
    state.pc = 0x8000;
    EXPECT_EQ(set_base(state, "$7E0000"), 0);
    EXPECT_EQ(state.pc, 0x7E0000);
    // The depth is 1 with no block open, so one open block makes it 2.
    EXPECT_EQ(state.control.base_depth, 2);
    // Stands for 16 bytes assembled inside the block.
    state.pc += 16;
    restore_base(state);
    // The bytes of the block count at the outer address as well: $8000 + $10.
    EXPECT_EQ(state.pc, 0x8010);
    EXPECT_EQ(state.control.base_depth, 1);
    EXPECT_EQ(take_console(),
              "base address set as $7E0000\nbase address restored to $008000+$0010\n");
}

TEST_F(ControlDirectivesTest, NestedBaseBlocksUnwindInOrder) {
    state.pc = 0x8000;
    set_base(state, "$1000");
    state.pc += 4;
    set_base(state, "$2000");
    state.pc += 2;
    restore_base(state);
    // The inner block adds its 2 bytes to $1004, where the outer block was left.
    EXPECT_EQ(state.pc, 0x1006);
    restore_base(state);
    // The outer block has now grown to 6 bytes, counting the inner 2, which gives $8006.
    EXPECT_EQ(state.pc, 0x8006);
    // An ".END" without an open block changes nothing and says nothing.
    take_console();
    restore_base(state);
    EXPECT_EQ(state.pc, 0x8006);
    EXPECT_EQ(state.control.base_depth, 1);
    EXPECT_EQ(take_console(), "");
}

TEST_F(ControlDirectivesTest, SixteenthBaseBlockIsRefused) {
    // With the starting depth of 1, fifteen blocks fill the depth up to 16.
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(set_base(state, "$1000"), 0);
    take_console();
    // This is $234 past the base of the innermost block, a distance that the unwinding has to
    // carry along.
    state.pc = 0x1234;
    state.diagnostics.line_number = 20;
    EXPECT_EQ(set_base(state, "$2000"), errors::too_many_bases);
    // The refused call neither moves the pc nor opens a level, so the fifteen restores below still
    // match their blocks.
    EXPECT_EQ(state.pc, 0x1234);
    EXPECT_EQ(state.control.base_depth, 16);
    EXPECT_EQ(state.diagnostics.error_count, 1);
    EXPECT_EQ(take_console(), "line #20 sub #0, error #210 - too many base definitions\n");
    for (int i = 0; i < 15; ++i)
        restore_base(state);
    // Each restore adds the $234 to the saved address: $1234 fourteen times, then $8234 at the
    // outermost level.
    EXPECT_EQ(state.pc, 0x8000 + 0x234);
    EXPECT_EQ(state.control.base_depth, 1);
}

TEST_F(ControlDirectivesTest, PadReservesUpToTargetCountOrBankEnd) {
    struct Case {
        bool hirom;
        std::int32_t pc;
        std::string_view operand;
        std::int32_t length; // -1: refused with 141
    };
    // Without HiROM, $9000 at $8100 leaves $0F00 bytes, and an empty operand leaves $10000 - $8100
    // = $7F00. With HiROM the operand is a full address: $C00100 - $C00010 = $F0, and an empty
    // operand at $C0FFF0 goes up to $C10000, which is $10.
    const Case cases[] = {
        {false, 0x8100, "$100", 0x100},       // below $8000: a byte count
        {false, 0x8100, "$9000", 0x0F00},     // a target address
        {false, 0x8100, "", 0x7F00},          // the rest of the 64 KB bank
        {false, 0x8100, "$8100", 0},          // already there
        {false, 0x9000, "$8100", -1},         // behind the pc
        {false, 0x018100, "$9000", 0x0F00},   // target taken in the pc's bank
        {false, 0x018100, "$029000", 0x0F00}, // only the low 16 bits count
        {false, 0x028000, "$18000", 0},       // $8000 in bank 2
        {true, 0xC00010, "$C00100", 0xF0},    // a full target address
        {true, 0xC00010, "$C00000", -1},      // behind the pc
        {true, 0xC0FFF0, "", 0x10},           // up to the next bank
        {true, 0xC00010, "$100", -1},         // no count form in HiROM
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operand) + " at " + std::to_string(c.pc));
        state.control.hirom = c.hirom;
        state.pc = c.pc;
        // Cleared for each case, or the length and flag of the last accepted pad would make a
        // refusal look wrong.
        state.statement.length = 0;
        state.statement.reserve_pending = false;
        state.diagnostics.error_count = 0;
        ErrorCode status = pad_to(state, c.operand);
        if (c.length < 0) {
            EXPECT_EQ(status, errors::operand_out_of_range);
            EXPECT_EQ(state.statement.length, 0);
            EXPECT_FALSE(state.statement.reserve_pending);
            EXPECT_EQ(take_console(), "line #0 sub #0, error #141 - operand out of range\n");
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(state.statement.length, c.length);
            // The flag is set even for a length of 0, so being at the target already counts as a
            // valid pad.
            EXPECT_TRUE(state.statement.reserve_pending);
            EXPECT_EQ(take_console(), "");
        }
        // pad_to records how much to reserve and leaves the pc alone, in success and in failure.
        EXPECT_EQ(state.pc, c.pc);
    }
}

TEST_F(ControlDirectivesTest, PadBehindThePcIsSilentInPassOne) {
    state.pass = 1;
    state.pc = 0x9000;
    // The same operand is refused with an error in the table above; in pass 1 the call succeeds
    // and reserves nothing.
    EXPECT_EQ(pad_to(state, "$8100"), 0);
    EXPECT_EQ(state.statement.length, 0);
    EXPECT_FALSE(state.statement.reserve_pending);
    EXPECT_EQ(state.diagnostics.error_count, 0);
}

TEST_F(ControlDirectivesTest, BracketPairAcceptsOnlyTwoPairs) {
    set_brackets(state, "{}");
    EXPECT_EQ(state.encoder.bracket_open, '{');
    EXPECT_EQ(state.encoder.bracket_close, '}');
    // Square brackets are not taken, so the curly pair stays, but the message still repeats the
    // operand.
    set_brackets(state, "[]");
    EXPECT_EQ(state.encoder.bracket_open, '{');
    EXPECT_EQ(state.encoder.bracket_close, '}');
    set_brackets(state, "()");
    EXPECT_EQ(state.encoder.bracket_open, '(');
    EXPECT_EQ(state.encoder.bracket_close, ')');
    EXPECT_EQ(take_console(),
              "parenthesis set to {}\nparenthesis set to []\nparenthesis set to ()\n");
}

TEST_F(ControlDirectivesTest, OnOffSwitchesReportTheResultingState) {
    using Handler = std::function<void(AsmState&, std::string_view)>;
    struct Case {
        Handler handler;
        // A function that returns a reference lets one loop both set and read the flag of each
        // switch. A lambda without captures converts to this pointer.
        bool& (*flag)(AsmState&);
        bool before;
        std::string_view operand;
        bool after;
        std::string_view message;
    };
    // The explicit bool& is needed: a deduced type would be a plain bool, and the assignment in
    // the loop could not reach the state.
    auto optimize = [](AsmState& s) -> bool& { return s.encoder.optimize_addresses; };
    auto detect = [](AsmState& s) -> bool& { return s.encoder.auto_detect_widths; };
    // Operands other than ON and OFF keep the old value, so "YES" on an enabled switch stays
    // enabled and "" on a disabled one stays disabled.
    const Case cases[] = {
        {set_optimize, optimize, false, "ON", true, "optimize addresses enabled\n"},
        {set_optimize, optimize, true, "OFF", false, "optimize addresses disabled\n"},
        {set_optimize, optimize, true, "YES", true, "optimize addresses enabled\n"},
        {set_detect, detect, false, "ON", true, "auto-detect bitlength enabled\n"},
        {set_detect, detect, true, "OFF", false, "auto-detect bitlength disabled\n"},
        {set_detect, detect, false, "", false, "auto-detect bitlength disabled\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        c.flag(state) = c.before;
        c.handler(state, c.operand);
        EXPECT_EQ(c.flag(state), c.after);
        EXPECT_EQ(take_console(), c.message);
    }
}

TEST_F(ControlDirectivesTest, DisplaySwitchMessageFollowsTheChange) {
    // The switch takes effect before the message is due, so OFF silences its own message and ON
    // can show its own.
    set_display(state, "OFF");
    EXPECT_FALSE(state.options.display_on);
    EXPECT_EQ(take_console(), "");
    set_display(state, "ON");
    EXPECT_TRUE(state.options.display_on);
    EXPECT_EQ(take_console(), "assembly display on\n");
}

TEST_F(ControlDirectivesTest, OutputSwitchesTakeOptionalFileNames) {
    struct Case {
        std::string_view operand;
        std::string_view name_after;
    };
    // A quote at the front is dropped, and a closing one only if it is the same character, so
    // 'Odd" keeps its last quote. A missing closing quote is accepted. When no name is left, as
    // with a lone quote, the earlier name stays.
    const Case cases[] = {
        {"'Out.lst'", "Out.lst"}, {"OUT.LST", "OUT.LST"}, {"", "T.LST"},
        {"\"Mix.x\"", "Mix.x"},   {"'Open", "Open"},      {"'", "T.LST"},
        {"'Odd\"", "Odd\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operand);
        state.options.listing_on = false;
        // The default is put back for each case, so a kept name can be told from one set by the
        // case before.
        state.options.listing_name = "T.LST";
        enable_listing(state, c.operand);
        EXPECT_TRUE(state.options.listing_on);
        EXPECT_EQ(state.options.listing_name.view(), c.name_after);
        EXPECT_EQ(take_console(), "generate listing\n");
    }

    state.options.smc_name = "T.SMC";
    enable_smc(state, "'Game.smc'");
    EXPECT_TRUE(state.options.smc_on);
    EXPECT_EQ(state.options.smc_name.view(), "Game.smc");
    state.options.symbol_name = "T.SYM";
    enable_symbols(state, "");
    EXPECT_TRUE(state.options.symbols_on);
    EXPECT_EQ(state.options.symbol_name.view(), "T.SYM");
    EXPECT_EQ(take_console(), "smc file enabled\ngenerate symbol list\n");
}

TEST_F(ControlDirectivesTest, EchoDropsOneLayerOfQuotes) {
    // An opening quote is removed even without a partner, while a different quote at the end is
    // kept as text.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"'Hello'", "Hello"},
        {"\"Hi there\"", "Hi there"},
        {"PLAIN", "PLAIN"},
        {"'open", "open"},
        {"'mixed\"", "mixed\""},
        {"", ""},
        {"'", ""},
    };
    for (const auto& [operand, shown] : cases) {
        SCOPED_TRACE(operand);
        echo_text(state, operand);
        // The line end is printed even when there is no text, so an empty operand gives an empty
        // line.
        EXPECT_EQ(take_console(), std::string(shown) + "\n");
    }
}

} // namespace

} // namespace vorn
