#include "symbols/symbol_hash.hpp"

namespace vorn {

namespace {

// Each word is multiplied in and the high half folded down, so that every
// name byte reaches the slot bits.
std::size_t hash_of(const NameWords& name, std::uint32_t module) {
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = multiplier ^ module;
    for (std::size_t i = 0; i < name.count; ++i) {
        hash = (hash ^ name.words[i]) * multiplier;
        hash ^= hash >> 32;
    }
    return static_cast<std::size_t>(hash ^ (hash >> 16)) & (hash_size - 1);
}

bool holds_name(const std::uint8_t* raw, const NameWords& name, std::uint32_t module) {
    const StoredSymbol stored(raw);
    if (stored.name_length() != name.length || stored.module() != module) return false;
    for (std::size_t i = 0; i < name.count; ++i) {
        std::uint64_t word;
        std::memcpy(&word, stored.name_bytes() + 8 * i, 8);
        if (word != name.words[i]) return false;
    }
    return true;
}

} // namespace

// The slot holding the record of name and module, or the empty slot where it would go.
// The block is that of the records.
std::size_t hash_slot_in(const SymbolState& symbols, const std::uint8_t* block,
                         const NameWords& name, std::uint32_t module) {
    for (std::size_t slot = hash_of(name, module);; slot = (slot + 1) & (hash_size - 1)) {
        std::uint16_t number = symbols.hash_slots[slot];
        if (number == empty_slot || holds_name(block + number * symbol_record_size, name, module))
            return slot;
    }
}

} // namespace vorn
