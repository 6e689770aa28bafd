#include "symbols/expression_cache.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/asm_state.hpp"
#include "base/short_text.hpp"
#include "symbols/symbol_table.hpp"
#include "symbols/term_reader.hpp"

namespace vorn {

namespace {

// A term of kind symbol: the value in the symbol's record, read again.
std::int32_t reread_symbol_value(AsmState& state, CachedTerm term) {
    return with_prefixes(read_symbol_value(state, term.record()).value, term.prefixes());
}

// A term of kind other: read from its text.
[[gnu::noinline]] std::int32_t reread_term_text(AsmState& state, CachedTerm term,
                                                const char* flat) {
    EvalResult result = evaluate_term(state, term.text_in(flat));
    report_code(state, result.code);
    return result.value;
}

[[gnu::always_inline]] inline std::int32_t cached_term_value(AsmState& state, CachedTerm term,
                                                             const char* flat) {
    if (term.kind() == TermInfo::symbol) return reread_symbol_value(state, term);
    if (term.kind() == TermInfo::other) return reread_term_text(state, term, flat);
    return term.value();
}

// Evaluates the terms with the full reading of each, noting in the entry what
// each one was. Every term is settled once, so each one is noted anew.
std::int32_t evaluate_and_note(AsmState& state, const CacheEntry& entry) {
    bool unsettled = false;
    const CachedTerm first = entry.term(0);
    const char* const flat = entry.flat().data();
    std::int32_t value = evaluate_tokens(state, entry.count(), entry.ops(), [&](std::size_t k) {
        const CachedTerm term{first.base + k * CachedTerm::bytes};
        TermInfo info;
        EvalResult result = term_value_info(state, term.text_in(flat), &info);
        report_code(state, result.code);
        term.note(info);
        unsettled |= info.kind == TermInfo::other;
        return result.value;
    });
    entry.unsettled() = unsettled ? 1 : 0;
    return value;
}

} // namespace

EvalResult cached_value(AsmState& state, const CacheEntry& entry) {
    if (entry.unsettled() && entry.pass() != state.pass) {
        entry.pass() = static_cast<std::uint8_t>(state.pass);
        return {evaluate_and_note(state, entry), 0};
    }
    const std::size_t count = entry.count();
    const std::uint8_t* ops = entry.ops();
    std::uint8_t* terms = entry.ops() + (count - 1);
    const char* flat = entry.flat().data();
    // Most expressions are one term.
    if (count == 1) return {cached_term_value(state, CachedTerm{terms}, flat), 0};
    std::int32_t value = evaluate_tokens(state, count, ops, [&](std::size_t k) {
        return cached_term_value(state, CachedTerm{terms + k * CachedTerm::bytes}, flat);
    });
    return {value, 0};
}

namespace {

// The statements stored: about one entry, some 24 bytes, for each.
std::uint64_t statements_of(const AsmState& state) {
    return static_cast<std::uint64_t>(std::max(state.options.statements_stored, 0));
}

// The empty slot where a key not in the cache goes.
std::size_t free_slot(const EvalCacheState& cache, const CacheKey& key) {
    const std::size_t mask = cache.slots.size() - 1;
    std::size_t slot = cache_hash(key) & mask;
    while (cache.slots[slot] != 0)
        slot = (slot + 1) & mask;
    return slot;
}

// Doubles the slots and enters every entry of the pool again. The slots grow
// where they are, so that the pages of the old ones serve again, cleared.
[[gnu::cold]] void grow_slots(EvalCacheState& cache) {
    const std::size_t old_size = cache.slots.size();
    if (!cache.slots.grow(2 * old_size)) throw std::bad_alloc();
    std::memset(cache.slots.data(), 0, old_size * sizeof(std::uint32_t));
    // Half the slots are filled at once, over every page.
    cache.slots.fault_in();
    std::size_t at = 0;
    while (at < cache.pool_size) {
        CacheEntry entry{pool_bytes(cache, at)};
        if (entry.key_word() == 0) { // the filler at the end of a chunk
            at = (at | (cache_chunk_bytes - 1)) + 1;
            continue;
        }
        CacheKey key(
            std::string_view(reinterpret_cast<const char*>(entry.text()), entry.text_length()),
            entry.key_word());
        cache.slots[free_slot(cache, key)] = static_cast<std::uint32_t>(at + 1);
        at += entry.size();
    }
}

// Where an entry of size bytes goes: at the end of the pool, or at the start
// of a new chunk when the last one has no room left for it.
std::size_t place_entry(EvalCacheState& cache, std::size_t size, bool large_program) {
    std::size_t at = cache.pool_size;
    std::size_t used = at & (cache_chunk_bytes - 1);
    if (used != 0 && used + size > cache_chunk_bytes) {
        store_bytes(pool_bytes(cache, at) + EntryHeader::key_word, std::uint64_t{0});
        at = (at | (cache_chunk_bytes - 1)) + 1;
    }
    if ((at >> cache_chunk_bits) >= cache.pool.size()) {
        ZeroedMemory& chunk = cache.pool.emplace_back();
        if (!chunk.allocate(cache_chunk_bytes + cache_chunk_slack)) throw std::bad_alloc();
        // A large program fills its chunks: they take huge pages where there are.
        if (large_program) chunk.prefer_huge_pages();
    }
    cache.pool_size = at + size;
    return at;
}

// Adds an entry for a text read as tokens; null when the pool's offsets
// would run out.
std::uint8_t* cache_insert(AsmState& state, const CacheMiss& miss, std::string_view flat,
                           bool flat_in_text, const TokenList& tokens) {
    EvalCacheState& cache = state.eval_cache;
    const CacheKey& key = miss.key;
    const std::size_t flat_bytes = flat_in_text ? 0 : flat.size();
    std::size_t size = EntryHeader::bytes + key.text.size() + flat_bytes + (tokens.count - 1) +
                       tokens.count * CachedTerm::bytes;
    if (cache.pool_size + size + cache_chunk_bytes >= std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    std::size_t slot = miss.slot;
    if (2 * (cache.entries + 1) > cache.slots.size()) {
        grow_slots(cache);
        slot = free_slot(cache, key);
    }
    std::size_t at =
        place_entry(cache, size, huge_pages_pay(std::uint64_t{24} * statements_of(state)));
    std::uint8_t* const base = pool_bytes(cache, at);
    store_bytes(base + EntryHeader::key_word, key.word);
    base[EntryHeader::flat_length] = static_cast<std::uint8_t>(flat.size());
    base[EntryHeader::term_count] = static_cast<std::uint8_t>(tokens.count);
    base[EntryHeader::pass] = static_cast<std::uint8_t>(state.pass);
    base[EntryHeader::unsettled] = 0;
    store_bytes(base + EntryHeader::entry_size, static_cast<std::uint16_t>(size));
    base[EntryHeader::flat_offset] =
        static_cast<std::uint8_t>(flat_in_text ? flat.data() - key.text.data()
                                               : static_cast<std::ptrdiff_t>(key.text.size()));
    std::uint8_t* p = base + EntryHeader::bytes;
    copy_short(reinterpret_cast<char*>(p), key.text.data(), key.text.size());
    p += key.text.size();
    copy_short(reinterpret_cast<char*>(p), flat.data(), flat_bytes);
    p += flat_bytes;
    for (std::size_t k = 0; k + 1 < tokens.count; ++k)
        *p++ = static_cast<std::uint8_t>(tokens.ops[k]);
    // The other bytes of each term are written when it is first evaluated.
    for (std::size_t k = 0; k < tokens.count; ++k) {
        CachedTerm{p}.set_place(tokens.terms[k]);
        p += CachedTerm::bytes;
    }
    cache.slots[slot] = static_cast<std::uint32_t>(at + 1);
    ++cache.entries;
    note_entry_use(cache, at);
    return base;
}

} // namespace

void allocate_cache(EvalCacheState& cache, std::int32_t statements) {
    // Programs read far fewer new texts than they have statements (one for
    // every three to six in the benchmark programs): slots for half the
    // statements seldom grow, and the smaller table stays in the processor's
    // caches better (measured: with slots for twice the statements, a
    // 50 000-statement run took 5 % longer).
    std::size_t size = initial_cache_slots;
    while (size < static_cast<std::size_t>(std::max(statements, 0)) / 2)
        size *= 2;
    // A large program fills its slots: they take huge pages where there are.
    cache.huge_slots = huge_pages_pay(size * sizeof(std::uint32_t));
    if (!cache.slots.assign_zero(size, cache.huge_slots)) throw std::bad_alloc();
    // Each slot is read before it is written. Where the entries will reach
    // every page (a dozen statements or more for each page of slots), the
    // pages are written first: one page fault each instead of two.
    const std::size_t pages = size * sizeof(std::uint32_t) / 4096;
    if (static_cast<std::size_t>(std::max(statements, 0)) >= 12 * pages) cache.slots.fault_in();
}

EvalResult cache_and_evaluate(AsmState& state, const CacheMiss* miss, std::string_view flat,
                              bool flat_in_text, const TokenList& tokens) {
    EvalCacheState& cache = state.eval_cache;
    const bool cursor_at_end = cache.cursor == cache.pool_size;
    std::uint8_t* stored = miss ? cache_insert(state, *miss, flat, flat_in_text, tokens) : nullptr;
    if (stored) {
        if (cursor_at_end) cache.cursor = cache.pool_size;
        return {evaluate_and_note(state, CacheEntry{stored}), 0};
    }
    return {evaluate_token_texts(state, flat, tokens), 0}; // not cached
}

} // namespace vorn
