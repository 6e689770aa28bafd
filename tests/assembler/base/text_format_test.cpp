/*
 * Pins the exact results of the small text helpers and of ShortText, with most of the weight on
 * the 255-character limit they share. The free functions are checked against literal results,
 * including inputs that would grow past the limit. ShortText is checked against a plain
 * std::string that gets the same edit and is then cut to 255, so the expected text does not come
 * from the class under test. The tests share no state and can run in any order.
 */
#include "base/text_format.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn {

TEST(TextFormat, HexTextDigitsAndTruncation) {
    EXPECT_EQ(hex_text(0x8000, 6), "008000");
    // The width picks the low digits of the 32-bit pattern: -1 is FFFFFFFF, so six digits give
    // FFFFFF, and 0x345 in two digits gives 45.
    EXPECT_EQ(hex_text(-1, 6), "FFFFFF");
    EXPECT_EQ(hex_text(0x345, 2), "45");
    EXPECT_EQ(hex_text(0xABCDEF, 8), "00ABCDEF");
    EXPECT_EQ(hex_text(static_cast<std::int32_t>(0x80000000u), 8), "80000000");
    EXPECT_EQ(hex_text(10, 1), "A");
}

TEST(TextFormat, IntText) {
    EXPECT_EQ(int_text(-1), "-1");
    EXPECT_EQ(int_text(0), "0");
    EXPECT_EQ(int_text(32768), "32768");
    // The lowest value has no positive counterpart in 32 bits, so a conversion that negates first
    // would overflow here.
    EXPECT_EQ(int_text(INT32_MIN), "-2147483648");
    EXPECT_EQ(int_text(INT32_MAX), "2147483647");
}

TEST(TextFormat, PaddingNeverCuts) {
    EXPECT_EQ(pad_right("ABC", 6), "ABC   ");
    EXPECT_EQ(pad_right("12345678901234567890", 16), "12345678901234567890");
    EXPECT_EQ(pad_left("7", 6), "     7");
    EXPECT_EQ(pad_left("1234567", 6), "1234567");
    // Widths beyond the text limit stop at 255 instead of looping.
    EXPECT_EQ(pad_right("", 1000).size(), 255u);
    EXPECT_EQ(pad_left("x", 300).size(), 255u);
}

TEST(TextFormat, TrimmingTouchesOnlyBlanks) {
    // A tab is not a blank for the trimming functions: it stops them and stays in the text.
    EXPECT_EQ(trim_left("  \tA "), "\tA ");
    EXPECT_EQ(trim_right(" A\t  "), " A\t");
    EXPECT_EQ(trim_left("   "), "");
    EXPECT_EQ(strip_spaces(" A B  C "), "ABC");
}

TEST(TextFormat, ExpandTabsUsesEightBlanksEach) {
    EXPECT_EQ(expand_tabs("\tLDA"), "        LDA");
    EXPECT_EQ(expand_tabs("AB\tC"), "AB        C");
    EXPECT_EQ(expand_tabs(std::string(40, '\t')).size(), 255u);
}

TEST(TextFormat, UpperTextOnlyAsciiLetters) {
    // The byte 0xE9 lies outside ASCII and must pass unchanged.
    EXPECT_EQ(upper_text("lda #'x' \xe9z"), "LDA #'X' \xe9Z");
}

TEST(ShortTextTest, CutsAt255) {
    ShortText text(std::string(300, 'a'));
    EXPECT_EQ(text.size(), 255u);
    // The text is already full, so two characters fall off its end; the later removal of "bb"
    // leaves 253, not 255.
    text.insert(0, "bb");
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text.view().substr(0, 3), "bba");
    text.replace(0, 2, "");
    EXPECT_EQ(text.size(), 253u);
}

TEST(ShortTextTest, ReplaceMatchesCutStringModel) {
    std::string pattern;
    for (int i = 0; i < 300; ++i)
        pattern.push_back(static_cast<char>('A' + i % 26));
    const std::size_t lengths[] = {0, 1, 7, 200, 254, 255};
    const std::size_t positions[] = {0, 1, 6, 100, 199, 254, 255};
    const std::size_t counts[] = {0, 1, 3, 300};
    const std::size_t text_lengths[] = {0, 1, 2, 60, 255};
    for (std::size_t length : lengths) {
        for (std::size_t pos : positions) {
            for (std::size_t count : counts) {
                for (std::size_t text_length : text_lengths) {
                    std::string base = pattern.substr(0, length);
                    std::string with(text_length, '#');
                    std::string expected = base;
                    // std::string throws when the position lies past its end, so the model skips
                    // the erase and clamps the insert. With length 1 and position 6 the new text
                    // lands at index 1.
                    if (pos < expected.size()) expected.erase(pos, count);
                    expected.insert(std::min(pos, expected.size()), with);
                    expected.resize(std::min<std::size_t>(expected.size(), 255));
                    ShortText text(base);
                    text.replace(pos, count, with);
                    EXPECT_EQ(text.view(), expected)
                        << length << " " << pos << " " << count << " " << text_length;
                }
            }
        }
    }
}

TEST(ShortTextTest, CopiesOfEveryLengthAreExact) {
    std::string source;
    for (int i = 0; i < 300; ++i)
        source.push_back(static_cast<char>('!' + i % 90));
    for (std::size_t length = 0; length <= source.size(); ++length) {
        std::string_view part = std::string_view(source).substr(0, length);
        std::string expected = source.substr(0, std::min<std::size_t>(length, 255));
        ShortText copied(part);
        EXPECT_EQ(copied.view(), expected);
        ShortText inlined("xyz");
        inlined.assign_inline(part);
        EXPECT_EQ(inlined.view(), expected);
        ShortText joined("ab");
        joined.append(part);
        EXPECT_EQ(joined.view(), "ab" + source.substr(0, std::min<std::size_t>(length, 253)));
    }
}

TEST(ShortTextTest, InlinedAssignFromItsOwnTextMovesLikeMemmove) {
    std::string source;
    for (int i = 0; i < 255; ++i)
        source.push_back(static_cast<char>('A' + i % 26));
    for (std::size_t skip = 0; skip < source.size(); skip += 7) {
        ShortText text(source);
        // The view points into the text being assigned, so source and destination overlap; with
        // skip 7, 248 characters move down seven places.
        text.assign_inline(text.view().substr(skip));
        EXPECT_EQ(text.view(), source.substr(skip)) << skip;
    }
}

} // namespace vorn
