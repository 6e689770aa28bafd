// The sorted index of the symbol table: record numbers in key order,
// searched by symbol key, and the merge that joins the records left pending
// to it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/asm_state.hpp"
#include "symbols/symbol_record.hpp"

namespace vorn {

inline bool is_relative_name(std::string_view name) {
    return !name.empty() && (name[0] == '+' || name[0] == '-');
}

// What a search compares entries with: the fields of a key, and the first 32
// name bytes in a buffer that can be read eight bytes at a time.
struct Probe {
    Probe(std::string_view name_text, std::uint32_t module_number, std::int32_t statement_number,
          bool with_statement_column)
        : name(name_text), module(module_number), statement(statement_number),
          with_statement(with_statement_column) {
        std::memcpy(head, name.data(), std::min(name.size(), max_name_length));
    }

    std::string_view name;
    std::uint32_t module;
    std::int32_t statement;
    bool with_statement;
    char head[max_name_length] = {};
};

// The probe's name and module only (no statement).
inline Probe run_probe(std::string_view name, std::uint32_t module) {
    return Probe(name, module, 0, false);
}

// Positions of the index hold the records that are not pending.
inline std::uint32_t indexed_count(const SymbolState& symbols) {
    return symbols.count - static_cast<std::uint32_t>(symbols.pending.size());
}

// The record number at a position of the index (below indexed_count).
inline std::uint32_t indexed_number(const SymbolState& symbols, std::uint32_t position) {
    return symbols.index[position];
}

// What a position past the index reads as: one past the largest record number
// the table can hold.
inline std::uint32_t unused_record_number(const SymbolState& symbols) {
    return std::max(max_symbols, symbols.capacity);
}

// The stored record at a position of the index, in place; an unused position
// or one past the block is a fatal store error.
const std::uint8_t* record_at(AsmState& state, std::uint32_t position);

// The order of the entry's key and the probe's key; only the sign counts.
int compare_record(const std::uint8_t* raw, const Probe& probe);

inline int compare_entry(AsmState& state, std::uint32_t position, const Probe& probe) {
    return compare_record(record_at(state, position), probe);
}

// First position of the index whose key is not below probe (or, with
// after_equal, above it).
std::uint32_t search_position(AsmState& state, const Probe& probe, bool after_equal);

// Puts number into the index at position; the entries from there move up one.
void place_in_index(SymbolState& symbols, std::uint32_t position, std::uint32_t number);

void merge_pending_records(AsmState& state);

// Joins the records left pending, if any, to the index.
inline void merge_pending(AsmState& state) {
    if (!state.symbols.pending.empty()) merge_pending_records(state);
}

} // namespace vorn
