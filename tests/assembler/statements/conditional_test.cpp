// Conditional assembly through whole assemblies: which bytes are emitted.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.hpp"

namespace vorn {

TEST(Conditional, RegionsAndComparisons) {
    // Each source is paired with the bytes it must emit. A nonzero value is true, so 2-2 skips its
    // region. The .and. works on bits: 3 and 2 give 2, which is true, while 1 and 2 give 0. An
    // .ifdef sees only labels defined above it, so the first test of "later" fails although the
    // label follows.
    const std::pair<const char*, const char*> cases[] = {
        {".if 1\n .db 1\n.endif\n .db 9", "01 09"},
        {".if 0\n .db 1\n.endif\n .db 9", "09"},
        {".if 2-2\n .db 1\n.endif", ""},
        {"x = 3\n.if x = 3\n .db 1\n.endif", "01"},
        {"x = 3\n.if x<>3\n .db 1\n.endif", ""},
        {"x = 3\n.if x >= 4\n .db 1\n.endif", ""},
        {".if -1 < 0\n .db 1\n.endif", "01"},
        {".if 0\n .db 1\n.else\n .db 2\n.endif", "02"},
        {".if 1\n .db 1\n.else\n .db 2\n.endif", "01"},
        {".if 1\n.if 0\n .db 1\n.endif\n .db 2\n.endif", "02"},
        // A test met while skipping opens a level that stays inactive through its .ELSE.
        {".if 0\n.if 1\n .db 1\n.else\n .db 2\n.endif\n .db 3\n.else\n .db 4\n.endif", "04"},
        {".if 0\n.ifdef x\n.else\n .db 2\n.endif\n.endif\n .db 5", "05"},
        {".ifdef later\n .db 1\n.endif\nlater nop\n.ifdef later\n .db 2\n.endif", "EA 02"},
        {".ifndef later\n .db 1\n.endif\nlater", "01"},
        {".if 0\n.comment\n.endif\n .db 7\n", "07"}, // no block starts in a skipped region
        {".if 3 .and. 2\n .db 1\n.endif", "01"},
        {".if 1 .and. 2\n .db 1\n.endif", ""},
    };
    for (const auto& [source, bytes] : cases)
        EXPECT_EQ(hex_bytes(assemble_bytes(source)), bytes) << source;
}

TEST(Conditional, LabelsOnSkippedAndElseLines) {
    std::string console;
    // A label in a skipped region is not defined, so using it afterwards raises an error.
    assemble_bytes(".if 0\nhidden nop\n.endif\n lda hidden\n", &console);
    EXPECT_NE(console.find("error #150"), std::string::npos);
    // The skipped nop takes no space, so "yes" is still at $8000 and .dw gives 00 80.
    EXPECT_EQ(hex_bytes(assemble_bytes(".if 1\n.else\nno nop\n.endif\n.if 0\n.else\nyes\n.endif\n"
                                       " .dw yes\n")),
              "00 80");
}

TEST(Conditional, ErrorsForUnbalancedDirectives) {
    // An .else or .endif needs an open level, and a level takes one .else; the second one is
    // reported on its own line, 3.
    const std::pair<const char*, const char*> cases[] = {
        {".else\n", "line #1 sub #1, error #161 - no .if\n"},
        {".endif\n", "line #1 sub #1, error #161 - no .if\n"},
        {".if 0\n.else\n.else\n.endif\n", "line #3 sub #1, error #162 - too many .else\n"},
    };
    for (const auto& [source, report] : cases) {
        std::string console;
        assemble_bytes(source, &console);
        EXPECT_NE(console.find(report), std::string::npos) << source << console;
        // One mistake must count once, with no follow-on errors.
        EXPECT_NE(console.find("errors=1\n"), std::string::npos) << source;
    }
    // Levels left open at the end raise nothing.
    std::string console;
    assemble_bytes(".if 0\n", &console);
    EXPECT_NE(console.find("errors=0\n"), std::string::npos);
}

TEST(Conditional, DeepNestingGrows) {
    std::string source;
    // The level storage has to grow far beyond common depths, first with active levels and then
    // with skipped ones.
    for (int i = 0; i < 1000; ++i)
        source += ".if 1\n";
    source += " .db 1\n";
    for (int i = 0; i < 1000; ++i)
        source += ".endif\n";
    source += ".if 0\n";
    for (int i = 0; i < 600; ++i)
        source += ".if 1\n";
    source += " .db 2\n";
    // One more than the 600 inner tests, because the outer .if 0 needs closing too. With one
    // fewer, the last .db would still be skipped.
    for (int i = 0; i < 601; ++i)
        source += ".endif\n";
    source += " .db 3\n";
    // The 2 is missing because the .if 0 around it keeps all 600 inner levels inactive, even
    // though their own tests are true.
    EXPECT_EQ(hex_bytes(assemble_bytes(source)), "01 03");
}

TEST(Conditional, SkippedStatementsAreNotListed) {
    MemoryFileSystem files;
    files.put("t.asm", ".if 0\n nop\n.endif\n");
    run_in_memory(files, {"-l", "t.asm"});
    std::string listing = files.text("t.lst");
    // The .if and .endif lines are listed although the region between them is not. All three lines
    // would show $008000, as no byte is emitted, so the line number tells them apart.
    EXPECT_NE(listing.find("     1 008000"), std::string::npos);
    EXPECT_EQ(listing.find("     2 008000"), std::string::npos);
    EXPECT_NE(listing.find("     3 008000"), std::string::npos);
}

} // namespace vorn
