// Macro definitions, calls and expansion through whole assemblies.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.hpp"

namespace vorn {

namespace {

const char* add2 = "ADD2 .MACRO (X)\n clc\n adc #X\n .ENDM\n";

} // namespace

TEST(Macro, Expansion) {
    const std::pair<std::string, const char*> cases[] = {
        {std::string(add2) + " .ADD2 (5)\n", "18 69 05 00"},
        {std::string("LEN = 3\n") + add2 + " .ADD2 (LEN*2)\n", "18 69 06 00"},
        {"MSG .MACRO (T)\n .db \"T\"\n .ENDM\n .MSG (\"HELLO\")\n", "48 45 4C 4C 4F"},
        {"NOP2 .MACRO\n nop\n nop\n .ENDM\n .NOP2\n .NOP2\n", "EA EA EA EA"},
        {"X = 1\nM .MACRO (X,Y)\n .db X+X,Y\n .ENDM\n .M (1,2)\n",
         "02 02"}, // only the first X: 1+X
        {"OUTER .MACRO (P)\n .db P\n .INNER (P+1)\n .db P\n .ENDM\n"
         "INNER .MACRO (Q)\n .db Q\n .ENDM\n .OUTER (1)\n",
         "01 02 01"},
        // the body is not assembled where it is defined
        {"M .MACRO\n .db 9\n .ENDM\n .db 1\n", "01"},
        // each expansion has relative labels of its own
        {"L .MACRO\n- nop\n bra -\n .ENDM\n .L\n .L\n", "EA 80 FD EA 80 FD"},
    };
    for (const auto& [source, bytes] : cases) {
        std::string console;
        EXPECT_EQ(hex_bytes(assemble_bytes(source, &console)), bytes) << source << console;
        EXPECT_NE(console.find("errors=0\n"), std::string::npos) << source << console;
    }
}

TEST(Macro, BadCalls) {
    const std::pair<std::string, const char*> cases[] = {
        {std::string(add2) + " .ADD2\n", "error #156 - bad macro call"},
        {std::string(add2) + " .ADD2 (1,2)\n", "error #156 - bad macro call"},
        {std::string(add2) + " .ADD2 5\n", "error #156 - bad macro call"},
        {"X nop\n .X\n", "error #120 - illegal operator"},
        {" .FOO\n", "error #120 - illegal operator"},
        {" .MACRO\n nop\n .ENDM\n", "error #155 - no macro name defined"},
        {"M .MACRO X\n .ENDM\n .M (1)\n", "error #156 - bad macro call"},
    };
    for (const auto& [source, report] : cases) {
        std::string console;
        std::vector<std::uint8_t> bytes = assemble_bytes(source, &console);
        EXPECT_NE(console.find(report), std::string::npos) << source << console;
        auto first = console.find("error #");
        EXPECT_EQ(console.find("error #", first + 1), std::string::npos)
            << "reported more than once: " << source << console;
    }
}

TEST(Macro, ThirtyTwoElementsFitAndMoreAreRefused) {
    auto list = [](int count, const char* stem) {
        std::string text = "(";
        for (int i = 0; i < count; ++i)
            text.append(i ? "," : "").append(stem).append(std::to_string(i));
        return text + ")";
    };
    std::string ok = "M .MACRO " + list(32, "P") + "\n .db P31\n .ENDM\n .M " + list(32, "") + "\n";
    std::string console;
    EXPECT_EQ(hex_bytes(assemble_bytes(ok, &console)), "1F") << console;
    std::string too_many = "M .MACRO " + list(33, "P") + "\n .ENDM\n .M " + list(33, "") + "\n";
    assemble_bytes(too_many, &console);
    EXPECT_NE(console.find("error #156"), std::string::npos);
}

TEST(Macro, NestingStopsAtFifteen) {
    std::string console;
    std::vector<std::uint8_t> bytes =
        assemble_bytes("R .MACRO\n .db 1\n .R\n .ENDM\n .R\n nop\n", &console);
    EXPECT_EQ(bytes.size(), 16u); // fifteen expansions, then the trailing nop
    EXPECT_EQ(bytes.back(), 0xEA);
    EXPECT_NE(console.find("error #156"), std::string::npos);
    // Each level's argument is its own, also past a call too deep to open one.
    bytes = assemble_bytes("R .MACRO (V)\n .db V\n .R (V+1)\n .ENDM\n .R (1)\n .db V\n nop\n",
                           &console);
    EXPECT_EQ(hex_bytes(bytes), "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 00 EA");
    EXPECT_NE(console.find("error #156"), std::string::npos);
}

TEST(Macro, MissingEndmDoesNotLeakIntoTheNextPass) {
    std::string console;
    // The call is expanded from pass 2 on and its body runs to the end of the source.
    std::vector<std::uint8_t> bytes =
        assemble_bytes(" .N (7)\n .db 1\nN .MACRO (Q)\n .db Q\n", &console);
    EXPECT_EQ(hex_bytes(bytes), "07");
}

TEST(Macro, EveryBadCallReportsTheDefinitionLine) {
    // A call reads the definition record, so its report names that line; the
    // second call is served from the definition read by the first.
    std::string console;
    assemble_bytes(std::string(add2) + " .ADD2 (1,2)\n nop\n .ADD2 (3,4)\n .ADD2 (5)\n", &console);
    const std::string report = "line #1 sub #1, error #156 - bad macro call";
    std::size_t count = 0;
    for (auto at = console.find(report); at != std::string::npos; at = console.find(report, at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << console;
    EXPECT_NE(console.find("errors=2\n"), std::string::npos) << console;
}

// A parameter that rewrites the opcode field keeps the statement's class and
// base opcode from the stored keyword; the rewritten word picks the directive,
// the element size and the mnemonic limits within that class only.
TEST(Macro, RewrittenOpcodeKeepsItsClass) {
    const struct {
        const char* source;
        const char* bytes;
        const char* report; // "" for none
    } cases[] = {
        {"M .MACRO (B)\n .DB 1,2\n .ENDM\n .M (\"W\")\n", "01 00 02 00", ""},
        {"M .MACRO (DB)\n .DB 1\n .ENDM\n .M (\"DSB\")\n", "", ""},
        {"M .MACRO (LD)\n LDA $10\n .ENDM\n .M (\"ST\")\n", "A5 10", ""},
        {"M .MACRO (LD)\n LDA #1\n .ENDM\n .M (\"ST\")\n", "",
         "error #130 - illegal addressing mode"},
    };
    for (const auto& c : cases) {
        std::string console;
        EXPECT_EQ(hex_bytes(assemble_bytes(c.source, &console)), c.bytes) << c.source << console;
        if (*c.report == 0)
            EXPECT_NE(console.find("errors=0\n"), std::string::npos) << c.source << console;
        else
            EXPECT_NE(console.find(c.report), std::string::npos) << c.source << console;
    }
}

} // namespace vorn
