// The evaluator's results, reports and order of evaluation.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symbols/expression.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

// Gives each test its own assembler in pass 3, the pass in which unknown symbols are reported,
// with the pc at $8000 and a few known symbols. The relative-label tests build on it.
class Evaluator : public ::testing::Test {
  protected:
    // Y has three significant bytes and W has two, so the prefixes can pick out different parts: <
    // takes $34 from W, and ^ takes $12 from Y.
    Evaluator() {
        state.options.display_on = true;
        state.pc = 0x8000;
        define("X", 0x20);
        define("Y", 0x123456);
        define("A", 7);
        define("B", 6);
        define("C", 4);
        define("W", 0x1234);
    }
    void define(const char* name, std::int32_t value) {
        SymbolRecord record;
        record.name = name;
        record.value = value;
        define_symbol(state, record);
    }
    // Returns the codes reported since the last call and empties the console, so that each case
    // sees only its own reports.
    std::vector<int> codes() {
        std::vector<int> result = reported_codes(assembler.console.str());
        assembler.console.str("");
        return result;
    }

    // assembler must stay declared before state, which is bound to a member of it.
    TestAssembler assembler{3};
    AsmState& state = assembler.state;
};

struct Case {
    const char* text;
    std::int32_t value;
    std::vector<int> errors = {};
};

