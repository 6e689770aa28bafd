// The sorted symbol table: fixed-size records in the store, a sorted index of
// record numbers in two byte planes, binary search by symbol key. Names that
// are not relative labels are found through a hash; their new records join
// the index only when a position is first asked for.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/asm_state.hpp"
#include "base/short_text.hpp"
#include "symbols/symbol_record.hpp"

namespace vorn {

struct AsmState;

// A name is local when it begins with '+', '-' or the local-symbol character.
bool is_local_name(const AsmState& state, std::string_view name);

// name + module right-aligned in 5 columns (+ statement in 7 for '+'/'-' names).
ShortText symbol_key(const SymbolRecord& record, bool with_statement);

bool init_symbol_table(AsmState& state);
// Once the source is stored, before any symbol is: a program whose statements
// will define records past 512 KB (one for every four statements) has them
// on a huge page where the system offers them.
void prefer_huge_symbol_records(AsmState& state);
void release_symbol_table(AsmState& state);

// Positions are those of the table in key order; reading one may first join
// the records still pending to the index.
std::uint32_t record_number_at(AsmState& state, std::uint32_t position);
SymbolRecord read_symbol_at(AsmState& state, std::uint32_t position);

// Lowest position whose name and module match, or -1; fills found on success.
// Only the record: record_number is the record's number, or -1.
std::int32_t find_symbol_record(AsmState& state, std::string_view name, SymbolRecord* found);
// The record of that number, as find_symbol_record fills it; false when
// there is none.
bool read_symbol_record(const AsmState& state, std::uint32_t record_number, SymbolRecord& found);
std::int32_t find_symbol(AsmState& state, std::string_view name, SymbolRecord* found = nullptr);
// The label a relative reference ('+' or '-' name) at the current statement
// means: the nearest '-' label at or before it, or the first '+' label after
// it, among the labels of that name in the name's module; -1 when none.
std::int32_t find_relative_label(AsmState& state, std::string_view name,
                                 SymbolRecord* found = nullptr);
// Position of the new symbol, or the one's complement of an equal entry's.
std::int32_t insert_symbol(AsmState& state, SymbolRecord record);
// The redefinition protocol for labels, equates and macro names (151, 152).
void define_symbol(AsmState& state, SymbolRecord record);
// The same for a name (cut at 32), its value and size code; returns the
// number of the record defined.
std::uint32_t define_symbol(AsmState& state, std::string_view name, std::int32_t value,
                            std::uint8_t size_code);
// The redefinition of the record a name defined at this statement found
// before, with the same checks: what define_symbol does once it has the record.
void redefine_symbol(AsmState& state, std::uint32_t record_number, std::int32_t value);

// Pass 3: remembers the value a statement read for a record (by its number),
// so that a later definition with another value reports a phase error.
void note_symbol_read(AsmState& state, std::uint32_t record_number, const SymbolRecord& record);

// The two fields an expression reads of a record.
struct SymbolReading {
    std::int32_t value = 0;
    std::uint8_t pass = 0;
};
// Pass 3, a record read that was not yet defined in this pass: the value
// read is kept, as note_symbol_read keeps it.
void note_early_read(AsmState& state, std::uint32_t record_number, std::int32_t value);
// Value and pass of a record, read beside the records (the read of every
// cached symbol term, so inline), and the read noted as note_symbol_read
// notes it.
inline SymbolReading read_symbol_value(AsmState& state, std::uint32_t record_number) {
    std::uint64_t packed = state.symbols.summaries[record_number].packed;
    SymbolReading read{static_cast<std::int32_t>(static_cast<std::uint32_t>(packed)),
                       static_cast<std::uint8_t>(packed >> 32)};
    if (state.pass == 3 && read.pass != 3) [[unlikely]]
        note_early_read(state, record_number, read.value);
    return read;
}
// For a name that is no relative label: the record number as find_symbol_record
// gives it, and the record's value read as read_symbol_value reads it.
std::int32_t read_named_symbol(AsmState& state, std::string_view name, std::int32_t& value);

} // namespace vorn
