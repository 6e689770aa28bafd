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

// A statement's fields as views of texts that hold them as the record keeps
// them (upper-cased as split_fields gives them).
struct FieldParts {
    std::string_view label;
    std::string_view opcode;
    std::string_view operand;
    std::string_view comment;
    std::uint8_t keyword_index = 0;
};

void store_line_record(AsmState& state, const LineFields& fields);
void store_line_record(AsmState& state, const FieldParts& fields);
// As store_line_record, for fields no longer than 255 bytes together after
// each of which 16 more bytes can be read (their values do not matter).
void store_padded_fields(AsmState& state, const FieldParts& fields);
// Reads the record at the line-store position and advances past it; sets the
// line number and the statement's position within its line.
void fetch_statement(AsmState& state, StatementFields& fields);

// Cuts off and returns the first statement of a physical line: the statement
// and the rest of the line are parts of it.
std::string_view cut_statement(std::string_view& line);
LineFields split_fields(std::string_view statement);

} // namespace vorn
