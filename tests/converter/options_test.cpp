/*
 * Runs lists of command-line words through parse_arguments and then chosen_mode, and compares the
 * filled options and the mode with a table of expected values. Every row of the table becomes a
 * test of its own through the parameterised fixture. Two plain tests cover what the table cannot
 * express: an empty list, which gives no options, and integer_value on text alone.
 */
#include "integer_text.hpp"
#include "options.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace pelkor {
namespace {

// The table below fills these fields by position, so their order is the column order there; a
// field inserted in the middle shifts what each later value means.
struct ArgumentCase {
    std::vector<std::string> arguments;
    std::string image_name;
    int image_width;
    int bitplanes;
    bool mode7;
    bool redraw;
    int font_size;
    // A -p number out of range is expected as -1, not 0: -p300 and -p-5 still select palette_only,
    // while -p0 and the unreadable -pten leave the mode normal.
    int palette_count;
    Mode mode;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgumentCase. The first word is recognised by address, since a later word may hold the same
// text.
void PrintTo(const ArgumentCase& c, std::ostream* out) {
    for (const std::string& argument : c.arguments)
        *out << (&argument == &c.arguments.front() ? "" : " ") << argument;
}

class ParseArguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(ParseArguments, FillsTheOptionsAndPicksTheMode) {
    const ArgumentCase& expected = GetParam();
    const auto options = parse_arguments(expected.arguments);
    // An assertion that ends the test here keeps the lines below from dereferencing an empty
    // optional.
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->image_name, expected.image_name);
    EXPECT_EQ(options->image_width, expected.image_width);
    EXPECT_EQ(options->bitplanes, expected.bitplanes);
    EXPECT_EQ(options->mode7, expected.mode7);
    EXPECT_EQ(options->redraw, expected.redraw);
    EXPECT_EQ(options->font_size, expected.font_size);
    EXPECT_EQ(options->palette_count, expected.palette_count);
    EXPECT_EQ(chosen_mode(*options), expected.mode);
}

// Bitplanes of 7 become 8 with mode7 set, and 1, 9, 0 or a word fall back to 4. The name keeps
// eight characters, so landscape1 gives landscap. When several options are given, -r with -p8 is
// palette_only and -f8 with -r is redraw.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArguments,
    testing::Values(
        ArgumentCase{{"pic", "20", "2"}, "pic", 20, 2, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"pic", "20", "3"}, "pic", 20, 3, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"pic", "20", "7"}, "pic", 20, 8, true, false, 0, 0, Mode::normal},
        ArgumentCase{{"pic", "20", "1"}, "pic", 20, 4, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"pic", "20", "9"}, "pic", 20, 4, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"pic", "20", "0"}, "pic", 20, 4, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"pic", "wide", "four"}, "pic", 0, 4, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"pic", "99999", "8"}, "pic", 0, 8, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"landscape1", "8", "4"}, "landscap", 8, 4, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"-p0", "pic", "8", "4"}, "pic", 8, 4, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"-pten", "pic", "8", "4"}, "pic", 8, 4, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"-p300", "pic"}, "pic", 0, 4, false, false, 0, -1, Mode::palette_only},
        ArgumentCase{{"-p-5", "pic"}, "pic", 0, 4, false, false, 0, -1, Mode::palette_only},
        ArgumentCase{{"-p256", "pic"}, "pic", 0, 4, false, false, 0, 256, Mode::palette_only},
        ArgumentCase{{"-p8", "-p0", "pic"}, "pic", 0, 4, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"-r", "-p8", "pic"}, "pic", 0, 4, false, true, 0, 8, Mode::palette_only},
        ArgumentCase{{"-r", "pic", "8", "7"}, "pic", 8, 8, true, true, 0, 0, Mode::redraw},
        ArgumentCase{{"-rx", "pic"}, "pic", 0, 4, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"-f12", "pic"}, "pic", 0, 4, false, false, 16, 0, Mode::font},
        ArgumentCase{{"-f1", "pic"}, "pic", 0, 4, false, false, 16, 0, Mode::font},
        ArgumentCase{{"-f8", "pic"}, "pic", 0, 4, false, false, 8, 0, Mode::font},
        ArgumentCase{{"-f32", "-f64", "pic"}, "pic", 0, 4, false, false, 64, 0, Mode::font},
        ArgumentCase{{"-f32", "-f4", "pic"}, "pic", 0, 4, false, false, 32, 0, Mode::font},
        ArgumentCase{{"-f4", "pic"}, "pic", 0, 4, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"-f", "-q", "pic"}, "pic", 0, 4, false, false, 0, 0, Mode::normal},
        ArgumentCase{{"-f8", "-r"}, "", 0, 4, false, true, 8, 0, Mode::redraw},
        // Only the leading run of parameters are options.
        ArgumentCase{{"pic", "-8", "-r"}, "pic", -8, 4, false, false, 0, 0, Mode::normal}));

// A list of options without a name does give options, as -f8 -r shows above; an empty list is the
// case that gives none.
TEST(ParseArguments, NoParametersMeansUsage) {
    EXPECT_FALSE(parse_arguments({}).has_value());
}

TEST(IntegerValue, ReadsWholeDecimalNumbersOnly) {
    // Unreadable text and 2147483648, one past the largest 32-bit int, give 0 and not a clamped or
    // partial number.
    const std::pair<const char*, int> cases[] = {
        {"42", 42},       {"-5", -5}, {"+7", 7},
        {"", 0},          {"4x", 0},  {" 4", 0},
        {"-", 0},         {"+-3", 0}, {"2147483647", 2147483647},
        {"2147483648", 0}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(integer_value(text), value) << text;
}

} // namespace
} // namespace pelkor
