#include "source/line_splitter.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/text_format.hpp"
#include "language/keyword_table.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The first position in [from, end) whose bit is set (with flip, clear), or
// end; single when end is at most 64, so that only the first word counts.
template <bool flip, bool single>
std::size_t next_bit(const std::uint64_t* mask, std::size_t from, std::size_t end) {
    if (from >= end) return end;
    std::size_t word = single ? 0 : from / 64;
    std::uint64_t bits = (flip ? ~mask[word] : mask[word]) >> (from % 64);
    if (bits != 0) return std::min(from + static_cast<std::size_t>(std::countr_zero(bits)), end);
    if (single) return end;
    for (++word; word * 64 < end; ++word) {
        bits = flip ? ~mask[word] : mask[word];
        if (bits != 0)
            return std::min(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)), end);
    }
    return end;
}

template <bool single>
std::size_t next_set(const std::uint64_t* mask, std::size_t from, std::size_t end) {
    return next_bit<false, single>(mask, from, end);
}

template <bool single>
std::size_t next_clear(const std::uint64_t* mask, std::size_t from, std::size_t end) {
    return next_bit<true, single>(mask, from, end);
}

// One past the last position in [from, end) whose bit is clear, or from.
template <bool single>
std::size_t clear_end(const std::uint64_t* mask, std::size_t from, std::size_t end) {
    if (end <= from) return from;
    std::size_t last = end - 1;
    std::size_t word = single ? 0 : last / 64;
    std::uint64_t bits = ~mask[word] & (~std::uint64_t{0} >> (63 - last % 64));
    while (bits == 0) {
        if (single || word * 64 <= from) return from;
        bits = ~mask[--word];
    }
    std::size_t found = word * 64 + 64 - static_cast<std::size_t>(std::countl_zero(bits));
    return std::max(found, from);
}

} // namespace

namespace {

// Classifies the sixteen bytes at bytes: their blanks and marks by bit, and
// their upper-cased copy.
[[gnu::always_inline]] inline void classify_chunk(const char* bytes, char* upper, unsigned& blank,
                                                  unsigned& mark) {
#if defined(__SSE2__)
    __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    auto equal = [&](char c) { return _mm_cmpeq_epi8(in, _mm_set1_epi8(c)); };
    __m128i marked = _mm_or_si128(_mm_or_si128(equal('"'), equal('\'')),
                                  _mm_or_si128(_mm_or_si128(equal(';'), equal('\\')), equal(':')));
    blank = static_cast<unsigned>(_mm_movemask_epi8(equal(' ')));
    mark = static_cast<unsigned>(_mm_movemask_epi8(marked));
    // Signed compares: a byte from 0x80 up is below 'a'.
    __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(in, _mm_set1_epi8('a' - 1)),
                                  _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), in));
    __m128i upper_bytes = _mm_xor_si128(in, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(upper), upper_bytes);
#else
    blank = 0;
    mark = 0;
    for (unsigned i = 0; i < 16; ++i) {
        char c = bytes[i];
        blank |= static_cast<unsigned>(c == ' ') << i;
        mark |= static_cast<unsigned>(c == '"' || c == '\'' || c == ';' || c == '\\' || c == ':')
                << i;
        upper[i] = upper_char(c);
    }
#endif
}

} // namespace

LineSplitter::LineSplitter(std::string_view line) : line_(line.data()) {
    std::size_t size = std::min(line.size(), ShortText::max_length);
    if (size <= 16) {
        // Most lines: one chunk.
        unsigned blank = 0;
        unsigned mark = 0;
        classify_chunk(line_, upper_, blank, mark);
        blanks_[0] = blank;
        marks_[0] = mark;
        // The first and after the last byte that is no blank.
        unsigned kept = ~blank & ((1u << size) - 1);
        position_ = kept == 0 ? size : static_cast<std::size_t>(std::countr_zero(kept));
        end_ = kept == 0 ? size : 32 - static_cast<std::size_t>(std::countl_zero(kept));
        return;
    }
    classify_longer(size);
}

