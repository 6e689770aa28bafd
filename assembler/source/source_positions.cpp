#include "source/source_positions.hpp"

#include "base/asm_state.hpp"

void place_statement_position(AsmState& state, std::size_t statement, SourcePosition position) {
    std::vector<SourcePosition>& positions = state.sources.positions;
    if (statement >= positions.size()) positions.resize(statement + 1);
    positions[statement] = position;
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

bool indented_label_word(std::string_view statement, std::string_view label) {
    if (label[0] == '+' || label[0] == '-') return false;
    std::string_view word = statement.substr(0, statement.find(' '));
    return word.empty() || word.back() != ':';
}
