// The cache of expressions read: each text the token reader takes is kept
// with its operators and what each term turned out to be, so that a later
// reading evaluates it without reading the text again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "symbols/expression.hpp"
#include "symbols/term_reader.hpp"
#include "symbols/token_reader.hpp"

namespace vorn {

// An entry's key: the text and what its reading depends on, the local-symbol
// character, the brackets and the module. These and the text's length make
// one word, compared at once. Only a local name is read in its module, and
// every local name holds the local-symbol character: a text without that
// character reads alike in every module (the relative labels, which depend
// on the statement too, are read again from their text at every reading).
// Where across_modules is asked for, such a text has one entry for all
// modules. It is asked for by the operands of the statements that get plans,
// whose values the later passes take through the plans; the other readings
// find their entries one after the other in the order of the pass before,
// which entries shared between modules would break.
struct CacheKey {
    std::string_view text;
    std::uint64_t word;

    CacheKey(std::string_view key_text, std::uint64_t key_word) : text(key_text), word(key_word) {}

    CacheKey(const AsmState& state, std::string_view key_text, bool across_modules)
        : text(key_text) {
        auto byte = [](char c) { return std::uint64_t{static_cast<std::uint8_t>(c)}; };
        const char local = state.modules.local_symbol_char;
        word = key_text.size() | byte(local) << 8 | byte(state.encoder.bracket_open) << 16 |
               byte(state.encoder.bracket_close) << 24;
        const std::uint64_t module = state.modules.current & 0xFFFF;
        if (module != 0 && (!across_modules || holds(key_text, local))) word |= module << 32;
    }

