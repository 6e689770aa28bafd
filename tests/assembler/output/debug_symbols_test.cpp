// The debugger label files, read back as the debuggers read them.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "driver/assembler.hpp"
#include "output/debug_symbols.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

// The offset counts from the start of the memory that type names and is not a CPU address: $7E1234
// appears as SnesWorkRam 1234.
struct MlbEntry {
    std::string type;
    std::uint32_t offset = 0;
    std::string name;
};

// TYPE:ADDR:NAME[:COMMENT], one per line.
std::vector<MlbEntry> read_mlb(const std::string& text) {
    std::vector<MlbEntry> entries;
    std::istringstream lines(text);
    std::string line;
    // The address needs at least four upper-case hex digits. The name part takes anything but a
    // colon, so a bad name is reported by the narrower pattern below and not as a broken line.
    static const std::regex form("([A-Za-z]+):([0-9A-F]{4,}):([^:]*)(:.*)?");
    static const std::regex name("[@_A-Za-z][@_A-Za-z0-9]*");
    while (std::getline(lines, line)) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, form)) << line;
        // A failed EXPECT does not stop the function, and std::stoul would throw on the empty
        // match, so the line is skipped.
        if (match.empty()) continue;
        EXPECT_TRUE(std::regex_match(match[3].str(), name)) << line;
        entries.push_back(
            {match[1], static_cast<std::uint32_t>(std::stoul(match[2], nullptr, 16)), match[3]});
    }
    return entries;
}

// The address is the full 24-bit CPU address, with the bank in the upper byte.
struct SymEntry {
    std::uint32_t address = 0;
    std::string name;
};

// "[labels]", then "bb:aaaa name" in fixed columns, no blank line.
std::vector<SymEntry> read_cpu_sym(const std::string& text) {
    std::vector<SymEntry> entries;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "[labels]");
    static const std::regex hex("[0-9a-f]+");
    while (std::getline(lines, line)) {
        // Bank, colon, address and space take 8 characters, so a longer line has a name of at
        // least one character. Shorter lines are skipped because the fixed columns below would not
        // exist.
        EXPECT_GT(line.size(), 8u) << "a short or blank line";
        if (line.size() <= 8) continue;
        std::string bank = line.substr(0, 2);
        std::string address = line.substr(3, 4);
        EXPECT_TRUE(std::regex_match(bank, hex) && std::regex_match(address, hex)) << line;
        EXPECT_EQ(line[2], ':') << line;
        EXPECT_EQ(line[7], ' ') << line;
        // "01:800d FAR" gives 0x01 << 16 | 0x800D = 0x01800D, and the name starts in column 8.
        entries.push_back({static_cast<std::uint32_t>(std::stoul(bank, nullptr, 16) << 16 |
                                                      std::stoul(address, nullptr, 16)),
                           line.substr(8)});
    }
    return entries;
}

// Labels before, inside and after a relocated block, modules with local and
// relative labels, a macro, a call that only later passes expand, and equates
// of every kind of address.
const char* const program = R"(        .org $8000
RAMVAR  = $7E1234
DPVAR   = $0042
SHADOW  = $801FFF
INIDISP = $2100
JOY     = $4016
DMA7    = $437F
SAVE    = $700010
SAVE2   = $F10010
ROMDATA = $018000
NEG     = -1
GAP     = $2000
START   lda #$12
        .module gfx.lib
@loop   dex
        bne @loop
-       bra -
+       nop
        .module gfx_lib
@loop   inx
        .base $7F0000
RAMCODE rts
        .end
AFTER   sei
PUT     .macro
        nop
        .endm
        .locchar "!"
        .module third
!loop   clc
        .dsb $8000
FAR     jsl START
        ; expanded from pass 2 on only: later statements are counted apart
        .if LATE
        .put
        .endif
LAST    wdm $42
LATE    = $C00000
TAIL
)";

struct DebugRun {
    std::vector<std::uint8_t> object;
    std::vector<MlbEntry> mlb;
    std::vector<SymEntry> sym;
    std::string console;
};

// Runs one source in memory and parses both label files. The options must include --debug-symbols,
// since without it the files are not written.
DebugRun run_debug(const std::string& source, std::vector<std::string> arguments) {
    MemoryFileSystem files;
    files.put("t.asm", source);
    arguments.push_back("t.asm");
    RunResult result = run_in_memory(files, arguments);
    DebugRun run;
    run.console = result.console;
    EXPECT_EQ(result.exit_status, 0) << result.console;
    if (const auto* object = files.get("t.bin")) run.object = *object;
    run.mlb = read_mlb(files.text("t.mlb"));
    run.sym = read_cpu_sym(files.text("t.cpu.sym"));
    return run;
}

} // namespace

