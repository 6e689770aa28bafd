/*
 * Turns the symbol table into two label files for debuggers. debug_labels walks the table once,
 * sorts out for each symbol whether it points into the object, RAM or a hardware register, and
 * drops macros and plain constants; the one list it returns feeds both files. write_debug_symbols
 * writes the first file in table order, then reorders the same list by CPU address for the second.
 * Label offsets come from state.output.label_offsets, so that map must be filled beforehand.
 */
#include "output/debug_symbols.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "base/asm_state.hpp"
#include "base/atomic_file.hpp"
#include "symbols/module_table.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

// Both ends are inclusive: the 128 KB of banks $7E and $7F.
constexpr std::uint32_t work_ram_start = 0x7E0000;
constexpr std::uint32_t work_ram_end = 0x7FFFFF;

// Banks $00-$3F and $80-$BF, where the low 8 KB of work RAM and the
// registers are mirrored.
bool is_system_bank(std::uint32_t bank) {
    return bank <= 0x3F || (bank >= 0x80 && bank <= 0xBF);
}

bool is_register(std::uint32_t address) {
    return (address >= 0x2100 && address <= 0x21FF) || address == 0x4016 || address == 0x4017 ||
           (address >= 0x4200 && address <= 0x43FF);
}

// Masking the bank with 0x7F folds the upper mirror onto the lower banks, so both give one offset.
// HiROM $21:6010 and $A1:6010 give 1 * 0x2000 + 0x10 = 0x2010; LoROM $71:0010 and $F1:0010 give 1
// * 0x8000 + 0x10 = 0x8010.
std::optional<std::uint32_t> save_ram_offset(std::uint32_t bank, std::uint32_t address,
                                             bool hirom) {
    if (hirom) {
        // 8 KB of each bank $20-$3F (and $A0-$BF) at $6000-$7FFF.
        if ((bank & 0x7F) >= 0x20 && (bank & 0x7F) <= 0x3F && address >= 0x6000 &&
            address <= 0x7FFF)
            return (bank & 0x1F) * 0x2000 + (address - 0x6000);
        return std::nullopt;
    }
    // 32 KB of each bank $70-$7D (and $F0-$FF) at $0000-$7FFF.
    bool lower = bank >= 0x70 && bank <= 0x7D;
    bool upper = bank >= 0xF0;
    if ((lower || upper) && address <= 0x7FFF) return ((bank & 0x7F) - 0x70) * 0x8000 + address;
    return std::nullopt;
}

const char* memory_type(DebugMemory memory) {
    switch (memory) {
    case DebugMemory::prg_rom:
        return "SnesPrgRom";
    case DebugMemory::work_ram:
        return "SnesWorkRam";
    case DebugMemory::save_ram:
        return "SnesSaveRam";
    case DebugMemory::hw_register:
        return "SnesRegister";
    }
    return "";
}

bool is_debug_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '@';
}

ShortText module_name(AsmState& state, std::uint16_t module) {
    if (module == 0 || module >= state.modules.count) return {};
    return read_module(state, module).name;
}

} // namespace

// Work RAM mirrors collapse to one offset: $7E0010 and $000010 both give 0x10. An address such as
// $008000 matches no range and yields nothing, so ROM places come only from the label offsets in
// debug_labels.
std::optional<DebugPlace> equate_place(std::int32_t value, bool hirom) {
    if (value < 0 || value > 0xFFFFFF) return std::nullopt;
    auto address = static_cast<std::uint32_t>(value);
    if (address >= work_ram_start && address <= work_ram_end)
        return DebugPlace{DebugMemory::work_ram, address - work_ram_start};
    std::uint32_t bank = address >> 16;
    std::uint32_t low = address & 0xFFFF;
    if (is_system_bank(bank)) {
        if (low <= 0x1FFF) return DebugPlace{DebugMemory::work_ram, low};
        if (is_register(low)) return DebugPlace{DebugMemory::hw_register, low};
    }
    if (std::optional<std::uint32_t> offset = save_ram_offset(bank, low, hirom))
        return DebugPlace{DebugMemory::save_ram, *offset};
    return std::nullopt;
}

