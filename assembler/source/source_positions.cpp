/*
 * Stores positions in an array indexed directly by statement number, so looking one up needs no
 * search. note_statement_position writes the next number in sequence inline and comes here for a
 * jump, a rewrite or a full array. The two text helpers work out columns and label shapes and
 * touch no shared state.
 */
#include "source/source_positions.hpp"

#include <algorithm>
#include <new>

#include "base/asm_state.hpp"

namespace vorn {

void reserve_statement_positions(SourceMapState& sources, std::size_t capacity) {
    // Capacity never shrinks, and it is raised after the allocation succeeds, so a throw leaves
    // the old value matching the array.
    if (capacity <= sources.capacity) return;
    // Not written until used: the pages of a generous guess cost nothing.
    bool grown = sources.positions.empty()
                     ? sources.positions.assign_zero(
                           capacity, huge_pages_pay(capacity * sizeof(SourcePosition)))
                     : sources.positions.grow(capacity);
    if (!grown) throw std::bad_alloc();
    sources.capacity = capacity;
}

void place_statement_position(SourceMapState& sources, std::size_t statement,
                              SourcePosition position) {
    // The number is itself the index, so statement N needs a capacity of at least N + 1; doubling
    // keeps repeated growth rare.
    if (statement >= sources.capacity)
        reserve_statement_positions(
            sources, std::max({sources.capacity * 2, statement + 1, std::size_t{4096}}));
    // Statements not written name no file.
    constexpr SourcePosition unknown{0, 0xFFFF, 1};
    for (std::size_t gap = sources.count + 1; gap < statement; ++gap)
        sources.positions[gap] = unknown;
    sources.positions[statement] = position;
    // Rewriting an earlier statement must not lower the count, or later entries would be taken for
    // gaps.
    sources.count = std::max(sources.count, statement);
}

unsigned raw_column(std::string_view raw, std::size_t expanded_offset) {
    std::size_t expanded = 0;
    std::size_t at = 0;
    while (at < raw.size() && expanded < expanded_offset) {
        // A tab counts as eight wherever it stands: for a tab followed by "LDA", offset 8 gives
        // column 2 and offset 9 column 3.
        expanded += raw[at] == '\t' ? 8 : 1;
        ++at;
    }
    return static_cast<unsigned>(at + 1);
}

bool indented_label_word(std::string_view statement, std::string_view label) {
    // The label must not be empty, since its first character is read unchecked.
    if (label[0] == '+' || label[0] == '-') return false;
    std::string_view word = statement.substr(0, statement.find(' '));
    return word.empty() || word.back() != ':';
}

} // namespace vorn
