#include "source/source_positions.hpp"

#include "base/asm_state.hpp"

void note_statement_position(AsmState& state, unsigned column, bool indented_label) {
    std::vector<SourcePosition>& positions = state.sources.positions;
    auto statement = static_cast<std::size_t>(state.lines.statement_number);
    if (positions.size() <= statement) positions.resize(statement + 1);
    SourcePosition& position = positions[statement];
    position.line = state.sources.line;
    position.file = state.sources.file;
    position.column = static_cast<std::uint16_t>(column) & 0x7FFF;
    position.indented_label = indented_label ? 1 : 0;
}

unsigned raw_column(std::string_view raw, std::size_t expanded_offset) {
    std::size_t expanded = 0;
    std::size_t at = 0;
    while (at < raw.size() && expanded < expanded_offset) {
        expanded += raw[at] == '\t' ? 8 : 1;
        ++at;
    }
    return static_cast<unsigned>(at + 1);
}

bool indented_label_word(std::string_view statement, std::string_view label, unsigned column) {
    if (label.empty() || column <= 1 || label[0] == '+' || label[0] == '-') return false;
    std::string_view word = statement.substr(0, statement.find(' '));
    return word.empty() || word.back() != ':';
}
