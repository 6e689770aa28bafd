#include "symbols/symbol_table.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/asm_state.hpp"
#include "base/diagnostics.hpp"
#include "symbols/symbol_hash.hpp"
#include "symbols/symbol_index.hpp"

namespace vorn {

namespace {

constexpr std::uint32_t min_capacity = 256;

std::uint16_t module_of(const AsmState& state, std::string_view name) {
    return is_local_name(state, name) ? static_cast<std::uint16_t>(state.modules.current) : 0;
}

// The record of name (in module) first defined at the current statement, if
// it is the one after the record last defined again (see next_definition);
// -1 otherwise, and then the hash or the search decides. A relative label is
// its name, module and statement; any other name is its name and module alone.
std::int32_t expected_definition(AsmState& state, std::string_view name, std::uint32_t module) {
    SymbolState& symbols = state.symbols;
    // Pass 1 defines each record for the first time.
    if (state.pass == 1) return -1;
    if (symbols.next_definition_pass != state.pass) {
        symbols.next_definition_pass = static_cast<std::uint8_t>(state.pass);
        symbols.next_definition = 0;
    }
    std::uint32_t number = symbols.next_definition;
    if (number >= symbols.count) return -1;
    const std::uint8_t* raw = state.store.block_data(symbols.handle) + number * symbol_record_size;
    const StoredSymbol stored(raw);
    if (stored.statement() != state.lines.statement_number || stored.module() != module ||
        stored.name() != name)
        return -1;
    return static_cast<std::int32_t>(number);
}

void check_phase(AsmState& state, std::uint32_t number, std::int32_t value) {
    SymbolState& symbols = state.symbols;
    if (state.pass != 3 || number >= symbols.pass3_read.size() || !symbols.pass3_read[number])
        return;
    if (symbols.pass3_read_value[number] == value) return;
    ErrorCode status = 0;
    diagnose(state, errors::phase_error, status);
}

void note_value(SymbolState& symbols, std::uint32_t number, std::int32_t value, std::uint8_t pass) {
    std::uint64_t& packed = symbols.summaries[number].packed;
    packed = (packed & ~std::uint64_t{0xFFFFFFFFFF}) | static_cast<std::uint32_t>(value) |
             std::uint64_t{pass} << 32;
}

// Pass 3: the first read of a record not yet defined in pass 3 keeps its value.
void note_read(AsmState& state, std::uint32_t number, std::int32_t value, std::uint8_t pass) {
    SymbolState& symbols = state.symbols;
    if (state.pass != 3 || pass == 3) return;
    if (number >= symbols.pass3_read.size()) {
        std::size_t size = std::max<std::size_t>(symbols.count, number + 1);
        symbols.pass3_read.resize(size, 0);
        symbols.pass3_read_value.resize(size, 0);
    }
    if (symbols.pass3_read[number]) return;
    symbols.pass3_read[number] = 1;
    symbols.pass3_read_value[number] = value;
}

// A new record at number count; name is at most 32 bytes. A full table
// grows where the store allows it. The record is written first: past the
// end of the block its place is refused, which gives the fatal report its
// store error text.
std::uint32_t append_record(AsmState& state, std::string_view name, std::uint32_t module,
                            std::int32_t value, std::uint8_t size_code) {
    SymbolState& symbols = state.symbols;
    std::uint32_t number = symbols.count;
    std::size_t end = (static_cast<std::size_t>(number) + 1) * symbol_record_size;
    if ((number >= symbols.capacity || end > symbols.block_bytes) && symbols.allocated &&
        end <= std::numeric_limits<std::uint32_t>::max() / 2 &&
        state.store.grow(symbols.handle, end)) {
        symbols.block_bytes = state.store.block_size(symbols.handle);
        symbols.capacity = std::max<std::uint32_t>(
            symbols.capacity, symbols.block_bytes / static_cast<std::uint32_t>(symbol_record_size));
    }
    std::uint8_t* bytes =
        state.store.place(symbol_record_size, symbols.handle,
                          number * static_cast<std::uint32_t>(symbol_record_size));
    if (bytes == nullptr) store_failure(state);
    SymbolSlot(bytes).write(static_cast<std::uint16_t>(module), name, value, size_code,
                            static_cast<std::uint8_t>(state.pass), state.lines.statement_number);
    if (number >= symbols.capacity) store_failure(state);
    if (number >= symbols.summaries.size() &&
        !symbols.summaries.grow(std::max<std::size_t>(1024, 2 * symbols.summaries.size())))
        throw std::bad_alloc();
    SymbolSummary& summary = symbols.summaries[number];
    summary.packed = std::uint64_t{name.size()} << 40 | std::uint64_t{module & 0xFFFF} << 48;
    summary.head = NameWords(name).words[0];
    note_value(symbols, number, value, static_cast<std::uint8_t>(state.pass));
    ++symbols.count;
    return number;
}

// A new record placed in the index at once: the position, or the one's
// complement of the position of the entry with an equal key.
std::int32_t insert_indexed(AsmState& state, std::string_view name, std::int32_t value,
                            std::uint8_t size_code) {
    std::uint32_t module = module_of(state, name);
    Probe probe(name, module, state.lines.statement_number, true);
    std::uint32_t position = search_position(state, probe, false);
    std::uint32_t entries = indexed_count(state.symbols);
    if (position < entries && compare_entry(state, position, probe) == 0)
        return ~static_cast<std::int32_t>(position);
    reserve_hash_slot(state);
    std::uint32_t number = append_record(state, name, module, value, size_code);
    place_in_index(state.symbols, position, number);
    if (!is_relative_name(name))
        state.symbols.hash_slots[hash_slot(state, NameWords(name), module)] = number;
    return static_cast<std::int32_t>(position);
}

// A new record of a name that is no relative label and in no record yet, left
// pending; slot is the empty hash slot where the name goes. Its key begins
// with the name, or for an empty name (module 0) with the blank of the module
// column.
void defer_record(AsmState& state, std::string_view name, std::uint32_t module, std::int32_t value,
                  std::uint8_t size_code, std::size_t slot) {
    SymbolState& symbols = state.symbols;
    std::uint32_t number = append_record(state, name, module, value, size_code);
    symbols.hash_slots[slot] = number;
    symbols.pending.push_back(number);
    unsigned char first = name.empty() ? ' ' : static_cast<unsigned char>(name[0]);
    if (first < '+') ++symbols.pending_before_plus;
    if (first < '-') ++symbols.pending_before_minus;
}

} // namespace

std::array<std::uint8_t, symbol_record_size> SymbolRecord::encode() const {
    std::array<std::uint8_t, symbol_record_size> bytes{};
    SymbolSlot(bytes.data())
        .write(module, name.view().substr(0, std::min(name.size(), max_name_length)), value,
               size_code, pass, statement);
    return bytes;
}

SymbolRecord SymbolRecord::decode(const std::uint8_t* bytes) {
    SymbolRecord record;
    StoredSymbol(bytes).decode_into(record);
    return record;
}

bool is_local_name(const AsmState& state, std::string_view name) {
    if (name.empty()) return false;
    char first = name[0];
    return first == '+' || first == '-' || first == state.modules.local_symbol_char;
}

bool init_symbol_table(AsmState& state) {
    SymbolState& symbols = state.symbols;
    std::uint32_t capacity = static_cast<std::uint32_t>(state.store.largest_free_kb()) * 1024 /
                             static_cast<std::uint32_t>(symbol_record_size);
    capacity = std::min(capacity, max_symbols);
    capacity = capacity * symbol_record_size / 1024 * 1024 / symbol_record_size;
    symbols.capacity = capacity;
    if (capacity < min_capacity) return false;
    auto kilobytes = static_cast<std::uint16_t>(capacity * symbol_record_size / 1024);
    if (state.store.largest_free_kb() < kilobytes || kilobytes == 0) {
        symbols.capacity = 0;
        return false;
    }
    // Sized by what the program defines, as it defines it.
    symbols.index.clear();
    symbols.hash_slots.clear();
    symbols.pass3_read_value.clear();
    symbols.pass3_read.clear();
    symbols.next_definition = 0;
    symbols.next_definition_pass = 0;
    symbols.summaries.clear();
    symbols.pending.clear();
    symbols.pending_before_plus = 0;
    symbols.pending_before_minus = 0;
    symbols.label_lookup_count = 0;
    symbols.search_ends.fill(0);
    if (!state.store.alloc(kilobytes, symbols.handle)) {
        symbols.capacity = 0;
        return false;
    }
    symbols.allocated = true;
    symbols.block_bytes = static_cast<std::uint32_t>(kilobytes) * 1024;
    symbols.count = 0;
    return true;
}

void prefer_huge_symbol_records(AsmState& state) {
    const auto stored = static_cast<std::uint64_t>(std::max(state.options.statements_stored, 0));
    if (state.symbols.allocated && huge_pages_pay(stored / 4 * symbol_record_size))
        state.store.prefer_huge_pages(state.symbols.handle);
}

void release_symbol_table(AsmState& state) {
    SymbolState& symbols = state.symbols;
    if (symbols.allocated) state.store.free(symbols.handle);
    symbols.allocated = false;
    symbols.handle = 0;
    std::vector<std::uint32_t>().swap(symbols.index);
    std::vector<std::uint32_t>().swap(symbols.hash_slots);
    std::vector<std::int32_t>().swap(symbols.pass3_read_value);
    std::vector<std::uint8_t>().swap(symbols.pass3_read);
    symbols.summaries.clear();
    std::vector<std::uint32_t>().swap(symbols.pending);
}

std::uint32_t record_number_at(AsmState& state, std::uint32_t position) {
    SymbolState& symbols = state.symbols;
    if (!symbols.pending.empty()) {
        if (symbols.label_lookup_count == symbols.count &&
            position == symbols.label_lookup_position)
            return symbols.label_lookup_number;
        merge_pending(state);
    }
    return position < symbols.index.size() ? indexed_number(symbols, position)
                                           : unused_record_number(symbols);
}

SymbolRecord read_symbol_at(AsmState& state, std::uint32_t position) {
    merge_pending(state);
    return SymbolRecord::decode(record_at(state, position));
}

namespace {

// Lowest position of the index whose name and module match, or -1.
std::int32_t lowest_indexed(AsmState& state, std::string_view name) {
    if (indexed_count(state.symbols) == 0) return -1;
    Probe probe = run_probe(name, module_of(state, name));
    std::uint32_t position = search_position(state, probe, false);
    if (position >= indexed_count(state.symbols) || compare_entry(state, position, probe) != 0)
        return -1;
    return static_cast<std::int32_t>(position);
}

} // namespace

std::int32_t find_symbol(AsmState& state, std::string_view name, SymbolRecord* found) {
    merge_pending(state);
    std::int32_t position = lowest_indexed(state, name);
    if (position >= 0 && found)
        StoredSymbol(record_at(state, static_cast<std::uint32_t>(position))).decode_into(*found);
    return position;
}

namespace {

// The record of a name that is no relative label, through the hash, or -1;
// block is that of the records.
[[gnu::always_inline]] inline std::int32_t
hashed_record(const AsmState& state, const std::uint8_t* block, std::string_view name) {
    // A reference longer than a stored name finds nothing.
    if (name.size() > max_name_length) return -1;
    const SymbolState& symbols = state.symbols;
    if (symbols.hash_slots.empty()) return -1;
    std::uint32_t number =
        symbols.hash_slots[hash_slot_in(symbols, block, NameWords(name), module_of(state, name))];
    return number == empty_slot ? -1 : static_cast<std::int32_t>(number);
}

} // namespace

std::int32_t find_symbol_record(AsmState& state, std::string_view name, SymbolRecord* found) {
    if (state.symbols.count == 0 || name.empty()) return -1;
    if (is_relative_name(name)) {
        // Relative labels are never pending: the index alone holds them.
        std::int32_t position = lowest_indexed(state, name);
        if (position < 0) return -1;
        auto at = static_cast<std::uint32_t>(position);
        if (found) StoredSymbol(record_at(state, at)).decode_into(*found);
        return static_cast<std::int32_t>(indexed_number(state.symbols, at));
    }
    const std::uint8_t* block = state.store.block_data(state.symbols.handle);
    std::int32_t number = hashed_record(state, block, name);
    if (number >= 0 && found) StoredSymbol(block + number * symbol_record_size).decode_into(*found);
    return number;
}

bool read_symbol_record(const AsmState& state, std::uint32_t record_number, SymbolRecord& found) {
    if (record_number >= state.symbols.count) return false;
    const std::uint8_t* block = state.store.block_data(state.symbols.handle);
    StoredSymbol(block + record_number * symbol_record_size).decode_into(found);
    return true;
}

std::int32_t read_named_symbol(AsmState& state, std::string_view name, std::int32_t& value) {
    if (state.symbols.count == 0 || name.empty()) return -1;
    // The hash and the record read from one view of the block.
    const std::uint8_t* block = state.store.block_data(state.symbols.handle);
    std::int32_t number = hashed_record(state, block, name);
    if (number < 0) return -1;
    // Value and pass as the record holds them, from its summary.
    const std::uint64_t packed = state.symbols.summaries[static_cast<std::uint32_t>(number)].packed;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(packed));
    note_read(state, static_cast<std::uint32_t>(number), value, static_cast<std::uint8_t>(packed >> 32));
    return number;
}