// A group reads as if its value were put back into the text in decimal. So (A)(B) becomes 76, and
// <(0-5) becomes <-5, which names a relative label and is reported as not found. Prefixes work
// from the group outwards: in >!(Y*2) the group is $2468AC, ! leaves $68AC and > leaves $68.
TEST_F(Evaluator, ValuesAndReports) {
    // The operators bind in a fixed order that is not the one of C: shifts come before +, and *
    // comes before /. So 8/2*2 is 8/4 = 2, and 1+2<<3 is 1+16 = 17. A repeated operator goes from
    // left to right. Shift counts are taken modulo 32 and >> fills with zeros: 1<<33 is 2, and
    // -1>>28 is 15. Division cuts toward zero, and results wrap at 32 bits.
    const Case cases[] = {
        // numbers
        {"12", 12},
        {"$1F", 31},
        {"1FH", 31},
        {"%101", 5},
        {"101B", 5},
        {"1B", 1},
        {"1BH", 0x1B},
        {"$12G4", 4, {110}},
        {"%121", 1, {110}},
        {"$", 0},
        {"$123456789", 0x23456789},
        {"2147483647", INT_MAX},
        {"2147483648", 0, {110}},
        {"-2147483648", INT_MIN},
        // character constants are one term each
        {"'A'", 65},
        {"\"A\"", 65},
        {"'AB'", 0x4241},
        {"'ABC'", 0x4241, {110}},
        {"' '", 32},
        {"'+'", 43},
        {"'*'", 42},
        {"'&'", 38},
        {"'('", 40},
        {"'A'+1", 66},
        {"X-'A'", 0x20 - 65},
        {"'A", 65, {110}},
        {"'", 0, {110}},
        // prefixes
        {"-5", -5},
        {"<$1234", 0x34},
        {">$1234", 0x12},
        {"^$123456", 0x12},
        {"!$123456", 0x3456},
        {"-<W", -0x34},
        // the pc
        {"*", 0x8000},
        {"*+2", 0x8002},
        {"*-2", 0x7FFE},
        {"2*3", 6},
        {"X-*", 0x20 - 0x8000},
        {"-*", -0x8000},
        {"(*-2)", 0x7FFE},
        {"*-*", 0},
        // operators and their fixed order
        {"A AND B AND C", 4},
        {"A&B&C", 4},
        {"A&&B", 6},
        {"A OR 8", 15},
        {"A||8", 15},
        {"A|8", 15},
        {"5 XOR 3", 6},
        {"5.XOR.3", 6},
        {"1 SHL 4", 16},
        {"$10 SHR 4", 1},
        {"8/2*2", 2},
        {"1+2<<3", 17},
        {"1+2.SHL.3", 17},
        {"1.SHL.2.SHL.3", 32},
        {"10-2*3", 4},
        {"2-3-4", -5},
        {"1<<31", INT_MIN},
        {"1<<33", 2},
        {"-1>>28", 15},
        {"$FFFFFFFF*2", -2},
        {"$7FFFFFFF+1", INT_MIN},
        {"7/2", 3},
        {"-7/2", -3},
        // a '-' after an operator or an opening bracket is a sign
        {"5*-1", -5},
        {"7/-2", -3},
        {"X.AND.-2", 0x20},
        {"(-1)", -1},
        {"(1<<31)/-1", INT_MIN},
        {"X-$10", 0x10},
        {"X-%11", 0x1D},
        {"X-^Y", 0x20 - 0x12},
        {"5-(-2)", 7},
        {"-(-2)", 2},
        // groups
        {"(1+2)*3", 9},
        {"((1+2)*(3+4))", 21},
        {"X-(1)", 0x1F},
        {"2(3)", 0, {110}},
        {"3)", 0, {100}},
        {"(3", 0, {150}},
        {"1+", 1, {110}},
        {"(A+B)*3-A", 32},
        {"((A-B)*2+(B-1))/3", 2},
        {"3*(1-5)", -12},
        {"3-(1-5)", 7},
        {"-(B-A)", 1},
        {"<(W+2)", 0x36},
        {"-<(W+2)", -0x36},
        {">!(Y*2)", 0x68},
        {"<(0-5)", 0, {150}}, // "<-5": a relative-label name
        {"(A)(B)", 76},       // the two values side by side
        {"(1)-.AND.2", 0, {110}},
        {"(NOPE+1)*(2/0)", 0, {150, 105}},
        {"('('+1)*2", 82},
        {"(A AND B)|(C << 1)", 14},
        {"(*-2)*2", 0xFFFC},
        {"(1+2))", 0, {100}},
        // errors
        {"NOPE", 0, {150}},
        {"NOPE+1", 1, {150}},
        {"NOPE+NOPE", 0, {150, 150}},
        {"5/0", 0, {105}},
        {"#5", 0, {150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EvalResult result = evaluate_expression(state, c.text);
        EXPECT_EQ(result.value, c.value);
        // The code stays 0 in this whole table, even where errors are reported on the console. A
        // text that is just a relative label with no match returns 150 instead, as a later test
        // shows.
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(codes(), c.errors);
    }
}

TEST_F(Evaluator, CurlyBracketsLeaveRoundOnesAlone) {
    // The characters that form groups are settings of the state. With curly ones set, {1+2} is the
    // group and the result is 3*3.
    state.encoder.bracket_open = '{';
    state.encoder.bracket_close = '}';
    EXPECT_EQ(evaluate_expression(state, "{1+2}*3").value, 9);
    EXPECT_TRUE(codes().empty());
}

TEST_F(Evaluator, UnknownSymbolsAreSilentInPassOne) {
    state.pass = 1;
    // An unknown symbol counts as 0 without a report, since it may still be defined further down.
    EXPECT_EQ(evaluate_expression(state, "NOPE+1").value, 1);
    // The group's 3 is put right behind the 2, which makes 23. In pass 3 the same text gives 0 and
    // error 110.
    EXPECT_EQ(evaluate_expression(state, "2(3)").value, 23); // pass 1 goes on past a bad bracket
    EXPECT_TRUE(codes().empty());
}

TEST_F(Evaluator, MalformedDecimalWritesATraceLine) {
    state.options.display_on = false;
    state.lines.statement_number = 17;
    // With the display off, the bad number leaves a line with the code, the text and the statement
    // number, which is why 17 is set above.
    EXPECT_EQ(evaluate_expression(state, "1X2").value, 0);
    EXPECT_EQ(assembler.console.str(), "110|1X2|17|3\n");
}

TEST_F(Evaluator, LongAndNestedTextsEnd) {
    // 120 brackets on each side and the digit make 241 characters, which stays below the 255 at
    // which a text is cut.
    std::string nested(120, '(');
    nested += "1";
    nested += std::string(120, ')');
    EXPECT_EQ(evaluate_expression(state, nested).value, 1);
    std::string operators(255, '+');
    operators[0] = '1';
    evaluate_expression(state, operators); // no defined value; must end
    std::string chain;
    for (int i = 0; i < 80; ++i)
        chain += "1+";
    chain += "1";
    EXPECT_EQ(evaluate_expression(state, chain).value, 81);
}

TEST(DigitParsers, ValueAndBadPosition) {
    EXPECT_EQ(parse_hex_digits("1F").value, 31);
    // bad_position counts from 1, so the G is at 3. Reading starts afresh after the bad digit and
    // only the 4 remains, which is also why $12G4 has the value 4 in the table above.
    EXPECT_EQ(parse_hex_digits("12G4").bad_position, 3);
    EXPECT_EQ(parse_hex_digits("12G4").value, 4);
    EXPECT_EQ(parse_binary_digits("").value, 0);
    EXPECT_EQ(parse_binary_digits("1021").bad_position, 3);
    EXPECT_EQ(parse_hex_digits("FFFFFFFFF").value, -1); // digits past bit 31 drop out
}

class RelativeLabels : public Evaluator {
  protected:
    // Many labels can share a name such as "-"; what tells them apart is the statement number in
    // the state when they are defined. It must therefore be set before define, just as at sets it
    // to the place of use before evaluating.
    void label_at(const char* name, std::int32_t statement, std::int32_t value) {
        state.lines.statement_number = statement;
        define(name, value);
    }
    EvalResult at(const char* text, std::int32_t statement) {
        state.lines.statement_number = statement;
        return evaluate_expression(state, text);
    }
};

TEST_F(RelativeLabels, NearestBeforeAndFirstAfter) {
    label_at("-", 10, 100);
    label_at("-", 30, 300);
    label_at("+", 10, 110);
    label_at("+", 30, 330);
    label_at("--", 20, 220);
    // The labels stand at statements 10 and 30. From 25, "-" looks back to 100 and "+" looks ahead
    // to 330. A "-" also accepts a label on its own statement, while a "+" goes past it.
    EXPECT_EQ(at("-", 25).value, 100);
    EXPECT_EQ(at("-", 30).value, 300); // a label on the statement itself
    EXPECT_EQ(at("+", 25).value, 330);
    EXPECT_EQ(at("+", 10).value, 330); // skipped on the statement itself
    EXPECT_EQ(at("--", 25).value, 220);
    EXPECT_EQ(at("-+1", 25).value, 101);
    EXPECT_TRUE(codes().empty());
}

TEST_F(RelativeLabels, NoLabelReportsNotFoundWithValueZero) {
    label_at("-", 10, 100);
    label_at("+", 10, 110);
    EvalResult before = at("-", 5);
    EXPECT_EQ(before.value, 0);
    EXPECT_EQ(before.code, 150);
    EXPECT_EQ(at("+", 10).value, 0);
    EXPECT_EQ(at("---", 50).value, 0);
    // One report for each miss: no "-" up to statement 5, no "+" after 10, and no "---" anywhere.
    EXPECT_EQ(codes(), (std::vector<int>{150, 150, 150}));
    // labels of another module are never taken
    state.modules.current = 1;
    // Statement 50 lies after the label at 10, so it is only the change of module that hides it.
    EXPECT_EQ(at("-", 50).value, 0);
    EXPECT_EQ(codes(), std::vector<int>{150});
}

} // namespace

namespace {

// Random flat texts from the characters that matter to operand runs and operators.
std::string random_flat_text(std::uint32_t& seed) {
    // A piece listed twice is drawn more often. The longest has 11 characters and at most 12
    // pieces are joined, so a text has no more than 132 characters and stays below the cut at 255.
    static const char* pieces[] = {
        "1",    "2",     "0",     "$1F",   "%101", "1B",  "X",   "Y", "NOPE",       "-",
        "<",    ">",     "!",     "^",     "'A'",  "'",   "+",   "*", "/",          ".AND.",
        ".OR.", ".XOR.", ".SHL.", ".SHR.", ".",    "#",   "@L",  "9", "2147483647", "-2147483648",
        "1X",   " ",     "(",     ")",     "*",    "-",   "AND", "&", "|",          "<<",
        ">>",   "\"",    "2",     "OR",    "XOR",  "SHL", "SHR", "  "};
    auto next = [&seed] {
        // A linear congruential generator that wraps at 32 bits. Its low bits repeat after short
        // periods, so only the upper half is used.
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    std::string text;
    std::uint32_t count = 1 + next() % 12;
    for (std::uint32_t i = 0; i < count; ++i)
        text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
    return text;
}

// Reports on the console and the symbols the random texts name.
void prepare_for_comparison(TestAssembler& assembler) {
    assembler.state.options.display_on = true;
    // With Y negative, replacing a name by its value can put a second sign beside an operator, as
    // 1-Y does.
    for (auto [name, value] : {std::pair{"X", 0x20}, {"Y", -7}}) {
        SymbolRecord record;
        record.name = name;
        record.value = value;
        define_symbol(assembler.state, record);
    }
}

} // namespace

TEST(EvaluatorShortcut, AgreesWithTheRewriting) {
    // Each evaluator has an assembler of its own, so neither sees the reports or cached readings
    // of the other. The shortcut must match the rewriting both in value and in every character on
    // the console. Both consoles are emptied after each text, so that a difference belongs to the
    // text named in the failure.
    TestAssembler fast_assembler(3);
    TestAssembler reference_assembler(3);
    prepare_for_comparison(fast_assembler);
    prepare_for_comparison(reference_assembler);
    std::uint32_t seed = 1;
    for (int i = 0; i < 20000; ++i) {
        std::string text = random_flat_text(seed);
        std::int32_t fast = evaluate_flat(fast_assembler.state, text);
        std::int32_t reference = evaluate_flat_by_rewriting(reference_assembler.state, text);
        ASSERT_EQ(fast, reference) << text;
        ASSERT_EQ(fast_assembler.console.str(), reference_assembler.console.str()) << text;
        fast_assembler.console.str("");
        reference_assembler.console.str("");
    }
}

TEST(EvaluatorShortcut, WholeExpressionsAgreeWithTheRewriting) {
    TestAssembler fast_assembler(3);
    TestAssembler reference_assembler(3);
    prepare_for_comparison(fast_assembler);
    prepare_for_comparison(reference_assembler);
    // Three passes over the same texts: later passes read them from the cache,
    // in the order of the pass before.
    for (int pass = 1; pass <= 3; ++pass) {
        fast_assembler.state.pass = pass;
        reference_assembler.state.pass = pass;
        // Starting each pass from the same seed gives the same texts in the same order, which lets
        // the later passes find them in the cache.
        std::uint32_t seed = 7;
        for (int i = 0; i < 70000; ++i) {
            std::string text = random_flat_text(seed);
            if (i % 3 == 0) text = "(" + text + ")"; // operands of the indirect modes
            // twice: the second reading comes from the cache of texts read
            for (int reading = 0; reading < 2; ++reading) {
                EvalResult fast = evaluate_expression(fast_assembler.state, text);
                EvalResult reference =
                    evaluate_expression_by_rewriting(reference_assembler.state, text);
                ASSERT_EQ(fast.value, reference.value) << text;
                ASSERT_EQ(fast.code, reference.code) << text;
                ASSERT_EQ(fast_assembler.console.str(), reference_assembler.console.str()) << text;
                fast_assembler.console.str("");
                reference_assembler.console.str("");
            }
        }
    }
}

namespace {

// Random texts with groups: operands joined by operators, some of them groups
// with prefixes before them. Now and then a piece is an odd one (something
// beside a group, a bracket of the other kind or left out, the pc, a spelled
// operator, a quote), so that most texts are well formed and some are not.
std::string random_grouped_text(std::uint32_t& seed, char open, char close, int depth = 0) {
    struct Pieces {
        std::vector<const char*> usual, odd;
    };
    static const Pieces operands = {
        {"1", "2", "0", "X", "Y", "NOPE", "$1F", "%101", "'A'", "-2", "-Y", "<X", "2147483647"},
        {"'('", "')'", "'{'", "*", "-", "+", "1X", "-2147483648", "@L", "\"\"", "'", "-*"}};
    static const Pieces operators = {
        {"+", "-", "*", "/", ".AND.", ".OR.", ".XOR.", ".SHL.", ".SHR.", "*-", "/-", "+-"},
        {" AND ", "&", "|", "<<", ">>", "--", "-+", " ", "-.AND.", ".", "-*", "**", "*+"}};
    static const Pieces prefixes = {
        {"", "", "", "", "-", "-", "<", ">", "!", "^", "-<", ">^"},
        {"<!", "-<!", "$", "X", "'A'", "*", "--", "<-", "+", " ", "-^", "1"}};
    static const Pieces besides = {{""}, {"X", "-", "'A'", "1", " ", "-*", "*"}};
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    auto pick = [&](const Pieces& pieces) {
        // One pick in 20 comes from the odd list. Among the usual prefixes 4 of 12 are empty, and
        // the only usual piece beside a group is empty, so normally nothing follows a closing
        // bracket.
        const std::vector<const char*>& from = next() % 20 == 0 ? pieces.odd : pieces.usual;
        return std::string(from[next() % from.size()]);
    };
    auto bracket = [&](char wanted, char round) {
        // Two rolls in 100 can spoil a bracket. When the wanted bracket is itself a round one,
        // roll 1 changes nothing and only roll 0 has an effect.
        std::uint32_t roll = next() % 100;
        if (roll == 0) return std::string();         // left out
        if (roll == 1) return std::string(1, round); // the other kind
        return std::string(1, wanted);
    };
    std::string text;
    std::uint32_t count = 1 + next() % 3;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i > 0) text += pick(operators);
        // Two operands in five become a group, until at depth 3 only plain operands are added;
        // this ends the recursion.
        if (depth < 3 && next() % 5 < 2) {
            text += pick(prefixes) + bracket(open, '(') +
                    random_grouped_text(seed, open, close, depth + 1) + bracket(close, ')') +
                    pick(besides);
        } else {
            text += pick(operands);
        }
    }
    return text;
}

} // namespace

