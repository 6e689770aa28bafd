#include "symbols/symbol_table.hpp"

#include <algorithm>
#include <cstring>

#include "base/asm_state.hpp"
#include "base/diagnostics.hpp"

namespace {

constexpr std::uint8_t unused_high_byte = 160; // every unused position reads as record 40960
constexpr std::uint32_t min_capacity = 256;
constexpr int module_columns = 5;
constexpr int statement_columns = 7;
// Statements beyond this many keep no definition hint.
constexpr std::int32_t max_hinted_statements = 1 << 22;

// A symbol key in a fixed buffer: name (at most 255 bytes for a lookup text)
// + module in 5 columns + statement in 7 columns.
struct KeyBuffer {
    char text[ShortText::max_length + module_columns + statement_columns + 10];
    std::size_t length = 0;

    void append(std::string_view part) {
        std::memcpy(text + length, part.data(), part.size());
        length += part.size();
    }
    // Decimal right-aligned in width columns, left-padded with spaces; wider
    // numbers keep all their digits.
    void append_number(std::uint32_t number, int width) {
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number != 0);
        for (int i = count; i < width; ++i)
            text[length++] = ' ';
        while (count > 0)
            text[length++] = digits[--count];
    }
    std::string_view view() const { return std::string_view(text, length); }
};

bool is_relative_name(std::string_view name) {
    return !name.empty() && (name[0] == '+' || name[0] == '-');
}

std::uint16_t module_of(const AsmState& state, std::string_view name) {
    return is_local_name(state, name) ? static_cast<std::uint16_t>(state.modules.current) : 0;
}

