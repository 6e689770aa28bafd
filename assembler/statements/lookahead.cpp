/*
 * Looks several records ahead of the one about to be read and prefetches the memory they are
 * likely to need. The work is split in two: look_at hashes a record's names and operands and
 * prefetches the table slots as the record joins the ring, and follow_slots later reads those
 * slots and prefetches the symbol records and cache entries behind them. before_record drives
 * both, matching state.lines.position against the ring. Operands are guessed from their
 * characters, so a wrong guess costs a useless prefetch and alters no result.
 */
#include "statements/lookahead.hpp"

#include <array>
#include <string_view>

#include "base/asm_state.hpp"
#include "language/keyword_table.hpp"
#include "source/line_record.hpp"
#include "symbols/expression_cache.hpp"
#include "symbols/expression_syntax.hpp"
#include "symbols/symbol_hash.hpp"

namespace vorn {

namespace {

void prefetch(const void* at) {
    __builtin_prefetch(at);
}

// Both cache lines a 46-byte record can lie on.
void prefetch_record(const AsmState& state, std::uint32_t number) {
    const std::uint8_t* block = state.store.block_data(state.symbols.handle);
    if (block == nullptr || number >= state.symbols.count) return;
    const std::uint8_t* record = block + std::size_t{number} * symbol_record_size;
    prefetch(record);
    prefetch(record + symbol_record_size - 1);
}

// The record at position, where it lies whole in the kept block of the store.
const std::uint8_t* record_at(const AsmState& state, std::int32_t position) {
    const LineStoreState& lines = state.lines;
    // The kept pointer holds good only while the store's generation and the block handle are
    // unchanged; otherwise the record is given up, not loaded.
    if (position < 0 || position >= lines.end || lines.block == nullptr ||
        lines.block_generation != state.store.generation() || lines.block_handle != lines.handle)
        return nullptr;
    auto offset = static_cast<std::size_t>(position);
    // The header must be known to lie inside the block before the text length is read from it.
    if (offset + record_header_size > lines.block_size) return nullptr;
    const std::uint8_t* header = lines.block + offset;
    if (offset + record_header_size + header[record_text_length_slot] > lines.block_size)
        return nullptr;
    return header;
}

// Starts are counted from 1, with 0 for a missing field, and lengths are cut to the text: with 10
// characters of text, start 8 and length 5 give the last 3.
std::string_view field_of(const std::uint8_t* header, int field) {
    std::size_t start = header[record_field_slots[field]];
    std::size_t length = header[record_field_slots[field] + 1];
    std::size_t text_length = header[record_text_length_slot];
    if (start == 0 || start - 1 >= text_length) return {};
    if (length > text_length - (start - 1)) length = text_length - (start - 1);
    return {reinterpret_cast<const char*>(header + record_header_size + start - 1), length};
}

constexpr std::uint8_t name_class = 1;
constexpr std::uint8_t end_class = 2;

bool index_suffix(std::string_view text) {
    return text.size() == 2 && text[0] == ',' &&
           (text[1] == 'X' || text[1] == 'Y' || text[1] == 'S');
}

// 0xFFFFFFFF stands for no slot and fails the size checks in follow_slots. A local name is hashed
// with the current module's low 16 bits, others with module 0.
std::uint32_t symbol_slot_of(const AsmState& state, std::string_view name) {
    const std::vector<std::uint32_t>& slots = state.symbols.hash_slots;
    if (name.empty() || slots.empty() || name.size() > max_name_length || name[0] == '+' ||
        name[0] == '-')
        return 0xFFFFFFFF;
    std::uint32_t module =
        name[0] == state.modules.local_symbol_char ? state.modules.current & 0xFFFF : 0;
    auto slot =
        static_cast<std::uint32_t>(first_hash_slot(NameWords(name), module, slots.size() - 1));
    prefetch(&slots[slot]);
    return slot;
}

} // namespace

// Splits an operand into expression and leading name: LAB+2,X gives LAB+2 and LAB. For a
// parenthesised operand the expression lies in buffer, which needs room for ShortText::max_length
// characters and must outlive the guess; otherwise it points into the operand.
OperandGuess guess_operand(const AsmState& state, std::string_view operand, char* buffer) {
    OperandGuess guess;
    std::size_t size = operand.size();
    if (size == 0 || size > ShortText::max_length - 2 || operand == "A") return guess;
    const char* text = operand.data();
    char first = text[0];
    std::size_t begin = first == '#' || first == '[' || first == '(' ? 1 : 0;
    if (begin < size && text[begin] == '!') ++begin;
    // One walk: the leading name (past a byte or word prefix), then the end
    // of the expression at the first ',', ')' or ']'.
    static constexpr auto classes = [] {
        std::array<std::uint8_t, 256> table{};
        for (int c = '0'; c <= '9'; ++c)
            table[c] = name_class;
        for (int c = 'A'; c <= 'Z'; ++c)
            table[c] = name_class;
        table['_'] = name_class;
        table[','] = table[')'] = table[']'] = end_class;
        return table;
    }();
    auto class_of = [&](char c) { return classes[static_cast<unsigned char>(c)]; };
    const char local = state.modules.local_symbol_char;
    std::size_t at = begin;
    if (at < size && (text[at] == '<' || text[at] == '>' || text[at] == '^')) ++at;
    std::size_t name_begin = at;
    if (at < size && !is_digit(text[at]))
        while (at < size && ((class_of(text[at]) & name_class) || text[at] == local))
            ++at;
    std::size_t name_end = at;
    while (at < size && !(class_of(text[at]) & end_class))
        ++at;
    std::string_view core(text + begin, at - begin);
    std::string_view tail(text + at, size - at);
    if (core.empty()) return guess;
    switch (first) {
    case '#':
        // The walk stops at the first closing bracket, so #(A+B)*2 leaves a tail and is not
        // guessed.
        if (!tail.empty()) return guess;
        guess.expression = core;
        break;
    case '[':
        if (tail != "]" && tail != "],Y") return guess;
        guess.expression = core;
        break;
    case '(':
        if (state.encoder.bracket_open != '(' ||
            (tail != ")" && tail != "),Y" && tail != ",X)" && tail != ",S),Y"))
            return guess;
        // The parentheses are put back around the core: (TAB+1),Y becomes (TAB+1), with TAB as the
        // name.
        buffer[0] = '(';
        core.copy(buffer + 1, core.size());
        buffer[core.size() + 1] = ')';
        guess.expression = std::string_view(buffer, core.size() + 2);
        break;
    default:
        if (!tail.empty() && !index_suffix(tail)) return guess;
        guess.expression = core;
        break;
    }
    if (name_end > name_begin && name_end - name_begin <= max_name_length)
        guess.name = std::string_view(text + name_begin, name_end - name_begin);
    return guess;
}

// Fills guesses with up to count leading items and returns how many: <LAB+1, 5 gives <LAB+1 with
// the name LAB, then 5 with none. It ends early at a quote or an empty item.
int guess_data_items(const AsmState& state, std::string_view operand, OperandGuess* guesses,
                     int count) {
    int guessed = 0;
    std::string_view rest = operand;
    while (guessed < count && !rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && rest[end] != ',') {
            // A quoted text may hold commas: the items end here.
            if (rest[end] == '\'' || rest[end] == '"') return guessed;
            ++end;
        }
        std::string_view item = rest.substr(0, end);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        if (item.empty()) return guessed;
        OperandGuess& guess = guesses[guessed++];
        guess = OperandGuess{item, {}};
        std::string_view name = item;
        if (name.front() == '<' || name.front() == '>' || name.front() == '^' ||
            name.front() == '!')
            name.remove_prefix(1);
        std::size_t length = 0;
        if (!name.empty() && !is_digit(name.front()))
            while (length < name.size() && is_name_char(state, name[length]))
                ++length;
        if (length > 0 && length <= max_name_length) guess.name = name.substr(0, length);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
    }
    return guessed;
}

