// Stored statements: the 18-byte record header with the concatenated field
// text, the writer and reader, and the splitter that cuts a physical line into
// statements and a statement into its four fields.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/short_text.hpp"

namespace vorn {

struct AsmState;

inline constexpr std::size_t record_header_size = 18;

struct LineFields {
    ShortText label;
    ShortText opcode;
    ShortText operand;
    ShortText comment;
    std::uint8_t keyword_index = 0;
};

// A statement as the passes read it: its fields as views of the record in the
// line store (which stays unchanged while they are read), or of texts that
// replace them.
struct StatementFields {
    std::string_view label;
    std::string_view opcode;
    std::string_view operand;
    std::string_view comment;
    std::uint8_t keyword_index = 0; // the stored row: the class of the statement
    // The row that names the opcode field: keyword_index, unless macro
    // parameters rewrote the field (see keyword_of_rewritten_opcode).
    std::uint8_t opcode_row = 0;
};

void store_line_record(AsmState& state, const LineFields& fields);
// Reads the record at the line-store position and advances past it; sets the
// line number and the statement's position within its line.
void fetch_statement(AsmState& state, StatementFields& fields);

// The number the loader gave the record at the line-store position, read
// where the record lies in the kept block of the store; 0 otherwise.
std::int32_t next_stored_statement(const AsmState& state);
// Steps over that record as fetch_statement does, without reading its fields;
// only after next_stored_statement found it.
void skip_statement(AsmState& state);
// The fields of the record skip_statement last stepped over, read as
// fetch_statement reads them; they stay valid as those of fetch_statement do.
void skipped_statement_fields(const AsmState& state, StatementFields& fields);

// Cuts off and returns the first statement of a physical line: the statement
// and the rest of the line are parts of it.
std::string_view cut_statement(std::string_view& line);
LineFields split_fields(std::string_view statement);

} // namespace vorn