TEST(EvaluatorShortcut, GroupedExpressionsAgreeWithTheRewriting) {
    TestAssembler fast_assembler(3);
    TestAssembler reference_assembler(3);
    prepare_for_comparison(fast_assembler);
    prepare_for_comparison(reference_assembler);
    // Round and curly brackets, as the bracket directive sets them; each pass
    // reads the same texts, later ones from the cache.
    for (auto [open, close] : {std::pair{'(', ')'}, {'{', '}'}}) {
        // Both states must get the same brackets. The curly round goes on with the assemblers of
        // the first one, so a reading kept from before the change must not come back with its old
        // meaning.
        for (AsmState* state : {&fast_assembler.state, &reference_assembler.state}) {
            state->encoder.bracket_open = open;
            state->encoder.bracket_close = close;
        }
        for (int pass = 1; pass <= 3; ++pass) {
            fast_assembler.state.pass = pass;
            reference_assembler.state.pass = pass;
            std::uint32_t seed = 5;
            for (int i = 0; i < 40000; ++i) {
                std::string text = random_grouped_text(seed, open, close);
                // A reading served from the cache has to repeat the reports as well as the value,
                // since the consoles are emptied and compared after both readings.
                for (int reading = 0; reading < 2; ++reading) {
                    EvalResult fast = evaluate_expression(fast_assembler.state, text);
                    EvalResult reference =
                        evaluate_expression_by_rewriting(reference_assembler.state, text);
                    ASSERT_EQ(fast.value, reference.value) << text << " pass " << pass;
                    ASSERT_EQ(fast.code, reference.code) << text;
                    ASSERT_EQ(fast_assembler.console.str(), reference_assembler.console.str())
                        << text << " pass " << pass;
                    fast_assembler.console.str("");
                    reference_assembler.console.str("");
                }
            }
        }
    }
}

