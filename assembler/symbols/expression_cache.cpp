#include "symbols/expression_cache.hpp"

#include <algorithm>
#include <cstring>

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
std::int32_t reread_term_text(AsmState& state, CachedTerm term, const char* flat) {
    EvalResult result = evaluate_term(state, term.text_in(flat));
    report_code(state, result.code);
    return result.value;
}

std::int32_t cached_term_value(AsmState& state, CachedTerm term, const char* flat) {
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
    std::int32_t value = evaluate_tokens(state, count, ops, [&](std::size_t k) {
        return cached_term_value(state, CachedTerm{terms + k * CachedTerm::bytes}, flat);
    });
    return {value, 0};
}

namespace {

// Adds an entry for a text read as tokens; null when the cache is full.
std::uint8_t* cache_insert(AsmState& state, const CacheMiss& miss, std::string_view flat,
                           bool flat_in_text, const TokenList& tokens) {
    EvalCacheState& cache = state.eval_cache;
    const CacheKey& key = miss.key;
    const std::size_t flat_bytes = flat_in_text ? 0 : flat.size();
    std::size_t size = EntryHeader::bytes + key.text.size() + flat_bytes + (tokens.count - 1) +
                       tokens.count * CachedTerm::bytes;
    if (cache.pool_size + size > cache_pool_limit || cache.entries >= cache_slots / 2)
        return nullptr;
    std::size_t at = cache.pool_size;
    cache.pool_size = at + size;
    std::uint8_t* const base = cache.pool.get() + at;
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
    cache.slots[miss.slot] = static_cast<std::uint32_t>(at + 1);
    ++cache.entries;
    return base;
}

} // namespace

void allocate_cache(EvalCacheState& cache) {
    cache.slots.assign(cache_slots, 0);
    cache.pool.reset(new std::uint8_t[cache_pool_limit]); // entries never move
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
