/*
 * Checks the last stage of an assembly run: the vector table and cartridge header patched into the
 * object, the SMC image copied from it, and the steps that tie these together. The fixture holds a
 * TestAssembler whose files and console are kept in memory, and the tests drive it through one
 * shared AsmState. Assignment lines fill state.output, a writer then patches state.object_file,
 * and the test reads the flushed bytes and console text back. Order matters inside a test:
 * assignments come before the writer call, and the patches must be in the object before the image
 * is made.
 */
#include "output/rom_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/asm_state.hpp"
#include "language/keyword_table.hpp"
#include "statements/cartridge_block.hpp"
#include "statements/interrupt_block.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

// Byte i is i * 7 + seed cut to eight bits, so seed 1 gives 1, 8, 15 and so on. As 7 and 256 share
// no factor, values repeat only after 256 bytes, which makes shifted or swapped data show up in a
// comparison. A count of 0 gives an empty vector.
std::vector<std::uint8_t> pattern_bytes(std::size_t count, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

class RomOutputTest : public ::testing::Test {
  protected:
    // The names set here are the ones the helpers and tests look up later, so they must stay in
    // step with the literals below. Start address $8000 is one that the table writers accept;
    // tests of a refusal overwrite it.
    RomOutputTest() {
        state.options.display_on = true;
        state.options.object_name = "T.BIN";
        state.options.smc_name = "T.SMC";
        state.options.symbol_name = "T.SYM";
        state.control.start_address = 0x8000;
        state.object_file = std::make_unique<OutputFile>(state.files.create("T.BIN"), "T.BIN");
    }

    // Adds to what the object already holds. A test that loops over cases must therefore install a
    // new object file first, or expect the object to grow.
    void append_object(const std::vector<std::uint8_t>& bytes) {
        state.object_file->append(bytes.data(), bytes.size());
    }

    // Flushes first, because the bytes are read from the file store and not from the OutputFile.
    // The result is a copy, so a snapshot taken before a writer call stays unchanged. The
    // constructor has created T.BIN, so the pointer is not checked for null.
    std::vector<std::uint8_t> object() {
        state.object_file->flush();
        return *assembler.files.get("T.BIN");
    }

    // A file that was never created and one that is empty both come back as an empty vector. Tests
    // that must tell them apart ask assembler.files.get for null instead.
    std::vector<std::uint8_t> file(const std::string& name) {
        const auto* content = assembler.files.get(name);
        return content ? *content : std::vector<std::uint8_t>{};
    }

    // Empties the stream after reading, so each check sees just the text printed since the
    // previous call. Skipping a call leaves old messages in front of the next expected text.
    std::string take_console() {
        std::string text = assembler.console.str();
        assembler.console.str("");
        return text;
    }

    // The keyword index is derived from the opcode text, so the block parser gets both the raw
    // word and its table entry. That is how a row with BRK in the opcode field arrives as a
    // mnemonic.
    ErrorCode vector_line(std::string_view label, std::string_view opcode,
                          std::string_view operand) {
        return interrupt_block_line(state, label, opcode, operand, lookup_keyword(opcode));
    }

    ErrorCode cartridge_line(std::string_view label, std::string_view opcode,
                             std::string_view operand) {
        return cartridge_block_line(state, label, opcode, operand, lookup_keyword(opcode));
    }

    // Must be declared before the reference below, since members are initialised in declaration
    // order and state binds to a part of this object.
    TestAssembler assembler;
    AsmState& state = assembler.state;
};

// --- SMC image -------------------------------------------------------------

TEST(SmcHeader, HoldsSizeInEightKilobyteUnitsAndFixedMarks) {
    struct Case {
        std::uint64_t padded_size;
        bool hirom;
        std::uint8_t byte0, byte1, byte2;
    };
    // The size is counted in units of 8192 bytes and stored low byte first. 32768 gives 4, 4 MiB
    // gives 512 or $0200 and so bytes 00 02, and $7FF8000 gives $3FFC and so bytes FC 3F. Byte 2
    // depends on the hirom flag alone.
    const Case cases[] = {
        {0, false, 0x00, 0x00, 0x00},        {32768, false, 0x04, 0x00, 0x00},
        {65536, true, 0x08, 0x00, 0x10},     {4u << 20, false, 0x00, 0x02, 0x00},
        {0x7FF8000, true, 0xFC, 0x3F, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.padded_size);
        auto header = smc_header(c.padded_size, c.hirom);
        // Starts as zeros, so comparing whole arrays also proves that the 506 bytes not set below
        // are zero in the real header.
        std::array<std::uint8_t, 512> expected{};
        expected[0] = c.byte0;
        expected[1] = c.byte1;
        expected[2] = c.byte2;
        expected[8] = 0xAA;
        expected[9] = 0xBB;
        expected[10] = 0x04;
        EXPECT_EQ(header, expected);
    }
}

// The image is the 512-byte header, the object, then zeros up to the next multiple of 32768. The
// header has to carry the padded size and not the object size.
TEST_F(RomOutputTest, SmcImageIsHeaderObjectAndZerosToWholeBlocks) {
    struct Case {
        std::size_t object_size;
        std::size_t padded_size;
    };
    // 40000 rounds up to two blocks, while 32768 is already whole and gains no padding. An empty
    // object leaves a bare header, and 98305 is one byte over three blocks, so a fourth is added.
    const Case cases[] = {{40000, 65536}, {32768, 32768}, {0, 0}, {1, 32768}, {98305, 131072}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object_size);
        // Installing a new file drops the bytes of the previous case; otherwise append_object
        // would add to them and both sizes would be wrong.
        state.object_file = std::make_unique<OutputFile>(state.files.create("T.BIN"), "T.BIN");
        std::vector<std::uint8_t> bytes = pattern_bytes(c.object_size);
        append_object(bytes);
        write_smc_image(state);

        std::vector<std::uint8_t> image = file("T.SMC");
        // A fatal check, because the iterator arithmetic below would run outside a shorter image.
        ASSERT_EQ(image.size(), 512 + c.padded_size);
        auto header = smc_header(c.padded_size, false);
        EXPECT_TRUE(std::equal(header.begin(), header.end(), image.begin()));
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin() + 512));
        EXPECT_TRUE(std::all_of(image.begin() + 512 + c.object_size, image.end(),
                                [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(take_console(), "saving smc file\n");
        // The object itself is left as it was.
        EXPECT_EQ(object(), bytes);
    }
}

TEST_F(RomOutputTest, SmcImageMarksHirom) {
    // Ten bytes are padded to one block of 32768, which is four units of 8192. Byte 0 is therefore
    // 4, and only byte 2 shows the mapping.
    append_object(pattern_bytes(10));
    state.control.hirom = true;
    write_smc_image(state);
    std::vector<std::uint8_t> image = file("T.SMC");
    ASSERT_EQ(image.size(), 512u + 32768u);
    EXPECT_EQ(image[0], 0x04);
    EXPECT_EQ(image[2], 0x10);
}

// A write that fails must reach the caller as an exception, so that an incomplete image cannot
// pass for a finished one.
TEST_F(RomOutputTest, SmcWriteFailureIsReported) {
    append_object(pattern_bytes(100));
    assembler.files.fail_writes_to("T.SMC");
    EXPECT_THROW(write_smc_image(state), IoFailure);
}

// --- Interrupt vectors -----------------------------------------------------

TEST_F(RomOutputTest, InterruptLinesAssignVectorsWithMessages) {
    struct Case {
        std::string_view label, opcode, operand;
        // A pointer to member lets each row name the vector it should change, so one loop body can
        // check them all.
        std::uint16_t InterruptVectors::*field;
        std::uint16_t value;
        std::string_view message;
    };
    // The rows cover the three assignment words =, EQU and .EQU, and the short and long spellings
    // of reset and abort. Values keep their low 16 bits: $18000 becomes $8000 and -1 becomes
    // $FFFF. The message shows the value after the cut.
    const Case cases[] = {
        {"NMI", "=", "$8100", &InterruptVectors::nmi, 0x8100,
         "non-maskable interrupt vector assigned to $8100\n"},
        {"RES", "EQU", "$8000", &InterruptVectors::reset, 0x8000,
         "reset interrupt vector assigned to $8000\n"},
        {"RESET", "=", "$18000", &InterruptVectors::reset, 0x8000,
         "reset interrupt vector assigned to $8000\n"},
        {"BREAK", ".EQU", "1", &InterruptVectors::brk, 1,
         "break interrupt vector assigned to $0001\n"},
        {"ABO", "=", "2", &InterruptVectors::abort, 2,
         "abort interrupt vector assigned to $0002\n"},
        {"ABORT", "=", "3", &InterruptVectors::abort, 3,
         "abort interrupt vector assigned to $0003\n"},
        {"COPROC", "=", "4", &InterruptVectors::cop, 4,
         "coprocessor interrupt vector assigned to $0004\n"},
        {"IRQ", "=", "$ABCD", &InterruptVectors::irq, 0xABCD,
         "irq interrupt vector assigned to $ABCD\n"},
        {"IRQ", "=", "-1", &InterruptVectors::irq, 0xFFFF,
         "irq interrupt vector assigned to $FFFF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::string(c.operand));
        // Cleared for each row, because neighbouring rows can expect the same field and value.
        // Without this, RESET would pass on the $8000 left behind by RES.
        state.output.vectors = InterruptVectors{};
        EXPECT_EQ(vector_line(c.label, c.opcode, c.operand), 0);
        EXPECT_EQ(state.output.vectors.*c.field, c.value);
        EXPECT_EQ(take_console(), c.message);
    }
    EXPECT_EQ(state.diagnostics.error_count, 0);
}

// ALL acts like six separate assignments and prints one message for each, and a later line for a
// single vector replaces just that one. The order of the two lines matters: with ALL last, NMI
// would end up at $8000 as well.
TEST_F(RomOutputTest, AllSetsEveryVectorInMessageOrder) {
    vector_line("ALL", "=", "$8000");
    vector_line("NMI", "=", "$8100");
    const InterruptVectors& v = state.output.vectors;
    EXPECT_EQ(v.nmi, 0x8100);
    EXPECT_EQ(v.reset, 0x8000);
    EXPECT_EQ(v.brk, 0x8000);
    EXPECT_EQ(v.abort, 0x8000);
    EXPECT_EQ(v.cop, 0x8000);
    EXPECT_EQ(v.irq, 0x8000);
    EXPECT_EQ(take_console(), "non-maskable interrupt vector assigned to $8000\n"
                              "reset interrupt vector assigned to $8000\n"
                              "break interrupt vector assigned to $8000\n"
                              "abort interrupt vector assigned to $8000\n"
                              "coprocessor interrupt vector assigned to $8000\n"
                              "irq interrupt vector assigned to $8000\n"
                              "non-maskable interrupt vector assigned to $8100\n");
}

TEST_F(RomOutputTest, BadInterruptLinesReport170AndChangeNothing) {
    struct Case {
        std::string_view label, opcode, operand;
    };
    const Case cases[] = {
        {"NMI", ":", "VBLANK"},                         // no assignment word
        {"NMI", "EQU.W", "1"},                          // the word must match exactly
        {"", "BRK", "= 1"},                             // BRK and COP are taken as mnemonics
        {"", "COP", "= 1"},     {"NMI=VBLANK", "", ""}, // one word without blanks
        {"", "", ""},                                   // a comment-only line
        {"FOO", "=", "1"},                              // not a vector name
        {"", "=", "1"},
    };
    // A non-zero mark, so that a bad line which cleared or overwrote the vector would be noticed
    // after the loop.
    state.output.vectors.nmi = 0x1234;
    // The expected message quotes this number.
    state.diagnostics.line_number = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + "|" + std::string(c.opcode));
        EXPECT_EQ(vector_line(c.label, c.opcode, c.operand), errors::bad_interrupt_definition);
        EXPECT_EQ(take_console(), "line #4 sub #0, error #170 - bad interrupt definition\n");
        EXPECT_EQ(state.block_mode, block_modes::normal);
    }
    EXPECT_EQ(state.output.vectors.nmi, 0x1234);
    EXPECT_FALSE(state.output.vectors_defined);

    // In pass 1 the same kind of bad line returns 0 and prints nothing, so the error is not
    // reported a second time for the same source line.
    state.pass = 1;
    EXPECT_EQ(vector_line("FOO", "=", "1"), 0);
    EXPECT_EQ(take_console(), "");
}