TEST(EvaluatorCache, FollowsSymbolsModulesAndPasses) {
    TestAssembler assembler(1);
    AsmState& state = assembler.state;
    auto define = [&](const char* name, std::int32_t value) {
        SymbolRecord record;
        record.name = name;
        record.value = value;
        define_symbol(state, record);
    };
    // A reading made while LATER is unknown must not settle the result: the text gives 1 now and
    // 11 once the symbol is defined.
    EXPECT_EQ(evaluate_expression(state, "LATER+1").value, 1); // not yet defined
    define("LATER", 10);
    EXPECT_EQ(evaluate_expression(state, "LATER+1").value, 11);
    state.pass = 2;
    EXPECT_EQ(evaluate_expression(state, "LATER+1").value, 11);
    define("LATER", 20); // a new value in pass 2
    EXPECT_EQ(evaluate_expression(state, "LATER+1").value, 21);
    // The prefix applies to the symbol before the multiplication: the low byte of 20 is 20, and
    // twice that is 40.
    EXPECT_EQ(evaluate_expression(state, "<LATER*2").value, 40);
    EXPECT_EQ(evaluate_expression(state, "-LATER").value, -20);
    // the same local name in two modules
    state.modules.current = 1;
    // Local names belong to the current module, so the one text @L+1 must give 201 in module 2 and
    // 101 in module 1.
    define("@L", 100);
    state.modules.current = 2;
    define("@L", 200);
    EXPECT_EQ(evaluate_expression(state, "@L+1").value, 201);
    state.modules.current = 1;
    EXPECT_EQ(evaluate_expression(state, "@L+1").value, 101);
    // a planned operand without local names has one entry for every module;
    // one with a local name after a global one still follows its module
    define("GLOBAL", 7);
    for (bool across_modules : {true, false}) {
        // Sharing entries between modules must not change a result: with either setting, GLOBAL+@L
        // is 7+200 in module 2 and 7+100 in module 1.
        state.eval_cache.across_modules = across_modules;
        for (std::uint32_t module : {1u, 2u, 0u, 1u}) {
            state.modules.current = module;
            EXPECT_EQ(evaluate_expression(state, "GLOBAL+1").value, 8) << module;
        }
        state.modules.current = 2;
        EXPECT_EQ(evaluate_expression(state, "GLOBAL+@L").value, 207);
        state.modules.current = 1;
        EXPECT_EQ(evaluate_expression(state, "GLOBAL+@L").value, 107);
    }
    // another local-symbol character makes '?' names local and '@' names unknown
    state.modules.local_symbol_char = '?';
    define("?L", 300);
    EXPECT_EQ(evaluate_expression(state, "?L+1").value, 301);
    // With "?" as the local character, the rewriting supplies the expected value for a name that
    // starts with "@".
    EXPECT_EQ(evaluate_expression(state, "@L+1").value,
              evaluate_expression_by_rewriting(state, "@L+1").value);
}