TEST(DebugSymbols, MlbListsLabelsByObjectOffsetAndAddressesByTheirMemory) {
    DebugRun run = run_debug(program, {"--debug-symbols"});
    std::map<std::string, std::pair<std::string, std::uint32_t>> by_name;
    // emplace reports false for a name already in the map, so a label listed twice fails here
    // instead of being lost.
    for (const MlbEntry& entry : run.mlb)
        EXPECT_TRUE(by_name.emplace(entry.name, std::pair(entry.type, entry.offset)).second)
            << "repeated " << entry.name;
    // The offsets follow from the code sizes. lda takes 3 bytes, dex 1, bne and bra 2 each and nop
    // 1, so the second loop is at 9. From 0x0D the reserved 0x8000 bytes lead to FAR at 0x800D;
    // jsl takes 4 bytes and the expanded macro 1, so LAST is at 0x8012. Both gfx.lib and gfx_lib
    // become GFX_LIB, hence the "_2". Left out are ROMDATA, NEG, GAP, LATE, the macro name, the
    // relative labels and TAIL, which stands behind the last byte.
    const std::map<std::string, std::pair<std::string, std::uint32_t>> expected = {
        {"START", {"SnesPrgRom", 0x0000}},
        {"GFX_LIB@LOOP", {"SnesPrgRom", 0x0003}},
        {"GFX_LIB@LOOP_2", {"SnesPrgRom", 0x0009}},
        {"RAMCODE", {"SnesPrgRom", 0x000A}},
        {"AFTER", {"SnesPrgRom", 0x000B}},
        {"THIRD@LOOP", {"SnesPrgRom", 0x000C}},
        {"FAR", {"SnesPrgRom", 0x800D}},
        {"LAST", {"SnesPrgRom", 0x8012}},
        {"RAMVAR", {"SnesWorkRam", 0x1234}},
        {"DPVAR", {"SnesWorkRam", 0x0042}},
        {"SHADOW", {"SnesWorkRam", 0x1FFF}},
        {"INIDISP", {"SnesRegister", 0x2100}},
        {"JOY", {"SnesRegister", 0x4016}},
        {"DMA7", {"SnesRegister", 0x437F}},
        {"SAVE", {"SnesSaveRam", 0x0010}},
        {"SAVE2", {"SnesSaveRam", 0x8010}},
    };
    EXPECT_EQ(by_name, expected);

    // Every ROM offset is the label's first byte in the object.
    const std::map<std::string, std::uint8_t> first_bytes = {
        {"START", 0xA9},   {"GFX_LIB@LOOP", 0xCA}, {"GFX_LIB@LOOP_2", 0xE8},
        {"RAMCODE", 0x60}, {"AFTER", 0x78},        {"THIRD@LOOP", 0x18},
        {"FAR", 0x22}};
    // LAST at 0x8012 takes two bytes, so the object ends at 0x8014.
    ASSERT_EQ(run.object.size(), 0x8014u);
    for (const auto& [name, byte] : first_bytes) {
        std::uint32_t offset = by_name[name].second;
        // The offset is checked with ASSERT because the next line uses it as an index.
        ASSERT_LT(offset, run.object.size()) << name;
        EXPECT_EQ(run.object[offset], byte) << name;
    }
}

// Both files list the same labels, one by CPU address and one by memory offset, so their sizes
// must match. Equal neighbouring addresses are allowed in the sorted order.
TEST(DebugSymbols, CpuSymIsSortedByAddressAndAgreesWithTheMlb) {
    DebugRun run = run_debug(program, {"--debug-symbols"});
    ASSERT_EQ(run.sym.size(), run.mlb.size());
    for (std::size_t i = 1; i < run.sym.size(); ++i)
        EXPECT_LE(run.sym[i - 1].address, run.sym[i].address) << run.sym[i].name;
    std::map<std::string, std::uint32_t> address;
    for (const SymEntry& entry : run.sym)
        address[entry.name] = entry.address;
    // RAMCODE has the address it runs at, 0x7F0000, although its bytes lie at offset 0x0A of the
    // object. AFTER goes on at 0x00800B, so the relocated byte still counts in the ROM address.
    const std::map<std::string, std::uint32_t> some = {
        {"START", 0x008000},  {"GFX_LIB@LOOP", 0x008003}, {"RAMCODE", 0x7F0000},
        {"AFTER", 0x00800B},  {"FAR", 0x01800D},          {"RAMVAR", 0x7E1234},
        {"SHADOW", 0x801FFF}, {"SAVE2", 0xF10010},        {"INIDISP", 0x002100}};
    for (const auto& [name, value] : some)
        EXPECT_EQ(address[name], value) << name;
    // Outside a relocated block a ROM label's offset follows from its
    // address by the LoROM rule.
    for (const MlbEntry& entry : run.mlb) {
        // RAMCODE runs in RAM, so the ROM rule cannot give its offset.
        if (entry.type != "SnesPrgRom" || entry.name == "RAMCODE") continue;
        std::uint32_t cpu = address[entry.name];
        // Each LoROM bank adds 32 KB and starts at 0x8000: FAR at 0x01800D gives 0x8000 * 1 +
        // 0x800D - 0x8000 = 0x800D.
        EXPECT_EQ(entry.offset, 0x8000 * (cpu >> 16) + (cpu & 0xFFFF) - 0x8000) << entry.name;
    }
}

