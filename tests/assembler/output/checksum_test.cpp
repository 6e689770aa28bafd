// --fix-checksum: the padded image and its header checksum, checked against
// a sum computed here.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver/assembler.hpp"
#include "output/checksum.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

// What one run left behind. An empty object or image can also mean that the file was not written.
struct Outcome {
    int exit_status = 0;
    std::string errors;
    std::vector<std::uint8_t> object;
    std::vector<std::uint8_t> image;
};

// Assembles the source in a file system of its own, so two runs cannot see each other's output.
// The source name goes behind the options, and the regular console text is dropped.
Outcome assemble(const std::string& source, std::vector<std::string> arguments) {
    MemoryFileSystem files;
    files.put("t.asm", source);
    arguments.push_back("t.asm");
    std::ostringstream console;
    std::ostringstream errors;
    RunOptions options;
    // A fixed clock keeps the time of day out of the run.
    options.clock = [] { return 0; };
    options.errors = &errors;
    Outcome outcome;
    outcome.exit_status = run_assembler(arguments, console, files, options);
    outcome.errors = errors.str();
    // The pointer leads into files, which ends with this function, so the bytes are copied.
    if (const auto* object = files.get("t.bin")) outcome.object = *object;
    if (const auto* image = files.get("t.smc")) outcome.image = *image;
    return outcome;
}

// Builds a cartridge block whose SIZE value n declares 1 KB << n: 5 stands for 32 KB and 7 for 128
// KB.
std::string cartridge(int size_value) {
    return " .cart\nTITLE = \"CHECK\"\nSIZE = " + std::to_string(size_value) + "\n .end\n";
}

// The sum of every byte with the four checksum bytes read as FF FF 00 00.
std::uint16_t expected_checksum(std::vector<std::uint8_t> image, std::size_t header) {
    // These four bytes add 0xFF + 0xFF = 510, exactly what a checksum and its complement add,
    // since each byte and its inverse make 255. The sum therefore stays the same once the real
    // pair is in place.
    image[header + 28] = 0xFF;
    image[header + 29] = 0xFF;
    image[header + 30] = 0x00;
    image[header + 31] = 0x00;
    unsigned sum = 0;
    for (std::uint8_t byte : image)
        sum += byte;
    // Only the low 16 bits of the sum are kept.
    return static_cast<std::uint16_t>(sum);
}

// The header argument is an offset into the object, not a CPU address. A failed ASSERT leaves only
// this helper, and the calling test goes on.
void expect_valid_checksum(const std::vector<std::uint8_t>& object, std::size_t header) {
    ASSERT_GE(object.size(), header + 32);
    // Both values are stored low byte first, the complement at offset 28 and the checksum at 30.
    // The shift binds tighter than the "|", so no more parentheses are needed.
    std::uint16_t complement =
        static_cast<std::uint16_t>(object[header + 28] | object[header + 29] << 8);
    std::uint16_t checksum =
        static_cast<std::uint16_t>(object[header + 30] | object[header + 31] << 8);
    EXPECT_EQ(checksum, expected_checksum(object, header));
    EXPECT_EQ(checksum ^ complement, 0xFFFF);
}

} // namespace

TEST(FixChecksum, PadsToTheDeclaredSizeAndWritesTheSum) {
    // Code, a binary blob of every byte value and the vectors in the first bank.
    std::string source = " .org $8000\nstart: lda #$1234\n sta $7E0000\n"
                         " .int\nreset = start\nnmi = start\n .end\n";
    // The 256 values add up to 32640, so the sum needs its high byte as well.
    for (int i = 0; i < 256; ++i)
        source += " .db " + std::to_string(i) + "\n";
    source += cartridge(7);
    // The run without the option is the baseline for the byte comparison below.
    Outcome plain = assemble(source, {"-s"});
    Outcome fixed = assemble(source, {"-s", "--fix-checksum"});
    EXPECT_EQ(fixed.exit_status, 0);
    EXPECT_EQ(fixed.errors, "");
    // The code and data take only 263 bytes. The header and the vectors lie at the end of the
    // bank, which brings the object to a full 32 KB.
    ASSERT_EQ(plain.object.size(), 0x8000u);
    ASSERT_EQ(fixed.object.size(), 0x20000u); // 1 KB << 7
    expect_valid_checksum(fixed.object, 0x7FC0);
    // Only the four checksum bytes and the padding differ from the plain object.
    for (std::size_t i = 0; i < plain.object.size(); ++i) {
        // These are header offsets 28 to 31: 0x7FC0 + 28 = 0x7FDC.
        if (i >= 0x7FDC && i <= 0x7FDF) continue;
        ASSERT_EQ(fixed.object[i], plain.object[i]) << i;
    }
    // Padding with zeros adds nothing to the sum.
    for (std::size_t i = plain.object.size(); i < fixed.object.size(); ++i)
        ASSERT_EQ(fixed.object[i], 0) << i;
    // The SMC image is made from the fixed object.
    ASSERT_EQ(fixed.image.size(), 512 + fixed.object.size());
    // The image is the object behind a 512-byte header, so the comparison starts after it.
    EXPECT_TRUE(std::equal(fixed.object.begin(), fixed.object.end(), fixed.image.begin() + 512));
    EXPECT_EQ(fixed.image[0], 0x10); // 128 KB in units of 8 KB
}