// The rewriting replaces the spelled operators before it removes the
// spaces, and cuts the text at 255 bytes on the way (here the final "2"):
// a text that only fits without its spaces is read as the rewriting reads it.
TEST(EvaluatorShortcut, SpellingsThatOverflowBeforeTheSpacesGoAgree) {
    const std::string text =
        "Y>>>Y>>      Y>>>      Y>>>Y>>       >         Y>>    Y>>       >             Y>"
        ">       >              Y>>       > >Y>>       >         Y>>    Y>>       >      "
        "       Y>>       >              Y>>       >          2";
    TestAssembler fast(3);
    TestAssembler reference(3);
    prepare_for_comparison(fast);
    prepare_for_comparison(reference);
    EvalResult got = evaluate_expression(fast.state, text);
    EvalResult expected = evaluate_expression_by_rewriting(reference.state, text);
    EXPECT_EQ(got.value, expected.value);
    EXPECT_EQ(got.code, expected.code);
    EXPECT_EQ(fast.console.str(), reference.console.str());
}

// Plain numbers are read without a cache entry; near misses of their forms
// (a bad digit, ten decimal digits, a lone prefix) take the cached reading:
// each must give what the rewriting gives, value, code and trace line.
TEST(EvaluatorCache, PlainNumbersReadAsTheRewritingReadsThem) {
    const char* texts[] = {"$1F",        "%101", "0D9H", "1011B", "0BH", "1H",  "123456789",
                           "1234567890", "12B",  "$",    "%",     "1G",  "$1G", "9999999999",
                           // past 32 bits the digits wrap as the term reader takes them
                           "$123456789A", "0FFFFFFFFFFH", "%1011111111111111111111111111111111111",
                           "0B", "000000012", "00000000012", "$1F,X", "1AH"};
    for (int pass = 1; pass <= 3; ++pass) {
        for (const char* text : texts) {
            // A new pair for each text and pass means that the first reading finds no earlier
            // entry. The consoles are not emptied between the readings, so the second comparison
            // covers both transcripts.
            TestAssembler fast(pass);
            TestAssembler reference(pass);
            for (int reading = 0; reading < 2; ++reading) {
                EvalResult got = evaluate_expression(fast.state, text);
                EvalResult expected = evaluate_expression_by_rewriting(reference.state, text);
                EXPECT_EQ(got.value, expected.value) << text;
                EXPECT_EQ(got.code, expected.code) << text;
                EXPECT_EQ(fast.console.str(), reference.console.str()) << text;
            }
        }
    }
}

