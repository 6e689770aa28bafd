// Stores that grow: a program larger than the start-up sizes of the line,
// symbol or module store assembles, its statistics show the grown capacity,
// and a program that fits runs exactly as with fixed stores.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver/assembler.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

// Runs one assembly on an in-memory file system. The caller puts the source into files beforehand
// and finds the outputs there afterwards, so runs that are to be compared need a MemoryFileSystem
// each.
RunResult run(MemoryFileSystem& files, bool grow, const std::vector<std::string>& arguments) {
    std::ostringstream console;
    RunOptions options;
    // A constant clock keeps the time of day from making two runs differ.
    options.clock = [] { return 0; };
    options.grow_stores = grow;
    RunResult result;
    result.exit_status = run_assembler(arguments, console, files, options);
    result.console = console.str();
    return result;
}

// Returns the text between "name=" and the end of that line: "symbols" gives "4/40960" for a line
// symbols=4/40960. A missing name gives an empty string, which then fails the comparison in the
// caller.
std::string statistic(const std::string& console, const std::string& name) {
    // The leading newline ties the name to the start of a line, so it cannot match the tail of a
    // longer name.
    std::string key = "\n";
    key.append(name).push_back('=');
    std::size_t at = console.find(key);
    if (at == std::string::npos) return "";
    std::size_t begin = at + key.size();
    return console.substr(begin, console.find('\n', begin) - begin);
}

// A missing object gives an empty vector, so the callers' comparisons fail instead of
// dereferencing null.
std::vector<std::uint8_t> object_of(const MemoryFileSystem& files) {
    const auto* object = files.get("t.bin");
    return object ? *object : std::vector<std::uint8_t>{};
}

} // namespace

TEST(StoreGrowth, ProgramThatFitsRunsAsWithFixedStores) {
    std::string source = " .hirom on\n .org $C00000\n.module ONE\n@A: nop\n - bra -\n"
                         "X = 5\n .dw X,!@A\n.module TWO\n@A: .db 1\n";
    MemoryFileSystem fixed_files;
    MemoryFileSystem grown_files;
    fixed_files.put("t.asm", source);
    grown_files.put("t.asm", source);
    RunResult fixed = run(fixed_files, false, {"-$", "t.asm"});
    RunResult grown = run(grown_files, true, {"-$", "t.asm"});
    EXPECT_EQ(fixed.console, grown.console);
    EXPECT_EQ(fixed.exit_status, 0);
    // The four symbols are the two @A labels, one for each module, the relative label and X.
    EXPECT_EQ(statistic(grown.console, "symbols"), "4/40960");
    EXPECT_EQ(statistic(grown.console, "modules"), "3/32768");
    EXPECT_EQ(object_of(fixed_files), object_of(grown_files));
    // Stops the test here if there is no symbol file, because the next line dereferences the
    // pointer.
    ASSERT_NE(grown_files.get("t.sym"), nullptr);
    EXPECT_EQ(*fixed_files.get("t.sym"), *grown_files.get("t.sym"));
}

TEST(StoreGrowth, SourceLargerThanTheLineStore) {
    MemoryFileSystem files;
    std::string source = " .hirom on\n .org $C00000\n";
    std::string comment = "; " + std::string(200, 'c') + "\n";
    for (int i = 0; i < 11000; ++i)
        source += comment;
    // The only instruction comes after all the comments, so its bytes appear only if the records
    // far into the source are still read.
    source += " lda #$1234\n";
    files.put("t.asm", source);
    RunResult result = run(files, true, {"t.asm"});
    EXPECT_EQ(result.exit_status, 0) << result.console;
    // Each comment is a record of 18 + 200 bytes.
    EXPECT_EQ(statistic(result.console, "source"),
              std::to_string(18 + 8 + 18 + 12 + 11000 * 218 + 18 + 10) + "/4194304");
    EXPECT_EQ(hex_bytes(object_of(files)), "A9 34 12");
}

// More symbols than the start-up table holds: equates, relative labels and
// module-local labels past the old limit are found in every pass.
TEST(StoreGrowth, MoreSymbolsThanTheTableHolds) {
    MemoryFileSystem files;
    std::string source = " .hirom on\n .org $C00000\n";
    for (int i = 0; i < 41000; ++i)
        source.append("S").append(std::to_string(i)).append(" = ").append(std::to_string(i)) +=
            '\n';
    source += ".module LAST\n@HERE: nop\n- nop\n bra -\n .dw S0,S40999,S20000,!@HERE\n"
              " .ifdef S40999\n .db 1\n .endif\n";
    files.put("t.asm", source);
    RunResult result = run(files, true, {"t.asm"});
    EXPECT_EQ(result.exit_status, 0) << result.console;
    // 41 000 equates plus @HERE and the relative label, in a table of twice the 40 960 entries
    // seen above.
    EXPECT_EQ(statistic(result.console, "symbols"), "41002/81920");
    // The branch at offset 2 goes back to offset 1, so its displacement is 1 - 4 = -3, or FD.
    // S40999 is $A027, stored low byte first, and the final 01 shows that .ifdef found it.
    EXPECT_EQ(hex_bytes(object_of(files)), "EA EA 80 FD 00 00 27 A0 20 4E 00 00 01");

    MemoryFileSystem fixed_files;
    fixed_files.put("t.asm", source);
    RunResult fixed = run(fixed_files, false, {"t.asm"});
    // The same source must fail with fixed stores, which proves that it really exceeds the
    // start-up size.
    EXPECT_NE(fixed.console.find("fatal xms error, unable to continue.\n"), std::string::npos);
    EXPECT_EQ(fixed.exit_status, 1);
}

TEST(StoreGrowth, MoreModulesThanTheStoreHolds) {
    MemoryFileSystem files;
    std::string source = " .hirom on\n .org $C00000\n";
    for (int i = 0; i < 33000; ++i)
        source.append(".module M").append(std::to_string(i)).append("\n@L: .db <@L\n");
    source += " .db <@L\n";
    files.put("t.asm", source);
    RunResult result = run(files, true, {"t.asm"});
    EXPECT_EQ(result.exit_status, 0) << result.console;
    EXPECT_EQ(statistic(result.console, "modules"), "33001/65536");
    std::vector<std::uint8_t> object = object_of(files);
    ASSERT_EQ(object.size(), 33001u);
    // Module i adds one byte at offset i, so its own @L has low byte i & 0xFF: 32999 is $80E7,
    // giving E7.
    EXPECT_EQ(object[32999], 32999 & 0xFF);
    EXPECT_EQ(object[33000], 32999 & 0xFF); // the @L of the module still current
}

} // namespace vorn