void LineSplitter::classify_longer(std::size_t size) {
    if (size <= 32) {
        unsigned blank = 0;
        unsigned mark = 0;
        unsigned blank_high = 0;
        unsigned mark_high = 0;
        classify_chunk(line_, upper_, blank, mark);
        classify_chunk(line_ + 16, upper_ + 16, blank_high, mark_high);
        blank |= blank_high << 16;
        blanks_[0] = blank;
        marks_[0] = mark | mark_high << 16;
        std::uint64_t kept = ~std::uint64_t{blank} & (~std::uint64_t{0} >> (64 - size));
        position_ = kept == 0 ? size : static_cast<std::size_t>(std::countr_zero(kept));
        end_ = kept == 0 ? size : 64 - static_cast<std::size_t>(std::countl_zero(kept));
        return;
    }
    // Sixteen bytes at a time; the masks of bytes past the line are not
    // looked at.
    for (std::size_t word = 0; word * 64 < size; ++word) {
        std::uint64_t blanks = 0;
        std::uint64_t marks = 0;
        for (std::size_t part = 0; part < 4; ++part) {
            std::size_t at = word * 64 + part * 16;
            if (at >= size) break;
            unsigned blank = 0;
            unsigned mark = 0;
            classify_chunk(line_ + at, upper_ + at, blank, mark);
            blanks |= std::uint64_t{blank} << (part * 16);
            marks |= std::uint64_t{mark} << (part * 16);
        }
        blanks_[word] = blanks;
        marks_[word] = marks;
    }
    if (size <= 64) {
        std::uint64_t kept = ~blanks_[0] & (~std::uint64_t{0} >> (64 - size));
        position_ = kept == 0 ? size : static_cast<std::size_t>(std::countr_zero(kept));
        end_ = kept == 0 ? size : 64 - static_cast<std::size_t>(std::countl_zero(kept));
    } else {
        position_ = next_clear<false>(blanks_, 0, size);
        end_ = clear_end<false>(blanks_, position_, size);
    }
}

template <bool store, bool single>
[[gnu::always_inline]] inline bool LineSplitter::cut_plain(SplitStatement& statement,
                                                           AsmState* state) {
    std::size_t start = position_;
    std::size_t end = end_;
    position_ = end_;
    // As cut does, where no comment follows.
    std::size_t word = start;
    std::size_t word_end = next_set<single>(blanks_, start, end);
    char first = upper_[start];
    bool sign_label = first == '+' || first == '-';
    int keyword = sign_label ? 0 : lookup_keyword_padded(upper_ + word, word_end - word);
    std::size_t label_length = 0;
    statement.colonless_label = false;
    if (sign_label || (keyword == 0 && first != '.')) {
        label_length = word_end - word;
        bool colon = upper_[word_end - 1] == ':';
        if (colon) --label_length;
        statement.colonless_label = label_length > 0 && !sign_label && !colon;
        word = next_clear<single>(blanks_, word_end, end);
        word_end = next_set<single>(blanks_, word, end);
        keyword = lookup_keyword_padded(upper_ + word, word_end - word);
    }
    std::size_t operand = next_clear<single>(blanks_, word_end, end);
    FieldParts& fields = statement.fields;
    fields.label = std::string_view(upper_ + start, label_length);
    fields.opcode = std::string_view(upper_ + word, word_end - word);
    fields.operand = std::string_view(upper_ + operand, end - operand);
    fields.comment = std::string_view(line_ + end, 0);
    fields.keyword_index = static_cast<std::uint8_t>(keyword);
    statement.offset = start;
    if constexpr (store) store_padded_fields(*state, fields);
    return true;
}

template <bool store> bool LineSplitter::split(SplitStatement& statement, AsmState* state) {
    // Most lines hold no mark but the colon that ends a label word: then the
    // rest is one statement without a comment, which the plain cut splits.
    if (end_ <= 64) {
        std::size_t mark = next_set<true>(marks_, position_, end_);
        if (mark == end_ || (line_[mark] == ':' && mark > position_ && line_[mark - 1] != ' ' &&
                             next_set<true>(marks_, mark + 1, end_) == end_))
            return cut_plain<store, true>(statement, state);
        return cut<store, true>(statement, state);
    }
    if (next_set<false>(marks_, position_, end_) == end_)
        return cut_plain<store, false>(statement, state);
    return cut<store, false>(statement, state);
}