// The result holds slot numbers and not pointers, since the tables may change before follow_slots
// uses them. A position without a readable record gives a default Ahead.
Lookahead::Ahead Lookahead::look_at(AsmState& state, std::int32_t position) {
    Ahead ahead;
    const std::uint8_t* header = record_at(state, position);
    if (header == nullptr) return ahead;
    ahead.position = position;
    // Records lie one after another, so this is where the next one starts. It is set before the
    // early return below, so that the chain goes on past records without a keyword.
    ahead.after =
        position + static_cast<std::int32_t>(record_header_size + header[record_text_length_slot]);
    ahead.label_slot = symbol_slot_of(state, field_of(header, 0));
    const KeywordRow& row = keyword_row(header[record_keyword_slot]);
    if (header[record_keyword_slot] == 0) return ahead;
    // Backs a parenthesised guess, so the hash has to be taken before this method returns.
    char buffer[ShortText::max_length];
    OperandGuess guesses[2];
    int count = 0;
    if (row.directive == Directive::define_data) {
        count = guess_data_items(state, field_of(header, 2), guesses, 2);
    } else if (row.directive == Directive::none && row.group != InstructionGroup::implied) {
        guesses[0] = guess_operand(state, field_of(header, 2), buffer);
        count = 1;
    }
    const EvalCacheState& cache = state.eval_cache;
    for (int k = 0; k < count; ++k) {
        ahead.symbol_slots[k] = symbol_slot_of(state, guesses[k].name);
        if (!guesses[k].expression.empty() && !cache.slots.empty()) {
            // An instruction's operand is read as a planned one (see CacheKey).
            CacheKey key(state, guesses[k].expression, row.directive == Directive::none);
            auto slot = static_cast<std::uint32_t>(cache_hash(key) & (cache.slots.size() - 1));
            ahead.cache_slots[k] = slot;
            prefetch(&cache.slots[slot]);
        }
    }
    return ahead;
}

