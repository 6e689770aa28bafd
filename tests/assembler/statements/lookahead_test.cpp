// The operand guess of the lookahead: for the simple forms it must name the
// text the operand parser reads, or its hints go to the wrong slots.
#include "statements/lookahead.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/asm_state.hpp"
#include "base/short_text.hpp"
#include "encoder/operand_parser.hpp"
#include "support/test_support.hpp"

namespace vorn {

// state is built from console and files, so both must stay declared before it: members are
// constructed in that order and destroyed in reverse.
class LookaheadGuess : public ::testing::Test {
  protected:
    MemoryFileSystem files;
    std::ostringstream console;
    AsmState state{console, files};
};

TEST_F(LookaheadGuess, IsTheExpressionTheOperandParserReads) {
    struct Case {
        const char* operand;
        const char* name; // the leading name guessed ("" none)
    };
    // The name leaves out prefixes, brackets, index and arithmetic: for AB1745+6 the expression is
    // the whole text and the name is AB1745. 545809H starts with a digit, so it is a number and
    // has no name.
    const Case cases[] = {
        {"ZP12", "ZP12"},       {"#192", ""},
        {"#!L1", "L1"},         {"!ZP1492", "ZP1492"},
        {"AB3620,X", "AB3620"}, {"F2,Y", "F2"},
        {"ZP3689,S", "ZP3689"}, {"(ZP3568),Y", "ZP3568"},
        {"(ZP1,X)", "ZP1"},     {"(ZP2,S),Y", "ZP2"},
        {"(AB9)", "AB9"},       {"[ZP1354],Y", "ZP1354"},
        {"[ZP7]", "ZP7"},       {"#<L3", "L3"},
        {"AB1745+6", "AB1745"}, {"#^LG3689", "LG3689"},
        {"@LOCAL,X", "@LOCAL"}, {"545809H,X", ""},
    };
    for (const Case& c : cases) {
        char buffer[ShortText::max_length];
        OperandGuess guess = guess_operand(state, c.operand, buffer);
        ShortText parsed;
        // The operand parser itself supplies the expected expression, so the table lists only
        // names and the two readings cannot drift apart unnoticed.
        OperandShape shape = shape_operand("LDA", c.operand, '(', parsed);
        EXPECT_EQ(guess.expression, shape.expression) << c.operand;
        EXPECT_EQ(guess.name, c.name) << c.operand;
    }
    // Forms it does not guess give nothing, never a wrong text.
    for (const char* operand : {"", "A", "#1,2", "(ZP1,Y)", "ZP1,Q", "[ZP1],X", "1,2,3"}) {
        char buffer[ShortText::max_length];
        OperandGuess guess = guess_operand(state, operand, buffer);
        EXPECT_TRUE(guess.expression.empty()) << operand;
    }
}

TEST_F(LookaheadGuess, TakesTheFirstItemsOfADataList) {
    struct Case {
        const char* operand;
        std::vector<std::string> expressions;
        std::vector<std::string> names;
    };
    // A quoted string gives no guess, so the last list yields only <L1 and the one before it
    // nothing. Spaces around an item are dropped, but those inside it stay, as in ZP1200 SHR 2.
    const Case cases[] = {
        {"AB2120,ZP2637+2,>T2", {"AB2120", "ZP2637+2"}, {"AB2120", "ZP2637"}},
        {" !L1 , ^L1", {"!L1", "^L1"}, {"L1", "L1"}},
        {"ZP1200 SHR 2", {"ZP1200 SHR 2"}, {"ZP1200"}},
        {"$83", {"$83"}, {""}},
        {"\"The end.\"", {}, {}},
        {"<L1,\"a,b\"", {"<L1"}, {"L1"}},
    };
    for (const Case& c : cases) {
        OperandGuess guesses[2];
        // The array has two places, so >T2, the third item of the first case, is left out.
        int count = guess_data_items(state, c.operand, guesses, 2);
        // Stopping here on a wrong count keeps k within the expected lists below.
        ASSERT_EQ(count, static_cast<int>(c.expressions.size())) << c.operand;
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(guesses[k].expression, c.expressions[k]) << c.operand;
            EXPECT_EQ(guesses[k].name, c.names[k]) << c.operand;
        }
    }
}

} // namespace vorn