template <bool store, bool single>
bool LineSplitter::cut(SplitStatement& statement, AsmState* state) {
    std::size_t start = 0;
    std::size_t stop = 0;
    std::size_t comment = npos;
    bool quoted = false; // a quote stands before the end of the statement
    do {
        if (position_ >= end_) return false;
        comment = npos;
        quoted = false;
        start = position_;
        // The first statement ends at a '\' or at a ':' after a blank, outside
        // quotes; any ';' ends that search, even a quoted one, and one outside
        // quotes starts the comment.
        bool separators = true;
        std::size_t separator = npos;
        std::size_t at = next_set<single>(marks_, start, end_);
        while (at < end_) {
            char c = line_[at];
            if (c == '"' || c == '\'') {
                quoted = true;
                std::size_t close = next_set<single>(marks_, at + 1, end_);
                while (close < end_ && line_[close] != c) {
                    if (line_[close] == ';') separators = false;
                    close = next_set<single>(marks_, close + 1, end_);
                }
                at = next_set<single>(marks_, close + 1, end_);
                continue;
            }
            if (c == ';') {
                comment = at;
                break;
            }
            if (separators && (c == '\\' || (at > start && line_[at - 1] == ' '))) {
                separator = at;
                break;
            }
            at = next_set<single>(marks_, at + 1, end_);
        }
        if (separator == npos) {
            stop = end_;
            position_ = end_;
        } else {
            stop = clear_end<single>(blanks_, start, separator);
            position_ = next_clear<single>(blanks_, separator + 1, end_);
        }
    } while (stop == start);

    std::size_t end = stop;
    std::size_t comment_text = end_;
    if (comment != npos) {
        comment_text = next_clear<single>(blanks_, comment + 1, end_);
        end = clear_end<single>(blanks_, start, comment);
    }

    // The first word is the opcode when it is a keyword or starts with ".",
    // else the label; "+" and "-" words are always labels.
    std::size_t word = start;
    std::size_t word_end = next_set<single>(blanks_, start, end);
    char first = word < end ? upper_[word] : 0;
    bool sign_label = first == '+' || first == '-';
    int keyword = sign_label ? 0 : lookup_keyword_padded(upper_ + word, word_end - word);
    std::size_t label_length = 0;
    statement.colonless_label = false;
    if (sign_label || (keyword == 0 && first != '.')) {
        label_length = word_end - word;
        if (label_length > 0 && upper_[word_end - 1] == ':') --label_length;
        if (label_length > 0 && !sign_label) {
            // The word as it stands before any comment is cut off.
            std::size_t raw_end = next_set<single>(blanks_, start, stop);
            statement.colonless_label = line_[raw_end - 1] != ':';
        }
        word = next_clear<single>(blanks_, word_end, end);
        word_end = next_set<single>(blanks_, word, end);
        keyword = lookup_keyword_padded(upper_ + word, word_end - word);
    }
    statement.fields.keyword_index = static_cast<std::uint8_t>(keyword);

    // The operand is upper-cased outside quotes: a quote opens a run that only
    // the same character closes, and the run keeps the bytes as they are.
    std::size_t operand = next_clear<single>(blanks_, word_end, end);
    for (std::size_t at = quoted ? next_set<single>(marks_, operand, end) : end; at < end;) {
        char c = line_[at];
        if (c != '"' && c != '\'') {
            at = next_set<single>(marks_, at + 1, end);
            continue;
        }
        std::size_t close = next_set<single>(marks_, at + 1, end);
        while (close < end && line_[close] != c)
            close = next_set<single>(marks_, close + 1, end);
        std::memcpy(upper_ + at + 1, line_ + at + 1, close - at - 1);
        at = next_set<single>(marks_, close + 1, end);
    }

    FieldParts& fields = statement.fields;
    fields.label = std::string_view(upper_ + start, label_length);
    fields.opcode = std::string_view(upper_ + word, word_end - word);
    fields.operand = std::string_view(upper_ + operand, end - operand);
    fields.comment = std::string_view(line_ + comment_text, end_ - comment_text);
    statement.offset = start;
    if constexpr (store) store_padded_fields(*state, fields);
    return true;
}

template bool LineSplitter::split<false>(SplitStatement& statement, AsmState* state);
template bool LineSplitter::split<true>(SplitStatement& statement, AsmState* state);

} // namespace vorn
