#include "symbols/symbol_hash.hpp"

#include <algorithm>

namespace vorn {

namespace {

// Length, module and the first 8 bytes are compared in the record's summary;
// only a longer name reads the record itself.
bool holds_name(const SymbolState& symbols, const std::uint8_t* block, std::uint32_t number,
                const NameWords& name, std::uint32_t module) {
    const SymbolSummary& summary = symbols.summaries[number];
    if (summary.packed >> 40 != (name.length | std::uint64_t{module} << 8) ||
        summary.head != name.words[0])
        return false;
    const StoredSymbol stored(block + std::size_t{number} * symbol_record_size);
    for (std::size_t i = 1; i < name.count; ++i) {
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
    std::size_t mask = symbols.hash_slots.size() - 1;
    for (std::size_t slot = first_hash_slot(name, module, mask);; slot = (slot + 1) & mask) {
        std::uint32_t number = symbols.hash_slots[slot];
        if (number == empty_slot || holds_name(symbols, block, number, name, module))
            return slot;
    }
}

void reserve_hash_slot(AsmState& state) {
    SymbolState& symbols = state.symbols;
    std::size_t size = symbols.hash_slots.size();
    if (size >= initial_hash_size && 2 * (static_cast<std::size_t>(symbols.count) + 1) <= size)
        return;
    // The first size is about what the statements stored could define: one
    // symbol for every four of them.
    std::size_t first = initial_hash_size;
    while (first < static_cast<std::size_t>(std::max(state.options.statements_stored, 0)) / 2)
        first *= 2;
    std::size_t grown = size == 0 ? first : 2 * size;
    while (2 * (static_cast<std::size_t>(symbols.count) + 1) > grown)
        grown *= 2;
    symbols.hash_slots.assign(grown, empty_slot);
    // Every record but those of relative labels goes in again.
    const std::uint8_t* block = state.store.block_data(symbols.handle);
    for (std::uint32_t number = 0; number < symbols.count; ++number) {
        const std::uint8_t* raw = block + number * symbol_record_size;
        const StoredSymbol stored(raw);
        std::string_view name = stored.name();
        if (!name.empty() && (name[0] == '+' || name[0] == '-')) continue;
        symbols.hash_slots[hash_slot_in(symbols, block, NameWords(name), stored.module())] = number;
    }
}

} // namespace vorn
