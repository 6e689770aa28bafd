// Binary includes through whole assemblies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace vorn {

namespace {

// The output is found in the same file system afterwards, as t.bin.
RunResult assemble(MemoryFileSystem& files, const std::string& source) {
    files.put("t.asm", source);
    return run_in_memory(files, {"-d", "t.asm"});
}

} // namespace

TEST(BinaryInclude, BytesLandInTheObjectAndMoveThePc) {
    MemoryFileSystem files;
    // The values run from 255 down to 156 without repeating, so a shifted or reordered copy shows.
    std::vector<std::uint8_t> data(100);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(255 - i);
    files.put("data.bin", data);
    RunResult run =
        assemble(files, " .bin 'data.bin'\nafter .dw after\n .incbin \"data.bin\" junk\n");
    EXPECT_EQ(run.exit_status, 0) << run.console;
    const std::vector<std::uint8_t>& object = *files.get("t.bin");
    // 100 bytes, a 2-byte word and 100 bytes again; the word "junk" behind the closing quote adds
    // nothing.
    ASSERT_EQ(object.size(), 202u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), object.begin()));
    // The label follows 100 bytes from $8000, so it is $8064, stored low byte first.
    EXPECT_EQ(object[100], 0x64);
    EXPECT_EQ(object[101], 0x80);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), object.begin() + 102));
}

TEST(BinaryInclude, LargeFilesAreCopiedExactly) {
    MemoryFileSystem files;
    // Five bytes more than 64 KB, so the copy has to go on past a bank's worth of data.
    std::vector<std::uint8_t> data(65536 + 5);
    // The i / 7 term keeps the pattern from repeating every 256 bytes, which would hide a block
    // copied from the wrong place.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
    files.put("big.bin", data);
    RunResult run = assemble(files, " .hirom on\n .bin 'big.bin'\n nop\n");
    const std::vector<std::uint8_t>& object = *files.get("t.bin");
    ASSERT_EQ(object.size(), data.size() + 1);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), object.begin()));
    // $EA is the nop, which must follow directly after the data.
    EXPECT_EQ(object.back(), 0xEA);
}

TEST(BinaryInclude, MissingEmptyAndUnquotedNames) {
    MemoryFileSystem files;
    files.put("empty.bin", "");
    files.put("Tiles.chr", "\x11\x22");
    // Only the missing file is an error. The empty file and the missing operand add no bytes and
    // no report, and the unquoted tiles.chr still finds Tiles.chr.
    RunResult run =
        assemble(files, " .bin 'gone.bin'\n .bin 'empty.bin'\n .bin\n .bin tiles.chr\n nop\n");
    EXPECT_NE(run.console.find("line #1 sub #1, error #205 - invalid binary file\n"),
              std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find("errors=1\n"), std::string::npos);
    // The error does not stop the assembly: the later include and the nop are still written.
    EXPECT_EQ(hex_bytes(*files.get("t.bin")), "11 22 EA");
}

TEST(BinaryInclude, ListingShowsTheLength) {
    MemoryFileSystem files;
    files.put("two.bin", "\x01\x02");
    files.put("t.asm", " .bin 'two.bin'\n");
    run_in_memory(files, {"-l", "t.asm"});
    // The brackets hold the number of included bytes, in place of the bytes themselves.
    EXPECT_EQ(files.text("t.lst").substr(0, 24), "     1 008000 [000002]  ");
}

} // namespace vorn