TEST(EvaluatorCache, GroupsFollowSymbolsAndPasses) {
    TestAssembler assembler(1);
    AsmState& state = assembler.state;
    state.options.display_on = true;
    auto define = [&](const char* name, std::int32_t value) {
        SymbolRecord record;
        record.name = name;
        record.value = value;
        define_symbol(state, record);
    };
    struct Reading {
        const char* text;
        std::int32_t value;
        std::vector<int> errors = {};
    };
    auto read_all = [&](const std::vector<Reading>& readings) {
        for (const Reading& reading : readings) {
            SCOPED_TRACE(reading.text);
            EXPECT_EQ(evaluate_expression(state, reading.text).value, reading.value);
            EXPECT_EQ(reported_codes(assembler.console.str()), reading.errors);
            assembler.console.str("");
        }
    };
    // LATER counts as 0 here: (0+1)*2 is 2, and -(0-1) is 1.
    read_all({{"(LATER+1)*2", 2}, {"<(LATER+1)", 1}, {"-(LATER-1)", 1}}); // silent in pass 1
    define("LATER", 10);
    read_all({{"(LATER+1)*2", 22}, {"<(LATER+1)", 11}, {"-(LATER-1)", -9}});
    state.pass = 2;
    read_all({{"(LATER+1)*2", 22}, {"<(LATER+1)", 11}, {"-(LATER-1)", -9}});
    define("LATER", -3); // a new value in pass 2: "<-2" names a relative label
    // With -3 the first group is -2, which doubled gives -4, and -(-3-1) is 4. The relative label
    // that "<-2" names does not exist, so its value is 0, without a report before pass 3.
    read_all({{"(LATER+1)*2", -4}, {"<(LATER+1)", 0}, {"-(LATER-1)", 4}});
    state.pass = 3; // the pass that reports
    read_all({{"(LATER+1)*2", -4}, {"<(LATER+1)", 0, {150}}, {"-(LATER-1)", 4}});
    // Groups are worked out from left to right, so the unknown symbol is reported before the
    // division by zero.
    read_all({{"(NOPE+1)*(LATER/0)", 0, {150, 105}}});
}

