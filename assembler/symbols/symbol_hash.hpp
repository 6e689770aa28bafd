// The hash of the symbol table: record numbers by name and module, for the
// names that are not relative labels, so that their lookups need no search.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/asm_state.hpp"
#include "base/short_text.hpp"
#include "symbols/symbol_record.hpp"

namespace vorn {

inline constexpr std::size_t initial_hash_size = 1024; // a power of two
inline constexpr std::uint32_t empty_slot = 0xFFFFFFFF;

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

// The first slot the hash tries for name and module: each word is
// multiplied in and the high half folded down, so that every name byte
// reaches the slot bits.
inline std::size_t first_hash_slot(const NameWords& name, std::uint32_t module, std::size_t mask) {
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = multiplier ^ module;
    for (std::size_t i = 0; i < name.count; ++i) {
        hash = (hash ^ name.words[i]) * multiplier;
        hash ^= hash >> 32;
    }
    return static_cast<std::size_t>(hash ^ (hash >> 16)) & mask;
}

// The slot holding the record of name and module, or the empty slot where it
// would go. The block is that of the records.
std::size_t hash_slot_in(const SymbolState& symbols, const std::uint8_t* block,
                         const NameWords& name, std::uint32_t module);

inline std::size_t hash_slot(const AsmState& state, const NameWords& name, std::uint32_t module) {
    return hash_slot_in(state.symbols, state.store.block_data(state.symbols.handle), name, module);
}

// Makes room in the hash for one more record: doubles it when it would be
// more than half full. Slots found before are invalid afterwards.
void reserve_hash_slot(AsmState& state);

} // namespace vorn
