#include "symbols/symbol_table.hpp"

#include <algorithm>
#include <cstring>

#include "driver/asm_state.hpp"
#include "driver/diagnostics.hpp"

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

std::uint32_t read_u16(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0] | (bytes[1] << 8));
}

std::int32_t read_i32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) |
                                     (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                     (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                     (static_cast<std::uint32_t>(bytes[3]) << 24));
}

void write_i32(std::uint8_t* bytes, std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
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

std::string_view stored_name(const std::uint8_t* raw) {
    return std::string_view(reinterpret_cast<const char*>(raw + 3),
                            std::min<std::size_t>(raw[2], max_name_length));
}

// The stored record at a position, in place; an unused position or one past
// the block is a fatal store error.
const std::uint8_t* record_at(AsmState& state, std::uint32_t position) {
    std::uint32_t number = position < max_symbols ? record_number_at(state, position) : max_symbols;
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
    std::string_view name = stored_name(raw);
    std::size_t length = name.size();
    std::uint32_t module = read_u16(raw);
    std::int32_t statement = read_i32(raw + 41);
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

// First position whose key is not below probe (or, with after_equal, above it).
// The store is checked once, as the first read would check it; the records of
// the index (numbers below count) are then read in place, and any other
// number takes the checked path with its failure.
std::uint32_t search_position(AsmState& state, const Probe& probe, bool after_equal) {
    const SymbolState& symbols = state.symbols;
    std::uint32_t low = 0;
    std::uint32_t high = symbols.count;
    if (low == high) return low;
    if (state.store.view(symbol_record_size, symbols.handle, 0) == nullptr) store_failure(state);
    const std::uint8_t* block = state.store.block_data(symbols.handle);
    while (low < high) {
        std::uint32_t middle = low + (high - low) / 2;
        std::uint32_t number = record_number_at(state, middle);
        const std::uint8_t* raw =
            number < symbols.count ? block + number * symbol_record_size : record_at(state, middle);
        int order = compare_record(raw, probe);
        if (order < 0 || (after_equal && order == 0))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void set_index(AsmState& state, std::uint32_t position, std::uint32_t number) {
    state.symbols.index_low[position] = static_cast<std::uint8_t>(number & 0xFF);
    state.symbols.index_high[position] = static_cast<std::uint8_t>(number >> 8);
}

constexpr std::size_t hash_size = 65536; // a power of two above the largest capacity
constexpr std::uint16_t empty_slot = 0xFFFF;

// Four name bytes at a time, then the last ones singly; each step multiplies
// and folds the high bits down so that every byte reaches the slot bits.
std::size_t hash_of(std::string_view name, std::uint32_t module) {
    std::uint32_t hash = 2166136261u ^ module;
    std::size_t i = 0;
    for (; i + 4 <= name.size(); i += 4) {
        std::uint32_t word;
        std::memcpy(&word, name.data() + i, 4);
        hash = (hash ^ word) * 0x9E3779B1u;
        hash ^= hash >> 15;
    }
    for (; i < name.size(); ++i) {
        hash = (hash ^ static_cast<std::uint8_t>(name[i])) * 0x9E3779B1u;
        hash ^= hash >> 15;
    }
    return (hash ^ (hash >> 16)) & (hash_size - 1);
}

// The slot holding the record of name and module, or the empty slot where it would go.
std::size_t hash_slot(const AsmState& state, std::string_view name, std::uint32_t module) {
    const SymbolState& symbols = state.symbols;
    const std::uint8_t* block = state.store.block_data(symbols.handle);
    for (std::size_t slot = hash_of(name, module);; slot = (slot + 1) & (hash_size - 1)) {
        std::uint16_t number = symbols.hash_slots[slot];
        if (number == empty_slot) return slot;
        const std::uint8_t* bytes = block + number * symbol_record_size;
        if (read_u16(bytes) == module && stored_name(bytes) == name) return slot;
    }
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
    if (read_u16(raw) != module || read_i32(raw + 41) != statement || stored_name(raw) != name)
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

// Decodes in place, without a temporary record; the 32 name bytes are copied
// whole and cut to the stored length.
void decode_into(const std::uint8_t* bytes, SymbolRecord& record) {
    record.module = static_cast<std::uint16_t>(read_u16(bytes));
    record.name.assign(std::string_view(reinterpret_cast<const char*>(bytes + 3), max_name_length));
    record.name.truncate(bytes[2]);
    record.value = read_i32(bytes + 35);
    record.size_code = bytes[39];
    record.pass = bytes[40];
    record.statement = read_i32(bytes + 41);
}

// A new record at number count, placed in the index at position; or the one's
// complement of the position of the entry with an equal key. name is at most
// 32 bytes.
std::int32_t insert_record(AsmState& state, std::string_view name, std::int32_t value,
                           std::uint8_t size_code) {
    SymbolState& symbols = state.symbols;
    std::uint32_t module = module_of(state, name);
    std::int32_t statement = state.lines.statement_number;
    Probe probe(name, module, statement, true);
    std::uint32_t position = search_position(state, probe, false);
    if (position < symbols.count && compare_entry(state, position, probe) == 0)
        return ~static_cast<std::int32_t>(position);
    std::array<std::uint8_t, symbol_record_size> bytes{};
    bytes[0] = static_cast<std::uint8_t>(module & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(module >> 8);
    bytes[2] = static_cast<std::uint8_t>(name.size());
    if (!name.empty()) std::memcpy(bytes.data() + 3, name.data(), name.size());
    write_i32(bytes.data() + 35, value);
    bytes[39] = size_code;
    bytes[40] = static_cast<std::uint8_t>(state.pass);
    write_i32(bytes.data() + 41, statement);
    // The record is written first: past the end of the block the copy itself
    // fails, which gives the fatal report its store error text.
    std::uint32_t number = symbols.count;
    if (!state.store.write(symbol_record_size, bytes.data(), symbols.handle,
                           number * static_cast<std::uint32_t>(symbol_record_size)) ||
        number >= symbols.capacity)
        store_failure(state);
    std::size_t tail = symbols.count - position;
    std::memmove(symbols.index_low.data() + position + 1, symbols.index_low.data() + position,
                 tail);
    std::memmove(symbols.index_high.data() + position + 1, symbols.index_high.data() + position,
                 tail);
    set_index(state, position, number);
    ++symbols.count;
    remember_definition(state, number);
    if (!is_relative_name(name))
        symbols.hash_slots[hash_slot(state, name, module)] = static_cast<std::uint16_t>(number);
    return static_cast<std::int32_t>(position);
}

} // namespace

std::array<std::uint8_t, symbol_record_size> SymbolRecord::encode() const {
    std::array<std::uint8_t, symbol_record_size> bytes{};
    bytes[0] = static_cast<std::uint8_t>(module & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(module >> 8);
    std::size_t length = std::min(name.size(), max_name_length);
    bytes[2] = static_cast<std::uint8_t>(length);
    if (length > 0) std::memcpy(bytes.data() + 3, name.data(), length);
    write_i32(bytes.data() + 35, value);
    bytes[39] = size_code;
    bytes[40] = pass;
    write_i32(bytes.data() + 41, statement);
    return bytes;
}

SymbolRecord SymbolRecord::decode(const std::uint8_t* bytes) {
    SymbolRecord record;
    decode_into(bytes, record);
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
}

std::uint32_t record_number_at(const AsmState& state, std::uint32_t position) {
    return static_cast<std::uint32_t>(state.symbols.index_high[position]) * 256 +
           state.symbols.index_low[position];
}

SymbolRecord read_symbol_at(AsmState& state, std::uint32_t position) {
    return SymbolRecord::decode(record_at(state, position));
}

void write_symbol_at(AsmState& state, std::uint32_t position, const SymbolRecord& record,
                     std::uint32_t record_number) {
    set_index(state, position, record_number);
    auto bytes = record.encode();
    if (!state.store.write(symbol_record_size, bytes.data(), state.symbols.handle,
                           record_number * static_cast<std::uint32_t>(symbol_record_size)))
        store_failure(state);
}

std::int32_t find_symbol(AsmState& state, std::string_view name, SymbolRecord* found) {
    if (state.symbols.count == 0) return -1;
    Probe probe = run_probe(name, module_of(state, name));
    std::uint32_t position = search_position(state, probe, false);
    if (position >= state.symbols.count || compare_entry(state, position, probe) != 0) return -1;
    if (found) decode_into(record_at(state, position), *found);
    return static_cast<std::int32_t>(position);
}

std::int32_t find_symbol_record(AsmState& state, std::string_view name, SymbolRecord* found) {
    if (state.symbols.count == 0 || name.empty()) return -1;
    if (is_relative_name(name)) {
        std::int32_t position = find_symbol(state, name, found);
        return position < 0 ? -1
                            : static_cast<std::int32_t>(
                                  record_number_at(state, static_cast<std::uint32_t>(position)));
    }
    // A reference longer than a stored name finds nothing.
    if (name.size() > max_name_length) return -1;
    std::uint16_t number = state.symbols.hash_slots[hash_slot(state, name, module_of(state, name))];
    if (number == empty_slot) return -1;
    if (found) {
        const std::uint8_t* block = state.store.block_data(state.symbols.handle);
        decode_into(block + number * symbol_record_size, *found);
    }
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
    // just after it the next '+' label.
    std::uint32_t after = search_position(state, full_probe, true);
    if (name[0] == '-' && after == 0) return -1;
    std::uint32_t position = name[0] == '-' ? after - 1 : after;
    if (position >= symbols.count || compare_entry(state, position, run_only) != 0) return -1;
    if (found) decode_into(record_at(state, position), *found);
    return static_cast<std::int32_t>(position);
}

std::int32_t insert_symbol(AsmState& state, SymbolRecord record) {
    record.name.truncate(max_name_length);
    return insert_record(state, record.name.view(), record.value, record.size_code);
}

void define_symbol(AsmState& state, std::string_view name, std::int32_t value,
                   std::uint8_t size_code) {
    name = name.substr(0, std::min(name.size(), max_name_length));
    // A name defined again where it was first defined is found through the
    // statement's hint, any other known name but a relative label through the
    // hash: neither needs a search.
    std::int32_t known = hinted_definition(state, name, module_of(state, name));
    if (known < 0 && !is_relative_name(name)) known = find_symbol_record(state, name, nullptr);
    std::uint32_t number;
    if (known >= 0) {
        number = static_cast<std::uint32_t>(known);
    } else {
        std::int32_t result = insert_record(state, name, value, size_code);
        if (result >= 0) return;
        number = record_number_at(state, static_cast<std::uint32_t>(~result));
        // An equal relative key was first defined at this very statement.
        if (is_relative_name(name)) remember_definition(state, number);
    }
    // Only the value and the pass change: they are rewritten in place, the
    // size code between them as it was.
    const std::uint8_t* raw = state.store.block_data(state.symbols.handle) +
                              number * static_cast<std::uint32_t>(symbol_record_size);
    std::uint8_t stored[6];
    write_i32(stored, value);
    stored[4] = raw[39];
    stored[5] = raw[40];
    if (stored[5] == state.pass) {
        ErrorCode status = 0;
        diagnose(state, errors::duplicate_symbol, status);
    } else {
        check_phase(state, number, value);
        stored[5] = static_cast<std::uint8_t>(state.pass);
    }
    if (!state.store.write(sizeof stored, stored, state.symbols.handle,
                           number * static_cast<std::uint32_t>(symbol_record_size) + 35))
        store_failure(state);
}

void define_symbol(AsmState& state, SymbolRecord record) {
    define_symbol(state, record.name.view(), record.value, record.size_code);
}

void note_symbol_read(AsmState& state, std::uint32_t number, const SymbolRecord& record) {
    SymbolState& symbols = state.symbols;
    if (state.pass != 3 || record.pass == 3) return;
    if (number >= symbols.pass3_read.size() || symbols.pass3_read[number]) return;
    symbols.pass3_read[number] = 1;
    symbols.pass3_read_value[number] = record.value;
}