std::int32_t find_relative_label(AsmState& state, std::string_view name, SymbolRecord* found) {
    SymbolState& symbols = state.symbols;
    if (symbols.count == 0 || !is_relative_name(name)) return -1;
    std::uint16_t module = module_of(state, name);
    Probe full_probe(name, module, state.lines.statement_number, true);
    Probe run_only = run_probe(name, module);
    // The run of this name and module is in statement order: the entry just
    // before the current statement's key is the nearest '-' label, the one
    // just after it the next '+' label. Any key between a label of the run and
    // the current statement's key shares their name and module column, so it
    // is a relative label too and no pending record comes between: the index
    // alone decides.
    std::uint32_t after = search_position(state, full_probe, true);
    if (name[0] == '-' && after == 0) return -1;
    std::uint32_t position = name[0] == '-' ? after - 1 : after;
    if (position >= indexed_count(symbols) || compare_entry(state, position, run_only) != 0)
        return -1;
    if (found) StoredSymbol(record_at(state, position)).decode_into(*found);
    // A pending key never begins with '+' or '-', so its first byte alone
    // tells whether it sorts before the label.
    std::uint32_t before =
        name[0] == '+' ? symbols.pending_before_plus : symbols.pending_before_minus;
    symbols.label_lookup_position = position + before;
    symbols.label_lookup_number = indexed_number(symbols, position);
    symbols.label_lookup_count = symbols.count;
    return static_cast<std::int32_t>(symbols.label_lookup_position);
}