// Both runs share one file system, so the run without the option must come first, or its check for
// missing files would find those of the other run.
TEST(DebugSymbols, OnlyWithTheOptionAndBesideTheObject) {
    MemoryFileSystem files;
    files.put("t.asm", program);
    run_in_memory(files, {"-$", "t.asm"});
    EXPECT_EQ(files.get("t.mlb"), nullptr);
    EXPECT_EQ(files.get("t.cpu.sym"), nullptr);
    // The label files follow the name given with -o, with ".sfc" replaced by ".mlb" and
    // ".cpu.sym".
    RunResult result = run_in_memory(files, {"--debug-symbols", "-o", "out/rom.sfc", "t.asm"});
    EXPECT_NE(files.get("out/rom.mlb"), nullptr);
    EXPECT_NE(files.get("out/rom.cpu.sym"), nullptr);
    EXPECT_NE(result.console.find("saving debug symbols\n"), std::string::npos);
}

// An empty place means that the value belongs to none of the listed memories and gets no label.
TEST(DebugSymbols, EquatePlaces) {
    struct Case {
        std::int32_t value;
        bool hirom;
        std::optional<DebugPlace> place;
    };
    using M = DebugMemory;
    // The cases sit on the edges of each range. The low 8 KB of banks 00 and 3F reach work RAM,
    // while bank 40 has no such mirror. Save RAM depends on the mapping: in LoROM bank 7D is the
    // 14th block of 32 KB, so 0x7D7FFF gives 0xD * 0x8000 + 0x7FFF = 0x6FFFF. In HiROM the blocks
    // have 8 KB from 0x6000 on, and 0xBF7FFF gives 0x3FFFF. Thus 0x206000 has a place only in
    // HiROM and 0x7D7FFF is tried in LoROM. Values outside 24 bits, -1 and 0x1000000, have none.
    const Case cases[] = {
        {0x000000, false, DebugPlace{M::work_ram, 0}},
        {0x3F1FFF, false, DebugPlace{M::work_ram, 0x1FFF}},
        {0x402000, false, std::nullopt},
        {0x7E0000, false, DebugPlace{M::work_ram, 0}},
        {0x7FFFFF, true, DebugPlace{M::work_ram, 0x1FFFF}},
        {0x802000, false, std::nullopt},
        {0xBF2100, false, DebugPlace{M::hw_register, 0x2100}},
        {0x0020FF, false, std::nullopt},
        {0x0021FF, false, DebugPlace{M::hw_register, 0x21FF}},
        {0x004015, false, std::nullopt},
        {0x004017, false, DebugPlace{M::hw_register, 0x4017}},
        {0x004018, false, std::nullopt},
        {0x004200, false, DebugPlace{M::hw_register, 0x4200}},
        {0x004400, false, std::nullopt},
        {0xC02100, false, std::nullopt},
        {0x7D7FFF, false, DebugPlace{M::save_ram, 0xD * 0x8000 + 0x7FFF}},
        {0x708000, false, std::nullopt},
        {0xFF0000, false, DebugPlace{M::save_ram, 0xF * 0x8000}},
        {0x206000, true, DebugPlace{M::save_ram, 0}},
        {0xBF7FFF, true, DebugPlace{M::save_ram, 0x1F * 0x2000 + 0x1FFF}},
        {0x206000, false, std::nullopt},
        {0x700000, true, std::nullopt},
        {-1, false, std::nullopt},
        {0x1000000, false, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<DebugPlace> place = equate_place(c.value, c.hirom);
        // Once this holds, both places are present or both are empty, so testing place alone is
        // enough before c.place is read.
        ASSERT_EQ(place.has_value(), c.place.has_value()) << std::hex << c.value;
        if (!place) continue;
        EXPECT_EQ(place->memory, c.place->memory) << std::hex << c.value;
        EXPECT_EQ(place->offset, c.place->offset) << std::hex << c.value;
    }
}

} // namespace vorn