void build_key(KeyBuffer& key, std::string_view name, std::uint32_t module, std::int32_t statement,
               bool with_statement) {
    key.length = 0;
    key.append(name);
    key.append_number(module, module_columns);
    if (with_statement && is_relative_name(name))
        key.append_number(static_cast<std::uint32_t>(statement), statement_columns);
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
Probe run_probe(std::string_view name, std::uint32_t module) {
    return Probe(name, module, 0, false);
}

// Positions of the index hold the records that are not pending.
std::uint32_t indexed_count(const SymbolState& symbols) {
    return symbols.count - static_cast<std::uint32_t>(symbols.pending.size());
}

std::uint32_t indexed_number(const SymbolState& symbols, std::uint32_t position) {
    return static_cast<std::uint32_t>(symbols.index_high[position]) * 256 +
           symbols.index_low[position];
}

// The stored record at a position of the index, in place; an unused position
// or one past the block is a fatal store error.
const std::uint8_t* record_at(AsmState& state, std::uint32_t position) {
    std::uint32_t number =
        position < max_symbols ? indexed_number(state.symbols, position) : max_symbols;
    if (number >= max_symbols) store_failure(state);
    const std::uint8_t* raw =
        state.store.view(symbol_record_size, state.symbols.handle,
                         number * static_cast<std::uint32_t>(symbol_record_size));
    if (raw == nullptr) store_failure(state);
    return raw;
}

// The order of the built keys, for the rare entries whose fields do not decide it.
[[gnu::noinline]] int compare_keys(std::string_view name, std::uint32_t module,
                                   std::int32_t statement, const Probe& probe) {
    KeyBuffer key;
    build_key(key, name, module, statement, probe.with_statement);
    KeyBuffer probe_key;
    build_key(probe_key, probe.name, probe.module, probe.statement, probe.with_statement);
    return key.view().compare(probe_key.view());
}

// The order of the entry's key and the probe's key, from the fields where they
// decide it as the key bytes would; the keys themselves where they might not.
// Only the sign of the result counts.
int compare_record(const std::uint8_t* raw, const Probe& probe) {
    const StoredSymbol stored(raw);
    std::string_view name = stored.name();
    std::size_t length = name.size();
    std::uint32_t module = stored.module();
    std::int32_t statement = stored.statement();
    std::size_t common = std::min(length, probe.name.size());
    // Eight bytes at a time (a stored name has 32 bytes, the probe's head as
    // many); in the first word that differs, byte by byte.
    std::size_t same = 0;
    while (same < common) {
        std::uint64_t stored_word;
        std::uint64_t probe_word;
        std::memcpy(&stored_word, name.data() + same, 8);
        std::memcpy(&probe_word, probe.head + same, 8);
        if (stored_word != probe_word) {
            while (name.data()[same] == probe.head[same])
                ++same;
            break;
        }
        same += 8;
    }
    if (same < common)
        return static_cast<unsigned char>(name[same]) < static_cast<unsigned char>(probe.head[same])
                   ? -1
                   : 1;
    auto slow = [&] { return compare_keys(name, module, statement, probe); };
    if (length != probe.name.size()) {
        // The shorter key goes on with its module column, which starts with a
        // blank below 10000.
        bool entry_shorter = length < probe.name.size();
        std::uint32_t short_module = entry_shorter ? module : probe.module;
        if (short_module >= 10000) return slow();
        unsigned char next =
            static_cast<unsigned char>(entry_shorter ? probe.name[length] : name[common]);
        if (next == ' ') return slow();
        bool blank_first = ' ' < next;
        return entry_shorter == blank_first ? -1 : 1;
    }
    if (module != probe.module) return module < probe.module ? -1 : 1;
    if (!probe.with_statement || !is_relative_name(name)) return 0;
    if (statement < 0 || probe.statement < 0 || statement > 9999999 || probe.statement > 9999999)
        return slow();
    return statement == probe.statement ? 0 : (statement < probe.statement ? -1 : 1);
}

int compare_entry(AsmState& state, std::uint32_t position, const Probe& probe) {
    return compare_record(record_at(state, position), probe);
}

// First position of the index whose key is not below probe (or, with
// after_equal, above it). Searches for names of one first byte and length
// tend to land near each other (the labels of a run, in statement order, and
// modules in source order), so the search gallops out from where the last
// such search ended and then halves the range it has bracketed. The store is
// checked once, as the first read would check it; the records of the index
// are then read in place.
std::uint32_t search_position(AsmState& state, const Probe& probe, bool after_equal) {
    SymbolState& symbols = state.symbols;
    std::uint32_t entries = indexed_count(symbols);
    if (entries == 0) return 0;
    if (state.store.view(symbol_record_size, symbols.handle, 0) == nullptr) store_failure(state);
    const std::uint8_t* block = state.store.block_data(symbols.handle);
    // Whether the entry at position comes before the answer.
    auto before = [&](std::uint32_t position) {
        int order =
            compare_record(block + indexed_number(symbols, position) * symbol_record_size, probe);
        return order < 0 || (after_equal && order == 0);
    };
    std::size_t first = probe.name.empty() ? 0 : static_cast<unsigned char>(probe.name[0]);
    std::uint32_t& last =
        symbols.search_ends[first * 4 + std::min<std::size_t>(probe.name.size(), 3)];
    std::uint32_t start = std::min(last, entries - 1);
    // Positions below low come before the answer, those from high on do not.
    std::uint32_t low;
    std::uint32_t high;
    std::uint32_t step = 1;
    if (before(start)) {
        low = start + 1;
        while (start + step < entries && before(start + step)) {
            low = start + step + 1;
            step *= 2;
        }
        high = std::min(start + step, entries);
    } else {
        high = start;
        while (step <= start && !before(start - step)) {
            high = start - step;
            step *= 2;
        }
        low = step <= start ? start - step + 1 : 0;
    }
    while (low < high) {
        std::uint32_t middle = low + (high - low) / 2;
        if (before(middle))
            low = middle + 1;
        else
            high = middle;
    }
    last = low;
    return low;
}

void set_index(SymbolState& symbols, std::uint32_t position, std::uint32_t number) {
    symbols.index_low[position] = static_cast<std::uint8_t>(number & 0xFF);
    symbols.index_high[position] = static_cast<std::uint8_t>(number >> 8);
}

// Puts number into the index of entries entries at position; the entries from
// there move up one.
void place_in_index(SymbolState& symbols, std::uint32_t entries, std::uint32_t position,
                    std::uint32_t number) {
    std::size_t tail = entries - position;
    std::memmove(symbols.index_low.data() + position + 1, symbols.index_low.data() + position,
                 tail);
    std::memmove(symbols.index_high.data() + position + 1, symbols.index_high.data() + position,
                 tail);
    set_index(symbols, position, number);
}

// The probe of a stored record's full key.
Probe record_probe(const std::uint8_t* raw) {
    const StoredSymbol stored(raw);
    return Probe(stored.name(), stored.module(), stored.statement(), true);
}

// Joins the pending records to the index: sorted among themselves, then merged
// from the back, so that each index entry moves once. Keys are distinct: a
// pending record's name was in no record when it was defined.
void merge_pending(AsmState& state) {
    SymbolState& symbols = state.symbols;
    std::vector<std::uint16_t>& pending = symbols.pending;
    if (pending.empty()) return;
    const std::uint8_t* block = state.store.block_data(symbols.handle);
    auto raw_of = [block](std::uint32_t number) { return block + number * symbol_record_size; };
    std::sort(pending.begin(), pending.end(), [&](std::uint16_t a, std::uint16_t b) {
        return compare_record(raw_of(a), record_probe(raw_of(b))) < 0;
    });
    std::uint32_t from = indexed_count(symbols);
    std::uint32_t to = symbols.count;
    for (std::size_t j = pending.size(); j-- > 0;) {
        Probe probe = record_probe(raw_of(pending[j]));
        while (from > 0 && compare_record(raw_of(indexed_number(symbols, from - 1)), probe) > 0) {
            --from;
            --to;
            set_index(symbols, to, indexed_number(symbols, from));
        }
        --to;
        set_index(symbols, to, pending[j]);
    }
    pending.clear();
    symbols.pending_before_plus = 0;
    symbols.pending_before_minus = 0;
}

constexpr std::size_t hash_size = 65536; // a power of two above the largest capacity
constexpr std::uint16_t empty_slot = 0xFFFF;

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

std::size_t hash_slot(const AsmState& state, const NameWords& name, std::uint32_t module) {
    return hash_slot_in(state.symbols, state.store.block_data(state.symbols.handle), name, module);
}

// The record of name (in module) first defined at the current statement, as
// the statement's hint names it; -1 when there is no hint or the record is not
// that one (then the hash or the search decides). A relative label is its
// name, module and statement; any other name is its name and module alone.
std::int32_t hinted_definition(const AsmState& state, std::string_view name, std::uint32_t module) {
    const SymbolState& symbols = state.symbols;
    std::int32_t statement = state.lines.statement_number;
    if (statement < 0 || static_cast<std::size_t>(statement) >= symbols.definition_hints.size())
        return -1;
    std::uint32_t hint = symbols.definition_hints[static_cast<std::size_t>(statement)];
    if (hint == 0 || hint > symbols.count) return -1;
    std::uint32_t number = hint - 1;
    const std::uint8_t* raw = state.store.block_data(symbols.handle) + number * symbol_record_size;
    const StoredSymbol stored(raw);
    if (stored.module() != module || stored.statement() != statement || stored.name() != name)
        return -1;
    return static_cast<std::int32_t>(number);
}

void remember_definition(AsmState& state, std::uint32_t number) {
    std::vector<std::uint16_t>& hints = state.symbols.definition_hints;
    std::int32_t statement = state.lines.statement_number;
    if (statement < 0 || statement >= max_hinted_statements) return;
    auto index = static_cast<std::size_t>(statement);
    if (index >= hints.size()) hints.resize(std::max(index + 1, 2 * hints.size()), 0);
    hints[index] = static_cast<std::uint16_t>(number + 1);
}

void check_phase(AsmState& state, std::uint32_t number, std::int32_t value) {
    SymbolState& symbols = state.symbols;
    if (state.pass != 3 || number >= symbols.pass3_read.size() || !symbols.pass3_read[number])
        return;
    if (symbols.pass3_read_value[number] == value) return;
    ErrorCode status = 0;
    diagnose(state, errors::phase_error, status);
}

// Pass 3: the first read of a record not yet defined in pass 3 keeps its value.
void note_read(AsmState& state, std::uint32_t number, std::int32_t value, std::uint8_t pass) {
    SymbolState& symbols = state.symbols;
    if (state.pass != 3 || pass == 3) return;
    if (number >= symbols.pass3_read.size() || symbols.pass3_read[number]) return;
    symbols.pass3_read[number] = 1;
    symbols.pass3_read_value[number] = value;
}

// A new record at number count; name is at most 32 bytes. The record is
// written first: past the end of the block its place is refused, which gives
// the fatal report its store error text.
std::uint32_t append_record(AsmState& state, std::string_view name, std::uint32_t module,
                            std::int32_t value, std::uint8_t size_code) {
    SymbolState& symbols = state.symbols;
    std::uint32_t number = symbols.count;
    std::uint8_t* bytes =
        state.store.place(symbol_record_size, symbols.handle,
                          number * static_cast<std::uint32_t>(symbol_record_size));
    if (bytes == nullptr) store_failure(state);
    SymbolSlot(bytes).write(static_cast<std::uint16_t>(module), name, value, size_code,
                            static_cast<std::uint8_t>(state.pass), state.lines.statement_number);
    if (number >= symbols.capacity) store_failure(state);
    ++symbols.count;
    remember_definition(state, number);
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
    std::uint32_t number = append_record(state, name, module, value, size_code);
    place_in_index(state.symbols, entries, position, number);
    if (!is_relative_name(name))
        state.symbols.hash_slots[hash_slot(state, NameWords(name), module)] =
            static_cast<std::uint16_t>(number);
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
    symbols.hash_slots[slot] = static_cast<std::uint16_t>(number);
    symbols.pending.push_back(static_cast<std::uint16_t>(number));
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

ShortText symbol_key(const SymbolRecord& record, bool with_statement) {
    KeyBuffer key;
    build_key(key, record.name.view(), record.module, record.statement, with_statement);
    return ShortText(key.view());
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
    symbols.index_low.assign(max_symbols, 0);
    symbols.index_high.assign(max_symbols, unused_high_byte);
    symbols.hash_slots.assign(hash_size, empty_slot);
    symbols.pass3_read_value.assign(max_symbols, 0);
    symbols.pass3_read.assign(max_symbols, 0);
    symbols.definition_hints.clear();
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

void release_symbol_table(AsmState& state) {
    SymbolState& symbols = state.symbols;
    if (symbols.allocated) state.store.free(symbols.handle);
    symbols.allocated = false;
    symbols.handle = 0;
    std::vector<std::uint8_t>().swap(symbols.index_low);
    std::vector<std::uint8_t>().swap(symbols.index_high);
    std::vector<std::uint16_t>().swap(symbols.hash_slots);
    std::vector<std::int32_t>().swap(symbols.pass3_read_value);
    std::vector<std::uint8_t>().swap(symbols.pass3_read);
    std::vector<std::uint16_t>().swap(symbols.definition_hints);
    std::vector<std::uint16_t>().swap(symbols.pending);
}

std::uint32_t record_number_at(AsmState& state, std::uint32_t position) {
    SymbolState& symbols = state.symbols;
    if (!symbols.pending.empty()) {
        if (symbols.label_lookup_count == symbols.count &&
            position == symbols.label_lookup_position)
            return symbols.label_lookup_number;
        merge_pending(state);
    }
    return indexed_number(symbols, position);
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
std::int32_t hashed_record(const AsmState& state, const std::uint8_t* block,
                           std::string_view name) {
    // A reference longer than a stored name finds nothing.
    if (name.size() > max_name_length) return -1;
    const SymbolState& symbols = state.symbols;
    std::uint16_t number =
        symbols.hash_slots[hash_slot_in(symbols, block, NameWords(name), module_of(state, name))];
    return number == empty_slot ? -1 : number;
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

std::int32_t read_named_symbol(AsmState& state, std::string_view name, std::int32_t& value) {
    if (state.symbols.count == 0 || name.empty()) return -1;
    // The hash and the record read from one view of the block.
    const std::uint8_t* block = state.store.block_data(state.symbols.handle);
    std::int32_t number = hashed_record(state, block, name);
    if (number < 0) return -1;
    const StoredSymbol stored(block + number * symbol_record_size);
    value = stored.value();
    note_read(state, static_cast<std::uint32_t>(number), value, stored.pass());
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

void define_symbol(AsmState& state, std::string_view name, std::int32_t value,
                   std::uint8_t size_code) {
    name = name.substr(0, std::min(name.size(), max_name_length));
    // A name defined again where it was first defined is found through the
    // statement's hint, any other known name but a relative label through the
    // hash: neither needs a search.
    SymbolState& symbols = state.symbols;
    bool relative = is_relative_name(name);
    std::uint32_t module = module_of(state, name);
    std::int32_t known = hinted_definition(state, name, module);
    if (known < 0 && !relative) {
        std::size_t slot = hash_slot(state, NameWords(name), module);
        if (symbols.hash_slots[slot] == empty_slot) {
            // No record has this name and module, so none has an equal key.
            defer_record(state, name, module, value, size_code, slot);
            return;
        }
        known = symbols.hash_slots[slot];
    }
    std::uint32_t number;
    if (known >= 0) {
        number = static_cast<std::uint32_t>(known);
    } else {
        std::int32_t result = insert_indexed(state, name, value, size_code);
        if (result >= 0) return;
        number = indexed_number(symbols, static_cast<std::uint32_t>(~result));
        // An equal relative key was first defined at this very statement.
        remember_definition(state, number);
    }
    // Only the value and the pass change: they are rewritten in place, the
    // size code between them as it was.
    std::uint32_t offset = number * static_cast<std::uint32_t>(symbol_record_size);
    bool same_pass =
        StoredSymbol(state.store.block_data(symbols.handle) + offset).pass() == state.pass;
    if (same_pass) {
        ErrorCode status = 0;
        diagnose(state, errors::duplicate_symbol, status);
    } else {
        check_phase(state, number, value);
    }
    std::uint8_t* stored = state.store.place(symbol_record_size, symbols.handle, offset);
    if (stored == nullptr) store_failure(state);
    SymbolSlot slot(stored);
    slot.set_value(value);
    if (!same_pass) slot.set_pass(static_cast<std::uint8_t>(state.pass));
}

void define_symbol(AsmState& state, SymbolRecord record) {
    define_symbol(state, record.name.view(), record.value, record.size_code);
}

void note_symbol_read(AsmState& state, std::uint32_t number, const SymbolRecord& record) {
    note_read(state, number, record.value, record.pass);
}

SymbolReading read_symbol_value(AsmState& state, std::uint32_t number) {
    const StoredSymbol stored(state.store.block_data(state.symbols.handle) +
                              number * symbol_record_size);
    SymbolReading read{stored.value(), stored.pass()};
    note_read(state, number, read.value, read.pass);
    return read;
}
