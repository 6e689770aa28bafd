// Label files for debuggers, beside the object: BASE.mlb (TYPE:HEX:NAME
// lines) and BASE.cpu.sym (a "[labels]" section of "bb:aaaa name" lines).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct AsmState;

enum class DebugMemory { prg_rom, work_ram, save_ram, hw_register };

struct DebugLabel {
    std::string name;
    DebugMemory memory = DebugMemory::prg_rom;
    std::uint32_t offset = 0;  // in the object for prg_rom, else in the memory named
    std::uint32_t address = 0; // the 24-bit CPU address
};

// Where an equate's value points: work RAM, cartridge RAM or a hardware
// register, with the offset in that memory; nothing for a constant.
struct DebugPlace {
    DebugMemory memory;
    std::uint32_t offset;
};
std::optional<DebugPlace> equate_place(std::int32_t value, bool hirom);

// The name a debugger takes: MODULE@NAME for a module-local name (its local
// character dropped), and only letters, digits, "_" and "@", never a digit first.
std::string debug_label_name(std::string_view name, std::string_view module_name);

std::string mlb_line(const DebugLabel& label);        // "SnesPrgRom:8000:START"
std::string cpu_symbol_line(const DebugLabel& label); // "00:8000 START"

// The labels of the symbol table as the debugger files list them, in the
// table's order, each name made unique by a numeric suffix.
std::vector<DebugLabel> debug_labels(AsmState& state);
void write_debug_symbols(AsmState& state);

} // namespace vorn