std::int32_t insert_symbol(AsmState& state, SymbolRecord record) {
    record.name.truncate(max_name_length);
    merge_pending(state);
    return insert_indexed(state, record.name.view(), record.value, record.size_code);
}

std::uint32_t define_symbol(AsmState& state, std::string_view name, std::int32_t value,
                            std::uint8_t size_code) {
    name = name.substr(0, std::min(name.size(), max_name_length));
    // A name defined again where it was first defined is most often the
    // record expected next, any other known name but a relative label is
    // found through the hash: neither needs a search.
    SymbolState& symbols = state.symbols;
    bool relative = is_relative_name(name);
    std::uint32_t module = module_of(state, name);
    std::int32_t known = expected_definition(state, name, module);
    if (known < 0 && !relative) {
        reserve_hash_slot(state);
        std::size_t slot = hash_slot(state, NameWords(name), module);
        if (symbols.hash_slots[slot] == empty_slot) {
            // No record has this name and module, so none has an equal key.
            defer_record(state, name, module, value, size_code, slot);
            return symbols.count - 1;
        }
        known = static_cast<std::int32_t>(symbols.hash_slots[slot]);
    }
    std::uint32_t number;
    if (known >= 0) {
        number = static_cast<std::uint32_t>(known);
    } else {
        std::int32_t result = insert_indexed(state, name, value, size_code);
        if (result >= 0) return symbols.count - 1;
        number = indexed_number(symbols, static_cast<std::uint32_t>(~result));
    }
    redefine_symbol(state, number, value);
    return number;
}