TEST(EvaluatorShortcut, AgreesAfterTheSpecialCharactersChange) {
    TestAssembler fast_assembler(3);
    TestAssembler reference_assembler(3);
    prepare_for_comparison(fast_assembler);
    prepare_for_comparison(reference_assembler);
    // Local-symbol character and brackets, changed between the texts of one
    // run: what the reader knows of each character must follow them.
    struct Setting {
        char local, open, close;
    };
    // Some settings use a local character that has a meaning of its own elsewhere, such as "&",
    // "<" or the space. The last setting equals the first, so going back to earlier characters is
    // covered as well.
    const Setting settings[] = {{'@', '(', ')'}, {'?', '{', '}'}, {'@', '{', '}'}, {'&', '(', ')'},
                                {' ', '{', '}'}, {'<', '(', ')'}, {'?', '(', ')'}, {'@', '(', ')'}};
    // The seed runs on from one setting to the next, so each setting gets 3000 texts of its own.
    std::uint32_t seed = 11;
    for (const Setting& setting : settings) {
        for (AsmState* state : {&fast_assembler.state, &reference_assembler.state}) {
            state->modules.local_symbol_char = setting.local;
            state->encoder.bracket_open = setting.open;
            state->encoder.bracket_close = setting.close;
        }
        for (int i = 0; i < 3000; ++i) {
            std::string text = random_flat_text(seed);
            if (i % 3 == 0) text = setting.open + text + setting.close;
            // Every fifth text ends in a local name under the current setting, for example +?L;
            // prepare_for_comparison defines no such symbol.
            if (i % 5 == 0) text += std::string{'+', setting.local, 'L'};
            EvalResult fast = evaluate_expression(fast_assembler.state, text);
            EvalResult reference =
                evaluate_expression_by_rewriting(reference_assembler.state, text);
            ASSERT_EQ(fast.value, reference.value) << text << " local " << setting.local;
            ASSERT_EQ(fast.code, reference.code) << text;
            ASSERT_EQ(fast_assembler.console.str(), reference_assembler.console.str()) << text;
            fast_assembler.console.str("");
            reference_assembler.console.str("");
        }
    }
}