TEST(FixChecksum, ImageLargerThanDeclaredGoesToTheNextPowerOfTwo) {
    // The expected size is the larger of the declared size and the smallest power of two that
    // holds the object. A declared size beyond the limit is left out: the last case keeps its 32
    // KB.
    struct Case {
        std::string origin;
        int size_value;
        std::size_t code_bytes;
        std::size_t expected_size;
        std::size_t header;
    };
    const Case cases[] = {
        {" .org $8000\n", 5, 0x9C40, 0x10000, 0x7FC0},              // 40000 bytes, 32 KB declared
        {" .org $8000\n", 0, 0x8000, 0x8000, 0x7FC0},               // exactly 32 KB already
        {" .org $8000\n", 8, 0x30000, 0x40000, 0x7FC0},             // 192 KB: 256 KB holds it
        {" .hirom on\n .org $C00000\n", 3, 0x100, 0x10000, 0xFFC0}, // HiROM first bank
        {" .org $8000\n", 0xFF, 0x100, 0x8000, 0x7FC0},             // beyond 16 MB: warned
    };
    for (const Case& c : cases) {
        std::string source =
            c.origin + " .dsb " + std::to_string(c.code_bytes) + "\n" + cartridge(c.size_value);
        Outcome fixed = assemble(source, {"--fix-checksum"});
        EXPECT_EQ(fixed.object.size(), c.expected_size) << c.size_value;
        expect_valid_checksum(fixed.object, c.header);
        // Only the size value 0xFF may warn. The tag is checked separately below, and the exit
        // status stays 0 because --werror is not given.
        EXPECT_EQ(fixed.errors.find("warning") != std::string::npos, c.size_value == 0xFF)
            << fixed.errors;
        EXPECT_EQ(fixed.errors.find("[checksum]\n") != std::string::npos, c.size_value == 0xFF);
        EXPECT_EQ(fixed.exit_status, 0);
    }
}

// A missing header means there is nothing to fix. The message follows the usual warning switches:
// --no-warnings drops it, --werror makes it an error with exit status 1.
TEST(FixChecksum, WithoutACartridgeHeaderOnlyWarns) {
    struct Case {
        std::string source;
        std::vector<std::string> arguments;
        std::string errors;
        int exit_status;
    };
    const std::string warning = "vorn: warning: --fix-checksum: no cartridge header was written, "
                                "so there is no checksum to fix [checksum]\n";
    const std::string error = "vorn: error: --fix-checksum: no cartridge header was written, "
                              "so there is no checksum to fix [checksum]\n";
    const Case cases[] = {
        {" .org $8000\n nop\n", {"--fix-checksum"}, warning, 0},
        // A start address without a fixed header place: the header is refused.
        {" .org $9000\n nop\n" + cartridge(5), {"--fix-checksum"}, warning, 0},
        {" .org $8000\n nop\n", {"--fix-checksum", "--no-warnings"}, "", 0},
        {" .org $8000\n nop\n", {"--fix-checksum", "--werror"}, error, 1},
    };
    for (const Case& c : cases) {
        Outcome plain = assemble(c.source, {});
        Outcome fixed = assemble(c.source, c.arguments);
        EXPECT_EQ(fixed.errors, c.errors);
        EXPECT_EQ(fixed.exit_status, c.exit_status);
        // The object must match the plain run in every case, so there is no padding without a
        // header, not even when the warning became an error.
        EXPECT_EQ(fixed.object, plain.object);
    }
}

// The first argument is the SIZE value, the second the object size. The declared size is a
// minimum: 0x8000 bytes fit the 32 KB of value 5, one byte more doubles the result. Value 14, 16
// MB, still counts, while 15 is ignored and 0x18000 is just rounded up to 0x20000.
TEST(FixChecksum, PaddedSizes) {
    EXPECT_EQ(padded_rom_size(0, 0), 1024u);
    EXPECT_EQ(padded_rom_size(5, 0x8000), 0x8000u);
    EXPECT_EQ(padded_rom_size(5, 0x8001), 0x10000u);
    EXPECT_EQ(padded_rom_size(12, 0x8000), 0x400000u);
    EXPECT_EQ(padded_rom_size(14, 0x8000), 0x1000000u);
    EXPECT_EQ(padded_rom_size(15, 0x18000), 0x20000u);
}

} // namespace vorn
