// Where the loader found each statement: file, physical line of that file and
// column, kept by statement number for the diagnostics on standard error.
#pragma once

#include <cstddef>
#include <string_view>

struct AsmState;

// Remembers the position of the statement stored last, in the file being read
// at its current line; indented_label marks a label word that stands after the
// first column without a ':'.
void note_statement_position(AsmState& state, unsigned column, bool indented_label = false);

// The 1-based column on the line as read of the character at offset of the
// line with its tabs expanded to eight blanks.
unsigned raw_column(std::string_view raw, std::size_t expanded_offset);

// True when the first word of a statement is taken as a label although it
// stands after the first column and does not end in ':'.
bool indented_label_word(std::string_view statement, std::string_view label, unsigned column);