TEST(EvaluatorShortcut, LocalCharactersWithAMeaningAreReadByTheRewriting) {
    // '*' and '/' are operators as well: with either as the local-symbol
    // character every text reads as the rewriting reads it.
    for (char local : {'*', '/', '@'}) {
        TestAssembler fast_assembler(3);
        TestAssembler reference_assembler(3);
        prepare_for_comparison(fast_assembler);
        prepare_for_comparison(reference_assembler);
        for (AsmState* state : {&fast_assembler.state, &reference_assembler.state})
            state->modules.local_symbol_char = local;
        // Each local character starts from the same seed, so the random part of the texts is the
        // same for all three.
        std::uint32_t seed = 11;
        for (int i = 0; i < 3000; ++i) {
            std::string text = random_flat_text(seed);
            if (i % 5 == 0) text += std::string{'+', local, 'L'};
            // Every seventh text is replaced as a whole, including a name appended above: with "*"
            // it becomes -*^.
            if (i % 7 == 0) text = std::string{'-', local, '^'};
            EvalResult fast = evaluate_expression(fast_assembler.state, text);
            EvalResult reference =
                evaluate_expression_by_rewriting(reference_assembler.state, text);
            ASSERT_EQ(fast.value, reference.value) << text << " local " << local;
            ASSERT_EQ(fast.code, reference.code) << text << " local " << local;
            ASSERT_EQ(fast_assembler.console.str(), reference_assembler.console.str()) << text;
            fast_assembler.console.str("");
            reference_assembler.console.str("");
        }
    }
}

} // namespace vorn
