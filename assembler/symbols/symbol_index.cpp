#include "symbols/symbol_index.hpp"

#include "base/diagnostics.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

constexpr int module_columns = 5;
constexpr int statement_columns = 7;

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

void build_key(KeyBuffer& key, std::string_view name, std::uint32_t module, std::int32_t statement,
               bool with_statement) {
    key.length = 0;
    key.append(name);
    key.append_number(module, module_columns);
    if (with_statement && is_relative_name(name))
        key.append_number(static_cast<std::uint32_t>(statement), statement_columns);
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

// The probe of a stored record's full key.
Probe record_probe(const std::uint8_t* raw) {
    const StoredSymbol stored(raw);
    return Probe(stored.name(), stored.module(), stored.statement(), true);
}

} // namespace

// The stored record at a position of the index, in place; an unused position
// or one past the block is a fatal store error.
const std::uint8_t* record_at(AsmState& state, std::uint32_t position) {
    if (position >= state.symbols.index.size()) store_failure(state);
    std::uint32_t number = indexed_number(state.symbols, position);
    const std::uint8_t* raw =
        state.store.view(symbol_record_size, state.symbols.handle,
                         number * static_cast<std::uint32_t>(symbol_record_size));
    if (raw == nullptr) store_failure(state);
    return raw;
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

// Puts number into the index at position; the entries from there move up one.
void place_in_index(SymbolState& symbols, std::uint32_t position, std::uint32_t number) {
    symbols.index.insert(symbols.index.begin() + position, number);
}

// Joins the pending records to the index: sorted among themselves, then merged
// from the back, so that each index entry moves once. Keys are distinct: a
// pending record's name was in no record when it was defined.
void merge_pending_records(AsmState& state) {
    SymbolState& symbols = state.symbols;
    std::vector<std::uint32_t>& pending = symbols.pending;
    const std::uint8_t* block = state.store.block_data(symbols.handle);
    auto raw_of = [block](std::uint32_t number) { return block + number * symbol_record_size; };
    std::sort(pending.begin(), pending.end(), [&](std::uint32_t a, std::uint32_t b) {
        return compare_record(raw_of(a), record_probe(raw_of(b))) < 0;
    });
    std::uint32_t from = indexed_count(symbols);
    std::uint32_t to = symbols.count;
    std::vector<std::uint32_t>& index = symbols.index;
    index.resize(to);
    for (std::size_t j = pending.size(); j-- > 0;) {
        Probe probe = record_probe(raw_of(pending[j]));
        while (from > 0 && compare_record(raw_of(indexed_number(symbols, from - 1)), probe) > 0) {
            --from;
            --to;
            index[to] = index[from];
        }
        --to;
        index[to] = pending[j];
    }
    pending.clear();
    symbols.pending_before_plus = 0;
    symbols.pending_before_minus = 0;
}

ShortText symbol_key(const SymbolRecord& record, bool with_statement) {
    KeyBuffer key;
    build_key(key, record.name.view(), record.module, record.statement, with_statement);
    return ShortText(key.view());
}

} // namespace vorn
