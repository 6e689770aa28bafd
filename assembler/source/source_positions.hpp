// Where the loader found each statement: file, physical line of that file and
// column, kept by statement number for the diagnostics on standard error.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/asm_state.hpp"

namespace vorn {

// Writes the position of a statement that does not simply follow the last
// one written, or that needs more room.
void place_statement_position(SourceMapState& sources, std::size_t statement,
                              SourcePosition position);
// Room for that many statements' positions at once, so that a large source
// does not copy them as they come.
void reserve_statement_positions(SourceMapState& sources, std::size_t capacity);

// Remembers the position of the statement stored last, in the file being read
// at its current line; column may carry indented_label_mark.
inline void note_statement_position(AsmState& state, unsigned column) {
    SourceMapState& sources = state.sources;
    auto statement = static_cast<std::size_t>(state.lines.statement_number);
    SourcePosition position{sources.line, sources.file, static_cast<std::uint16_t>(column)};
    if (statement != sources.count + 1 || statement >= sources.capacity) [[unlikely]] {
        place_statement_position(sources, statement, position);
        return;
    }
    sources.positions[statement] = position;
    sources.count = statement;
}

// The 1-based column on the line as read of the character at offset of the
// line with its tabs expanded to eight blanks.
unsigned raw_column(std::string_view raw, std::size_t expanded_offset);

// For a statement with a label after the first column: true when the label
// word does not end in ':' and is no relative label.
bool indented_label_word(std::string_view statement, std::string_view label);

} // namespace vorn