void Lookahead::follow_slots(AsmState& state, const Ahead& ahead) {
    EvalCacheState& cache = state.eval_cache;
    for (std::uint32_t slot : ahead.cache_slots) {
        // The table may have changed size since the slot was computed, so the range is checked
        // again.
        if (slot >= cache.slots.size()) continue;
        std::uint32_t entry = cache.slots[slot];
        // Entries are kept one higher than their pool position, with 0 for an empty slot.
        if (entry != 0 && entry - 1 < cache.pool_size) prefetch(pool_bytes(cache, entry - 1));
    }
    const std::vector<std::uint32_t>& slots = state.symbols.hash_slots;
    for (std::uint32_t slot : {ahead.symbol_slots[0], ahead.symbol_slots[1], ahead.label_slot})
        if (slot < slots.size() && slots[slot] != empty_slot) prefetch_record(state, slots[slot]);
}

// Moves the ring on by one when the record about to be read is the nearest one held, and refills
// it otherwise. first_ marks the nearest entry; the one before it, going round, is the farthest.
void Lookahead::before_record(AsmState& state) {
    std::int32_t position = state.lines.position;
    Ahead& next = ring_[first_];
    if (next.position == position && position >= 0) {
        // The next record is the one about to be read: the others move one
        // on, and one more joins at the far end.
        const Ahead& last = ring_[(first_ + distance - 1) % distance];
        // With a distance of 4 and first_ at 1, the farthest entry is ring_[0]; the record after
        // it overwrites ring_[1], and moving first_ to 2 makes that the new far end.
        next = last.after >= 0 ? look_at(state, last.after) : Ahead{};
        first_ = (first_ + 1) % distance;
        // Follows an entry nearer than the one just added, whose slots have had time to arrive, so
        // that reading them is less likely to wait for memory.
        follow_slots(state, ring_[(first_ + follow_distance - 1) % distance]);
        return;
    }
    // Anywhere else (the first record, or after a jump): the ring starts anew.
    first_ = 0;
    // The ring holds records after the present one, so the present header serves just to find
    // where they begin.
    const std::uint8_t* header = record_at(state, position);
    std::int32_t after = header == nullptr
                             ? -1
                             : position + static_cast<std::int32_t>(
                                              record_header_size + header[record_text_length_slot]);
    // Each entry gives the start of the next; once after is negative, the rest become empty.
    for (Ahead& ahead : ring_) {
        ahead = after >= 0 ? look_at(state, after) : Ahead{};
        after = ahead.after;
    }
}

// Limits the look-ahead to pass 1 and to programs with at least lookahead_from statements stored.
bool Lookahead::pays(const AsmState& state) {
    return state.pass == 1 && state.options.statements_stored >= state.options.lookahead_from;
}

} // namespace vorn
