// Modules, local names and the local-symbol character through whole assemblies.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.hpp"

namespace vorn {

namespace {

std::string assemble(const std::string& source) {
    std::string console;
    assemble_bytes(source, &console);
    return console;
}

// Matches one contiguous run, so an expected text of several lines also fixes their order and lets
// nothing stand between them.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(Modules, LocalNamesArePrivateToTheirModule) {
    std::string console;
    auto bytes = assemble_bytes(".MODULE GRAPHICS\n@LOOP nop\n bra @LOOP\n"
                                ".MODULE SOUND\n@LOOP nop\n nop\n bra @LOOP\n",
                                &console);
    // Branch operands count from the byte after the branch. The first bra ends at 3 and goes back
    // to 0, which is -3 or FD; the second ends at 7 and goes back to its own @LOOP at 3, -4 or FC.
    // Had it found the first module's label, the operand would be -7, F9.
    EXPECT_EQ(hex_bytes(bytes), "EA 80 FD EA EA 80 FC");
    EXPECT_TRUE(has(console, "module set as GRAPHICS\nmodule set as SOUND\n")) << console;
    EXPECT_TRUE(has(console, "errors=0\n")) << console;
    // Two declared modules plus the one that exists without any directive.
    EXPECT_TRUE(has(console, "modules=3/32768\n")) << console;
}

TEST(Modules, WithoutModulesThereIsOne) {
    EXPECT_TRUE(has(assemble(" nop\n"), "modules=1/32768\n"));
}

TEST(Modules, DirectiveErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {".MODULE GRAPHICS\n nop\n.MODULE SOUND\n.MODULE GRAPHICS\n",
         "error #191 - duplicate module\nmodule GRAPHICS ignored\nmodule set as SOUND\n"},
        {".MODULE 3D\n", "error #110 - invalid character\n"},
        {".MOD\n", "error #110 - invalid character\n"},
    };
    for (const auto& [source, expected] : cases) {
        std::string console = assemble(source);
        EXPECT_TRUE(has(console, expected)) << source << console;
    }
}

TEST(Modules, LongNamesAreCutAndFoundAgain) {
    std::string name(40, 'M');
    std::string console = assemble(".MODULE " + name + "\n@L nop\n bra @L\n");
    EXPECT_TRUE(has(console, "errors=0\n")) << console;
    EXPECT_TRUE(has(console, "modules=2/32768\n")) << console;
}

TEST(LocalChar, ChangesWhichNamesAreLocal) {
    std::string console;
    auto bytes = assemble_bytes(".MODULE A\n.LOCCHAR '?'\n?X nop\n bra ?X\n"
                                ".MODULE B\n?X nop\n bra ?X\n",
                                &console);
    // Module B does not repeat .LOCCHAR, yet its ?X is a symbol of its own: the character outlives
    // a change of module. Both branches go back 3, hence FD twice.
    EXPECT_EQ(hex_bytes(bytes), "EA 80 FD EA 80 FD");
    EXPECT_TRUE(has(console, "local symbol character set to \"?\"\n")) << console;
    EXPECT_TRUE(has(console, "errors=0\n")) << console;
    for (const char* bad :
         {".LOCCHAR 'A'\n", ".LOCCHAR '-'\n", ".LOCCHAR ?\n", ".LOCALSYMBOLCHAR '1'\n",
          ".LOCCHAR '?"
          "?'\n"})
        EXPECT_TRUE(has(assemble(bad), "error #110 - invalid character\n")) << bad;
}

TEST(LocalChar, IsBackToAtInEveryPass) {
    // @Y before the .LOCCHAR can be referred to in every pass: each starts with '@'.
    std::string console = assemble("@Y nop\n bra @Y\n.LOCCHAR '?'\n?X nop\n bra ?X\n");
    EXPECT_TRUE(has(console, "errors=0\n")) << console;
}

TEST(Modules, UnavailableWithLittleMemory) {
    MemoryFileSystem files;
    files.put("t.asm", ".MODULE A\n@L nop\n");
    // Enough for the line and symbol stores, no whole KB left for modules.
    RunResult result = run_in_memory(files, {"-d", "t.asm"}, 2048 + 1840);
    EXPECT_TRUE(has(result.console, "error #190 - too many .module definitions\n"))
        << result.console;
    // Even the module that exists without directives is absent here; with ample memory a source
    // without .MODULE gives 1/32768.
    EXPECT_TRUE(has(result.console, "modules=0/0\n")) << result.console;
}

} // namespace vorn