  private:
    static bool holds(std::string_view text, char c) {
        return !text.empty() && std::memchr(text.data(), c, text.size()) != nullptr;
    }
};

// A text looked up in the cache: its key, and after a miss the free slot
// where its entry goes.
struct CacheMiss {
    CacheKey key;
    std::size_t slot = 0;
};

// Texts longer than an entry's length byte (no field is) are not cached.
inline bool cacheable(std::string_view text) {
    return text.size() <= ShortText::max_length;
}

inline constexpr std::size_t initial_cache_slots = std::size_t{1} << 12;
inline constexpr int cache_chunk_bits = 22;
inline constexpr std::size_t cache_chunk_bytes = std::size_t{1} << cache_chunk_bits;
// Past the end of each chunk: room for the key word of the filler that
// marks the unused end of a chunk.
inline constexpr std::size_t cache_chunk_slack = 16;

// Mixes the key word and the text eight bytes at a time; the slot bits are
// taken by the caller.
inline std::size_t cache_hash(const CacheKey& key) {
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = key.word * multiplier;
    std::string_view text = key.text;
    while (!text.empty()) {
        std::uint64_t chunk = 0;
        std::size_t n = std::min<std::size_t>(text.size(), sizeof chunk);
        std::memcpy(&chunk, text.data(), n);
        text.remove_prefix(n);
        hash = (hash ^ chunk) * multiplier;
        hash ^= hash >> 29;
    }
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

// The bytes at an offset of the pool.
inline std::uint8_t* pool_bytes(EvalCacheState& cache, std::size_t offset) {
    return cache.pool[offset >> cache_chunk_bits].data() + (offset & (cache_chunk_bytes - 1));
}

// Whether the bytes at stored are the text: a few word loads for the short
// texts of most expressions (overlapping ones at the end), no library call.
inline bool same_bytes(const std::uint8_t* stored, std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    auto word8 = [](const void* at) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    auto word4 = [](const void* at) {
        std::uint32_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (word8(stored + i) != word8(p + i)) return false;
        return word8(stored + n - 8) == word8(p + n - 8);
    }
    if (n >= 4) return word4(stored) == word4(p) && word4(stored + n - 4) == word4(p + n - 4);
    if (n == 0) return true;
    return stored[0] == static_cast<std::uint8_t>(p[0]) &&
           stored[n / 2] == static_cast<std::uint8_t>(p[n / 2]) &&
           stored[n - 1] == static_cast<std::uint8_t>(p[n - 1]);
}

template <typename T> inline T load_bytes(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T> inline void store_bytes(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// The header at the start of every entry, by offset. Entries lie one after
// the other at any byte offset of the pool, so fields are read and written
// through these offsets rather than as an aligned struct.
struct EntryHeader {
    static constexpr std::size_t key_word = 0;     // 8 bytes, CacheKey::word; text length first
    static constexpr std::size_t flat_length = 8;  // 1 byte
    static constexpr std::size_t term_count = 9;   // 1 byte
    static constexpr std::size_t pass = 10;        // 1 byte: the pass that last read it
    static constexpr std::size_t unsettled = 11;   // 1 byte: a term of kind other is in it
    static constexpr std::size_t entry_size = 12;  // 2 bytes, the whole entry (at most 1356)
    static constexpr std::size_t flat_offset = 14; // 1 byte
    static constexpr std::size_t bytes = 15;
};

// A term of an entry: what it turned out to be, and where it is in the flat text.
struct CachedTerm {
    static constexpr std::size_t kind_at = 0;     // TermInfo::Kind
    static constexpr std::size_t prefixes_at = 1; // TermInfo prefix bits
    static constexpr std::size_t begin_at = 2;    // in the flat text
    static constexpr std::size_t length_at = 3;
    static constexpr std::size_t value_at = 4;  // 4 bytes: a constant's value
    static constexpr std::size_t record_at = 8; // 4 bytes: a symbol's record number
    static constexpr std::size_t bytes = 12;

    std::uint8_t* base;

    TermInfo::Kind kind() const { return static_cast<TermInfo::Kind>(base[kind_at]); }
    std::uint8_t prefixes() const { return base[prefixes_at]; }
    std::size_t begin() const { return base[begin_at]; }
    std::size_t length() const { return base[length_at]; }
    std::int32_t value() const { return load_bytes<std::int32_t>(base + value_at); }
    std::uint32_t record() const { return load_bytes<std::uint32_t>(base + record_at); }
    std::string_view text_in(const char* flat) const {
        return std::string_view(flat + begin(), length());
    }

    void set_place(const TokenTerm& term) const {
        base[begin_at] = term.begin;
        base[length_at] = term.length;
    }
    // What the term turned out to be; its place stays.
    void note(const TermInfo& info) const {
        base[kind_at] = info.kind;
        base[prefixes_at] = info.prefixes;
        store_bytes(base + value_at, info.value);
        store_bytes(base + record_at, info.record);
    }
};

// An entry: [header][text][flat][operators][terms]. A flat text that is a
// part of the text (the text itself, most often) is not stored again: the
// offset is where it begins in the text, else the text's length. Where the
// next entry does not fit in the rest of a chunk, a key word of 0 (which no
// key has: its local-symbol character is never 0) fills that rest, and the
// entry begins the next chunk.
// An entry is unsettled while one of its terms is of kind other: it is then
// read again from its text once in each later pass, so that forward
// references join in.
struct CacheEntry {
    std::uint8_t* base;

    std::uint64_t key_word() const {
        return load_bytes<std::uint64_t>(base + EntryHeader::key_word);
    }
    std::size_t text_length() const { return base[EntryHeader::key_word]; }
    std::size_t flat_length() const { return base[EntryHeader::flat_length]; }
    std::size_t count() const { return base[EntryHeader::term_count]; }
    std::uint8_t& pass() const { return base[EntryHeader::pass]; }
    std::uint8_t& unsettled() const { return base[EntryHeader::unsettled]; }
    std::size_t flat_offset() const { return base[EntryHeader::flat_offset]; }
    std::size_t size() const { return load_bytes<std::uint16_t>(base + EntryHeader::entry_size); }

    const std::uint8_t* text() const { return base + EntryHeader::bytes; }
    std::string_view flat() const {
        return std::string_view(reinterpret_cast<const char*>(text()) + flat_offset(),
                                flat_length());
    }
    // Where the operators begin: after the text, or after a flat text of its own.
    std::size_t ops_offset() const {
        return EntryHeader::bytes + std::max(text_length(), flat_offset() + flat_length());
    }
    std::uint8_t* ops() const { return base + ops_offset(); }
    CachedTerm term(std::size_t k) const {
        return {base + ops_offset() + (count() - 1) + k * CachedTerm::bytes};
    }

    bool matches(const CacheKey& key) const {
        return key_word() == key.word && same_bytes(text(), key.text);
    }
};

// The value of a cached text, straight from the entry's bytes.
EvalResult cached_value(AsmState& state, const CacheEntry& entry);

// The first slots, on first use, sized for about one entry for each of the
// statements stored; the pool's chunks come with the entries.
[[gnu::cold]] void allocate_cache(EvalCacheState& cache, std::int32_t statements);

// Which entry a reading used, for a statement plan to take it up directly.
inline void note_entry_use(EvalCacheState& cache, std::size_t at) {
    cache.last_entry = static_cast<std::uint32_t>(at + 1);
    cache.last_without_entry = 0;
    ++cache.entry_uses;
}

// A reading without an entry, for a statement plan to keep what it read: a
// plain number's value (without_entry 1) or a symbol's record number (2).
inline void note_use_without_entry(EvalCacheState& cache, std::uint8_t without_entry,
                                   std::uint32_t term) {
    cache.last_entry = 0;
    cache.last_without_entry = without_entry;
    cache.last_term = term;
    ++cache.entry_uses;
}

// The entry at offset + 1 as note_entry_use gave it.
inline CacheEntry entry_at(EvalCacheState& cache, std::uint32_t entry) {
    return CacheEntry{pool_bytes(cache, entry - 1)};
}

// The entry the hash finds for the text of miss.key, or one with a null base
// and the free slot in miss.
inline CacheEntry hashed_entry(EvalCacheState& cache, CacheMiss& miss) {
    const std::size_t mask = cache.slots.size() - 1;
    std::size_t slot = cache_hash(miss.key) & mask;
    for (; cache.slots[slot] != 0; slot = (slot + 1) & mask) {
        std::size_t at = cache.slots[slot] - 1;
        CacheEntry entry{pool_bytes(cache, at)};
        if (entry.matches(miss.key)) {
            // A text read again (an entry behind the cursor) leaves the cursor
            // where the sequence goes on; one ahead of it means texts were skipped.
            if (at >= cache.cursor) cache.cursor = at + entry.size();
            note_entry_use(cache, at);
            return entry;
        }
    }
    miss.slot = slot;
    return CacheEntry{nullptr};
}

// The entry of the text of miss.key, or one with a null base and the free slot
// in miss. Each pass reads the texts in the order of the one before, so the
// entry after the one last used is tried first, then the hash.
inline CacheEntry cached_entry(AsmState& state, CacheMiss& miss) {
    EvalCacheState& cache = state.eval_cache;
    if (cache.slots.empty()) allocate_cache(cache, state.options.statements_stored);
    if (cache.cursor_pass != state.pass) {
        cache.cursor_pass = state.pass;
        cache.cursor = 0;
    }
    if (cache.cursor < cache.pool_size) {
        CacheEntry entry{pool_bytes(cache, cache.cursor)};
        if (entry.matches(miss.key)) {
            note_entry_use(cache, cache.cursor);
            cache.cursor += entry.size();
            return entry;
        }
    }
    return hashed_entry(cache, miss);
}

// The value of a flat text read as tokens. With a miss the text is entered in
// the cache (when there is room), its terms noted as they are evaluated.
// flat_in_text: the flat text is a part of the key's text.
EvalResult cache_and_evaluate(AsmState& state, const CacheMiss* miss, std::string_view flat,
                              bool flat_in_text, const TokenList& tokens);

} // namespace vorn
