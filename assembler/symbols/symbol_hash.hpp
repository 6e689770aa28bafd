// The hash of the symbol table: record numbers by name and module, for the
// names that are not relative labels, so that their lookups need no search.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/asm_state.hpp"
#include "base/short_text.hpp"
#include "symbols/symbol_record.hpp"

inline constexpr std::size_t hash_size = 65536; // a power of two above the largest capacity
inline constexpr std::uint16_t empty_slot = 0xFFFF;

// A name of at most 32 bytes in words of eight, padded with zeros as the
// stored name bytes are: hashed and compared a word at a time.
struct NameWords {
    explicit NameWords(std::string_view name) : length(name.size()), count((name.size() + 7) / 8) {
        copy_short(reinterpret_cast<char*>(words), name.data(), length);
    }

    std::uint64_t words[max_name_length / 8] = {};
    std::size_t length;
    std::size_t count;
};

// Each word is multiplied in and the high half folded down, so that every
// name byte reaches the slot bits.
inline std::size_t hash_of(const NameWords& name, std::uint32_t module) {
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = multiplier ^ module;
    for (std::size_t i = 0; i < name.count; ++i) {
        hash = (hash ^ name.words[i]) * multiplier;
        hash ^= hash >> 32;
    }
    return static_cast<std::size_t>(hash ^ (hash >> 16)) & (hash_size - 1);
}

inline bool holds_name(const std::uint8_t* raw, const NameWords& name, std::uint32_t module) {
    const StoredSymbol stored(raw);
    if (stored.name_length() != name.length || stored.module() != module) return false;
    for (std::size_t i = 0; i < name.count; ++i) {
        std::uint64_t word;
        std::memcpy(&word, stored.name_bytes() + 8 * i, 8);
        if (word != name.words[i]) return false;
    }
    return true;
}

// The slot holding the record of name and module, or the empty slot where it would go.
// The block is that of the records.
inline std::size_t hash_slot_in(const SymbolState& symbols, const std::uint8_t* block,
                                const NameWords& name, std::uint32_t module) {
    for (std::size_t slot = hash_of(name, module);; slot = (slot + 1) & (hash_size - 1)) {
        std::uint16_t number = symbols.hash_slots[slot];
        if (number == empty_slot || holds_name(block + number * symbol_record_size, name, module))
            return slot;
    }
}

inline std::size_t hash_slot(const AsmState& state, const NameWords& name, std::uint32_t module) {
    return hash_slot_in(state.symbols, state.store.block_data(state.symbols.handle), name, module);
}