void redefine_symbol(AsmState& state, std::uint32_t number, std::int32_t value) {
    // Only the value and the pass change: they are rewritten in place, the
    // size code between them as it was.
    SymbolState& symbols = state.symbols;
    std::uint32_t offset = number * static_cast<std::uint32_t>(symbol_record_size);
    bool same_pass = static_cast<std::uint8_t>(symbols.summaries[number].packed >> 32) == state.pass;
    if (same_pass) {
        ErrorCode status = 0;
        diagnose(state, errors::duplicate_symbol, status);
    } else {
        check_phase(state, number, value);
    }
    std::uint8_t* stored = state.store.place(symbol_record_size, symbols.handle, offset);
    if (stored == nullptr) store_failure(state);
    // A record defined again where it was first defined: the next one is
    // expected after it, however it was found (a statement plan keeps it).
    if (StoredSymbol(stored).statement() == state.lines.statement_number) {
        symbols.next_definition = number + 1;
        symbols.next_definition_pass = static_cast<std::uint8_t>(state.pass);
    }
    SymbolSlot slot(stored);
    slot.set_value(value);
    if (!same_pass) slot.set_pass(static_cast<std::uint8_t>(state.pass));
    note_value(symbols, number, value, static_cast<std::uint8_t>(state.pass));
}

void define_symbol(AsmState& state, SymbolRecord record) {
    define_symbol(state, record.name.view(), record.value, record.size_code);
}

void note_symbol_read(AsmState& state, std::uint32_t number, const SymbolRecord& record) {
    note_read(state, number, record.value, record.pass);
}

void note_early_read(AsmState& state, std::uint32_t number, std::int32_t value) {
    note_read(state, number, value, 0);
}

} // namespace vorn