// With a module name, name must not be empty, because its first character is removed unchecked;
// debug_labels skips empty names before calling. The digit test runs last, on the joined text:
// "2X" becomes "_2X", and "A.B" becomes "A_B".
std::string debug_label_name(std::string_view name, std::string_view module_name) {
    std::string text;
    if (!module_name.empty()) {
        text = module_name;
        text += '@';
        name.remove_prefix(1); // the local-symbol character
    }
    text += name;
    for (char& c : text)
        if (!is_debug_name_char(c)) c = '_';
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) text.insert(text.begin(), '_');
    return text;
}

// Four hex digits are a minimum width, so offset 0x12345 prints in full as 12345.
std::string mlb_line(const DebugLabel& label) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(label.offset));
    return std::string(memory_type(label.memory)) + ":" + hex + ":" + label.name;
}

std::string cpu_symbol_line(const DebugLabel& label) {
    char address[16];
    std::snprintf(address, sizeof address, "%02x:%04x ",
                  static_cast<unsigned>((label.address >> 16) & 0xFF),
                  static_cast<unsigned>(label.address & 0xFFFF));
    return address + label.name;
}

std::vector<DebugLabel> debug_labels(AsmState& state) {
    std::vector<DebugLabel> labels;
    std::unordered_set<std::string> used;
    // Without an object file the size is 0: every symbol with a recorded offset is then skipped,
    // and only equates remain.
    std::uint64_t object_size = state.object_file ? state.object_file->size() : 0;
    const auto& offsets = state.output.label_offsets;
    for (std::uint32_t position = 0; position < state.symbols.count; ++position) {
        SymbolRecord record = read_symbol_at(state, position);
        std::string_view name = record.name.view();
        if (record.size_code == macro_size_code || name.empty() || name[0] == '+' || name[0] == '-')
            continue;
        DebugLabel label;
        label.address = static_cast<std::uint32_t>(record.value) & 0xFFFFFF;
        // The recorded offset is looked up before the value is judged, so a label whose CPU
        // address lies in RAM is still listed at its place in the object.
        auto found = offsets.find(debug_label_key(name, record.module));
        if (found != offsets.end() && found->second < object_size) {
            label.memory = DebugMemory::prg_rom;
            label.offset = static_cast<std::uint32_t>(found->second);
        } else if (found != offsets.end()) {
            continue; // a label after the last byte of the object
        } else if (std::optional<DebugPlace> place =
                       equate_place(record.value, state.control.hirom)) {
            label.memory = place->memory;
            label.offset = place->offset;
        } else {
            continue;
        }
        std::string base = debug_label_name(name, module_name(state, record.module).view());
        label.name = base;
        // Suffixes count up until the set accepts the name. Two symbols A become A and A_2; a
        // later symbol really named A_2 finds that taken and becomes A_2_2.
        for (int repeat = 2; !used.insert(label.name).second; ++repeat)
            label.name = base + "_" + std::to_string(repeat);
        labels.push_back(std::move(label));
    }
    return labels;
}

void write_debug_symbols(AsmState& state) {
    state.console << "saving debug symbols\n";
    std::vector<DebugLabel> labels = debug_labels(state);
    const std::string& mlb = state.options.mlb_name.str();
    OutputFile mlb_file(create_replacing(state.files, mlb), mlb);
    for (const DebugLabel& label : labels)
        mlb_file.write_line(mlb_line(label));
    mlb_file.close();

    // The stable sort keeps labels that share an address in table order, so the output is the same
    // from run to run.
    std::stable_sort(labels.begin(), labels.end(), [](const DebugLabel& a, const DebugLabel& b) {
        return a.address < b.address;
    });
    const std::string& sym = state.options.cpu_symbol_name.str();
    OutputFile sym_file(create_replacing(state.files, sym), sym);
    sym_file.write_line("[labels]");
    for (const DebugLabel& label : labels)
        sym_file.write_line(cpu_symbol_line(label));
    sym_file.close();
}

} // namespace vorn
