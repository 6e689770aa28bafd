// The checks of the statement layer behind the warnings on standard error,
// and the error of a macro definition left open at the end of the source.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/asm_state.hpp"
#include "source/line_record.hpp"

namespace vorn {

// Remembers the statement being handled as the one that entered the block
// mode now in force.
inline void note_block_entry(AsmState& state) {
    CheckState& checks = state.checks;
    checks.block_statement = state.diagnostics.statement;
    checks.block_line_number = state.diagnostics.line_number;
    checks.block_subline = state.diagnostics.subline_number;
}

// The last 64 bytes of a LoROM and of a HiROM first bank: where the cartridge
// header and the vector table go.
inline constexpr std::uint64_t lorom_table_area = 0x8000 - 64;
inline constexpr std::uint64_t hirom_table_area = 0x10000 - 64;

// Pass 3, before a statement's bytes (not a reserve) are written: remembers
// those that lie where the ROM outputs may overwrite them.
inline void note_object_bytes(AsmState& state) {
    std::uint64_t offset = state.object_file->size();
    auto length = static_cast<std::uint64_t>(state.statement.length);
    // The usual cases: before both areas, or past them.
    if (offset + length <= lorom_table_area || offset >= hirom_table_area + 64) return;
    auto touches = [&](std::uint64_t area) { return offset < area + 64 && area < offset + length; };
    if (touches(lorom_table_area) || touches(hirom_table_area))
        state.checks.area_writes.push_back({offset, length, state.diagnostics.statement});
}

// After the last statement of a pass: a macro definition still open is an
// error; open blocks, conditional levels and macro expansions are warned about.
void check_end_of_pass(AsmState& state);

void warn_label_word(AsmState& state, std::int32_t statement, const StatementFields& fields);

// Pass 3, for a statement with a label: a label word that stands indented and
// without ':' may be a mistyped mnemonic or a macro call without its '.'.
inline void check_label_word(AsmState& state, std::int32_t statement,
                             const StatementFields& fields) {
    const SourcePosition* position = state.sources.find(statement);
    if (position != nullptr && (position->column & indented_label_mark) != 0)
        warn_label_word(state, statement, fields);
}

inline bool word_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

void warn_parameter_in_word(AsmState& state, std::string_view field, std::size_t at,
                            std::size_t length, std::size_t parameter);

// Whether a parameter name found at `at` of a field stands inside a longer
// word: warned about (once per definition and parameter) in pass 3.
inline bool parameter_in_word(std::string_view field, std::size_t at, std::size_t length) {
    return (at > 0 && word_character(field[at - 1])) ||
           (at + length < field.size() && word_character(field[at + length]));
}

// ".HIROM ON" met, in LoROM mode, after statements moved the pc.
void check_hirom_switch(AsmState& state, std::int32_t pc_before);

} // namespace vorn