TEST_F(RomOutputTest, EndClosesTheInterruptBlock) {
    // Set by hand, because the mode is normal beforehand and the check below would otherwise hold
    // without .END doing anything.
    state.block_mode = block_modes::interrupts;
    EXPECT_EQ(interrupt_block_line(state, "", ".END", "", lookup_keyword(".END")), 0);
    EXPECT_EQ(state.block_mode, block_modes::normal);
    // This flag, and not the vector values, is what later makes write_rom_outputs patch the table
    // into the object.
    EXPECT_TRUE(state.output.vectors_defined);
    EXPECT_EQ(take_console(), "");
}

// The 28 bytes are 14 slots of 16 bits, low byte first, so $8100 is stored as 00 81. NMI sits in
// the slots at offsets 6 and 22. The slots at offsets 8, 12, 14 and 18 are not written by the
// table writer; they are zero here only because the object was grown with zeros.
std::vector<std::uint8_t> expected_vector_table() {
    // ALL = $8000 then NMI = $8100: both NMI slots $8100, the unchanged slots zero.
    return {0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x81, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x81, 0x00, 0x80, 0x00, 0x80};
}

TEST_F(RomOutputTest, VectorTableGoesToTheEndOfTheFirstBank) {
    struct Case {
        bool hirom;
        std::int32_t start;
        std::size_t bank_end;
    };
    // Without hirom the first bank ends at file offset $8000, and banks $00 and $80 are accepted
    // with an offset of either $0000 or $8000. With hirom the bank is twice as long, so the table
    // ends at $10000.
    const Case cases[] = {{false, 0x8000, 0x8000},
                          {false, 0x808000, 0x8000},
                          {false, 0x000000, 0x8000},
                          {false, 0x800000, 0x8000},
                          {true, 0xC00000, 0x10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // A new object per case, since the previous one has already been grown to a full bank.
        state.object_file = std::make_unique<OutputFile>(state.files.create("T.BIN"), "T.BIN");
        std::vector<std::uint8_t> code = pattern_bytes(100);
        append_object(code);
        state.control.hirom = c.hirom;
        state.control.start_address = c.start;
        state.output.vectors = InterruptVectors{};
        state.pass = 1; // assignments without messages
        vector_line("ALL", "=", "$8000");
        vector_line("NMI", "=", "$8100");
        state.pass = 3;
        write_vector_table(state);

        std::vector<std::uint8_t> result = object();
        // The object had 100 bytes and must now reach exactly to the bank end. The check is fatal
        // because the ranges below count back from the end.
        ASSERT_EQ(result.size(), c.bank_end);
        EXPECT_TRUE(std::equal(code.begin(), code.end(), result.begin()));
        // The gap between the code and the table is filled with zeros, for example 32768 - 100 -
        // 28 = 32640 bytes in a $8000 bank.
        EXPECT_TRUE(std::all_of(result.begin() + 100, result.end() - 28,
                                [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(std::vector<std::uint8_t>(result.end() - 28, result.end()),
                  expected_vector_table());
    }
    // Neither the assignments in pass 1 nor a successful table write prints a message.
    EXPECT_EQ(take_console(), "");
}

TEST_F(RomOutputTest, VectorTableKeepsBytesOfUnchangedSlotsAndLongerObjects) {
    // 40000 bytes reach past the bank end at 32768, so the table has to be written in place and
    // the object must keep its length.
    std::vector<std::uint8_t> code(40000, 0x55);
    append_object(code);
    // Only reset gets a value. The other five vectors are still zero and are written as zeros,
    // which is why most of the table changes even so.
    state.output.vectors.reset = 0x8000;
    write_vector_table(state);
    std::vector<std::uint8_t> result = object();
    ASSERT_EQ(result.size(), 40000u);
    // $7FE4 is $8000 less the 28 bytes of the table. In the expected bytes, 55 marks the four
    // slots the writer skips, and 00 80 at offset 24 is reset, which is file offset $7FFC.
    const std::vector<std::uint8_t> table(result.begin() + 0x7FE4, result.begin() + 0x8000);
    const std::vector<std::uint8_t> expected = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55, 0x55, 0x00, 0x00, 0x55, 0x55,
        0x55, 0x55, 0x00, 0x00, 0x55, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00};
    EXPECT_EQ(table, expected);
    EXPECT_TRUE(std::all_of(result.begin() + 0x8000, result.end(),
                            [](std::uint8_t b) { return b == 0x55; }));
}

TEST_F(RomOutputTest, VectorTableNeedsABankStart) {
    // Each of these is refused without hirom: no address at all in the case of -1, an offset
    // inside a bank, or a bank that is not accepted as the first one.
    for (std::int32_t start : {-1, 0x9000, 0x018000, 0xC08000, 0x7E0000}) {
        SCOPED_TRACE(start);
        state.control.start_address = start;
        append_object(pattern_bytes(10));
        // Taken anew in each round, because the object is not replaced and grows by ten bytes per
        // start address.
        std::vector<std::uint8_t> before = object();
        write_vector_table(state);
        EXPECT_EQ(object(), before);
        EXPECT_EQ(take_console(), "error, unable to write interrupt vector table\n");
    }
}

// --- Cartridge header ------------------------------------------------------

TEST_F(RomOutputTest, CartridgeTitleIsTakenAsText) {
    // A quoted title ends at the next quote of the same kind, so a doubled quote is no escape and
    // 'It''s' gives It. The other kind of quote is plain text, a missing closing quote takes the
    // rest of the operand, and a title without quotes is taken whole. The limit of 21 characters
    // applies to quoted and bare titles alike.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\"The Quick Brown Fox Jumps\"", "The Quick Brown Fox J"}, // 25 cut to 21
        {"'Hello'", "Hello"},
        {"\"Open ended", "Open ended"},
        {"PLAIN TITLE", "PLAIN TITLE"},
        {"'It''s'", "It"},
        {"\"a'b\"", "a'b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTU"},
        {"", ""},
    };
    for (const auto& [operand, title] : cases) {
        SCOPED_TRACE(operand);
        EXPECT_EQ(cartridge_line("TITLE", "=", operand), 0);
        EXPECT_EQ(state.output.cartridge.title.view(), title);
        EXPECT_EQ(take_console(), "rom title assigned to " + std::string(title) + "\n");
    }
    // NAME is a second spelling of TITLE, and a later line replaces the earlier title completely.
    cartridge_line("NAME", "EQU", "'Other'");
    EXPECT_EQ(state.output.cartridge.title.view(), "Other");
}

TEST_F(RomOutputTest, CartridgeValuesAreCutToOneByte) {
    struct Case {
        std::string_view label;
        std::uint8_t CartridgeInfo::*field;
        std::string_view text;
    };
    // Several labels share one field, such as MAKEUP, ROMMAKE and ROMMAKEUP, and print the same
    // message. $1234 keeps its low byte $34, in the field as well as in the text.
    const Case cases[] = {
        {"MAKEUP", &CartridgeInfo::makeup, "rom makeup"},
        {"ROMMAKE", &CartridgeInfo::makeup, "rom makeup"},
        {"ROMMAKEUP", &CartridgeInfo::makeup, "rom makeup"},
        {"TYPE", &CartridgeInfo::type, "rom type"},
        {"ROMTYPE", &CartridgeInfo::type, "rom type"},
        {"SIZE", &CartridgeInfo::rom_size, "rom size"},
        {"ROMSIZE", &CartridgeInfo::rom_size, "rom size"},
        {"SRAM", &CartridgeInfo::sram_size, "sram size"},
        {"SRAMSIZE", &CartridgeInfo::sram_size, "sram size"},
        {"COUNTRY", &CartridgeInfo::country, "country code"},
        {"LICENSE", &CartridgeInfo::license, "license"},
        {"VERSION", &CartridgeInfo::version, "version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared so that a synonym cannot pass on the $34 stored by the row before it.
        state.output.cartridge = CartridgeInfo{};
        EXPECT_EQ(cartridge_line(c.label, "=", "$1234"), 0);
        EXPECT_EQ(state.output.cartridge.*c.field, 0x34);
        EXPECT_EQ(take_console(), std::string(c.text) + " assigned to $34\n");
    }
}

TEST_F(RomOutputTest, CartridgeLinesWithOtherNamesOrWords) {
    // A name the cartridge block does not know is passed over without an error, unlike in the
    // interrupt block, where it reports error 170.
    EXPECT_EQ(cartridge_line("SPEED", "=", "1"), 0);
    EXPECT_EQ(take_console(), "");
    EXPECT_EQ(state.output.cartridge.makeup, 0);

    state.diagnostics.line_number = 8;
    // For a known name the assignment word must match exactly, so a size suffix as in EQU.B is
    // enough to make the line bad. The field then keeps its old value.
    for (std::string_view opcode : {"", ":", "EQU.B"}) {
        EXPECT_EQ(cartridge_line("SIZE", opcode, "8"), errors::bad_cartridge_definition);
        EXPECT_EQ(take_console(), "line #8 sub #0, error #180 - bad cartridge info definition\n");
    }
    EXPECT_EQ(cartridge_line("TITLE", "", "'X'"), errors::bad_cartridge_definition);
    take_console();
    EXPECT_EQ(state.output.cartridge.rom_size, 0);
    EXPECT_TRUE(state.output.cartridge.title.empty());

    // .END works as in the interrupt block: it restores the normal mode and sets the flag that
    // lets write_rom_outputs patch the header.
    state.block_mode = block_modes::cartridge;
    EXPECT_EQ(cartridge_block_line(state, "", ".END", "", lookup_keyword(".END")), 0);
    EXPECT_EQ(state.block_mode, block_modes::normal);
    EXPECT_TRUE(state.output.cartridge_defined);
}

TEST_F(RomOutputTest, CartridgeHeaderLandsBeforeTheVectors) {
    struct Case {
        bool hirom;
        std::int32_t start;
        std::size_t header_offset;
    };
    // The 32-byte header starts 64 bytes before the bank end: $8000 - $40 is $7FC0 and $10000 -
    // $40 is $FFC0.
    for (const Case& c : {Case{false, 0x8000, 0x7FC0}, Case{true, 0xC00000, 0xFFC0}}) {
        SCOPED_TRACE(c.header_offset);
        state.object_file = std::make_unique<OutputFile>(state.files.create("T.BIN"), "T.BIN");
        // Long enough for both mappings, so the write may not change the size, and the filler $77
        // reveals a write outside the header.
        append_object(std::vector<std::uint8_t>(0x10000 + 5, 0x77));
        state.control.hirom = c.hirom;
        state.control.start_address = c.start;
        state.output.cartridge = CartridgeInfo{};
        cartridge_line("TITLE", "=", "'Hello'");
        cartridge_line("MAKEUP", "=", "$20");
        cartridge_line("TYPE", "=", "2");
        cartridge_line("SIZE", "EQU", "8");
        cartridge_line("SRAM", "=", "3");
        cartridge_line("COUNTRY", "=", "1");
        cartridge_line("LICENSE", "=", "$33");
        // Cut to one byte when assigned, so $FF is what appears in the header.
        cartridge_line("VERSION", "=", "$1FF");
        write_cartridge_info(state);

        std::vector<std::uint8_t> result = object();
        ASSERT_EQ(result.size(), 0x10005u);
        // The title is filled up with blanks to 21 bytes. Then come makeup, type, ROM size, SRAM
        // size, country, license and version with one byte each, and four closing bytes FF FF 00
        // 00 that no cartridge line sets: 21 + 7 + 4 = 32.
        std::vector<std::uint8_t> expected = {'H', 'e', 'l', 'l', 'o'};
        expected.resize(21, 0x20);
        for (std::uint8_t b : {0x20, 0x02, 0x08, 0x03, 0x01, 0x33, 0xFF, 0xFF, 0xFF, 0x00, 0x00})
            expected.push_back(b);
        EXPECT_EQ(std::vector<std::uint8_t>(result.begin() + c.header_offset,
                                            result.begin() + c.header_offset + 32),
                  expected);
        // The bytes directly before and after the header must survive. The vector table begins
        // four bytes after its end, so an overlong write would come close to the vectors.
        EXPECT_EQ(result[c.header_offset - 1], 0x77);
        EXPECT_EQ(result[c.header_offset + 32], 0x77);
    }
}

// With nothing assigned, the title is 21 blanks and the seven value bytes are zero, while the
// closing bytes stay FF FF 00 00. The object grows to the full bank, not merely to the end of the
// header at $FFE0.
TEST_F(RomOutputTest, CartridgeHeaderGrowsShortObjectsAndDefaultsToBlanks) {
    state.control.hirom = true;
    state.control.start_address = 0xC00000;
    append_object(pattern_bytes(3));
    write_cartridge_info(state);
    std::vector<std::uint8_t> result = object();
    ASSERT_EQ(result.size(), 0x10000u);
    std::vector<std::uint8_t> expected(21, 0x20);
    expected.resize(28, 0x00);
    for (std::uint8_t b : {0xFF, 0xFF, 0x00, 0x00})
        expected.push_back(b);
    EXPECT_EQ(std::vector<std::uint8_t>(result.begin() + 0xFFC0, result.begin() + 0xFFE0),
              expected);
    EXPECT_TRUE(
        std::all_of(result.begin() + 0xFFE0, result.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(RomOutputTest, CartridgeHeaderNeedsABankStart) {
    // $8100 lies inside a bank, so no header position can be derived; the object must stay as it
    // is.
    state.control.start_address = 0x8100;
    append_object(pattern_bytes(10));
    write_cartridge_info(state);
    EXPECT_EQ(object(), pattern_bytes(10));
    EXPECT_EQ(take_console(), "error, unable to write cartridge info\n");
}

// --- The steps together ----------------------------------------------------

TEST_F(RomOutputTest, StepsRunInOrderAndTheImageHoldsThePatches) {
    append_object(pattern_bytes(100));
    // Pass 1 keeps the assignment messages off the console, so that the final check sees only
    // those of the output steps.
    state.pass = 1;
    vector_line("RESET", "=", "$8000");
    cartridge_line("TITLE", "=", "'Game'");
    state.pass = 3;
    // The flags are set directly, standing in for the .END lines that would close the two blocks.
    state.output.vectors_defined = true;
    state.output.cartridge_defined = true;
    state.options.smc_on = true;
    state.options.symbols_on = true;
    write_rom_outputs(state);

    std::vector<std::uint8_t> result = object();
    ASSERT_EQ(result.size(), 0x8000u);
    // Reset occupies $7FFC and $7FFD, low byte first, so $8000 reads as 00 80.
    EXPECT_EQ(result[0x7FFC], 0x00);
    EXPECT_EQ(result[0x7FFD], 0x80);
    EXPECT_EQ(result[0x7FC0], 'G');
    std::vector<std::uint8_t> image = file("T.SMC");
    ASSERT_EQ(image.size(), 512u + 0x8000u);
    // The image has to equal the patched object. If it were written before the vectors and the
    // title went in, it would still hold the unpatched bytes.
    EXPECT_TRUE(std::equal(result.begin(), result.end(), image.begin() + 512));
    EXPECT_NE(assembler.files.get("T.SYM"), nullptr);
    // The order of the messages fixes the order of the steps: image first, then symbols. The two
    // patches themselves are silent.
    EXPECT_EQ(take_console(), "saving smc file\nsaving symbol table\n");
}

TEST_F(RomOutputTest, StepsWithoutTheirConditionsLeaveTheObjectAlone) {
    append_object(pattern_bytes(100));
    // Values alone must not cause a patch. The defined flags and the smc_on and symbols_on options
    // are left at their defaults here, and with those no step runs.
    state.output.vectors.reset = 0x8000;
    state.output.cartridge.makeup = 0x20;
    write_rom_outputs(state);
    EXPECT_EQ(object(), pattern_bytes(100));
    EXPECT_EQ(assembler.files.get("T.SMC"), nullptr);
    EXPECT_EQ(assembler.files.get("T.SYM"), nullptr);
    EXPECT_EQ(take_console(), "");
}

} // namespace

} // namespace vorn
