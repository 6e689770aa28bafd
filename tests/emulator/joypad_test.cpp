/*
 * Checks the joypad script from both sides: parsing text into spans, and looking up the buttons of
 * a frame. The lookup test builds its script by hand, so it does not depend on the parser.
 * Malformed texts must throw std::invalid_argument rather than give a partial script.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "joypad.hpp"

namespace snes_emu {
namespace {

TEST(JoypadScript, ReadsSpansOfFramesAndTheButtonsHeldInThem) {
    const JoypadScript script = parse_joypad_script("30-59:right,60-79:down+b,5:start,0-0:l+r");
    // An ASSERT, because the loop below indexes expected by the size of the script.
    ASSERT_EQ(script.size(), 4u);
    const HeldButtons expected[] = {
        {30, 59, button::right},
        {60, 79, button::down | button::b},
        {5, 5, button::start}, // one frame
        {0, 0, button::l | button::r},
    };
    for (std::size_t n = 0; n < script.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(script[n].first, expected[n].first);
        EXPECT_EQ(script[n].last, expected[n].last);
        EXPECT_EQ(script[n].buttons, expected[n].buttons);
    }
    EXPECT_TRUE(parse_joypad_script("").empty());
}

TEST(JoypadScript, NamesEveryButtonOfThePad) {
    const JoypadScript script =
        parse_joypad_script("0:b+y+select+start+up+down+left+right+a+x+l+r");
    ASSERT_EQ(script.size(), 1u);
    // Twelve buttons fill bits 0 to 11, so a missing name or two names sharing a bit would change
    // the sum 0x0FFF.
    EXPECT_EQ(script[0].buttons, 0x0FFF);
}

TEST(JoypadScript, HoldsTheButtonsOfEverySpanThatContainsTheFrame) {
    // The spans share frames 15 to 19. The cases sit on both sides of each boundary, where an
    // off-by-one in the inclusive ends would show.
    const JoypadScript script = {{10, 19, button::right}, {15, 24, button::a}};
    const struct {
        unsigned frame;
        std::uint16_t held;
    } cases[] = {
        {9, 0},
        {10, button::right},
        {14, button::right},
        {15, button::right | button::a},
        {19, button::right | button::a},
        {20, button::a},
        {24, button::a},
        {25, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buttons_held(script, c.frame), c.held) << "frame " << c.frame;
}

TEST(JoypadScript, RefusesWhatItCannotRead) {
    // Each text breaks one rule of the format, so a failure points at the check that let it
    // through.
    const char* const wrong[] = {
        "30-59",         // no buttons
        "30-59:",        // an empty button name
        "30-59:jump",    // no such button
        "30-59:right+",  // an empty name after '+'
        "59-30:right",   // backwards
        "x-30:right",    // not numbers
        "-30:right",     //
        "30-:right",     //
        "30-59:right,",  // an empty span
        "30 - 59:right", // no blanks
        "99999999999:a", // beyond an unsigned frame number
    };
    for (const char* text : wrong)
        EXPECT_THROW(parse_joypad_script(text), std::invalid_argument) << text;
}

} // namespace
} // namespace snes_emu
