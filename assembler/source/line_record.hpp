// Stored statements: the 18-byte record header with the concatenated field
// text, the writer and reader, and the splitter that cuts a physical line into
// statements and a statement into its four fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/asm_state.hpp"
#include "base/little_endian.hpp"
#include "base/short_text.hpp"

namespace vorn {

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

// The header slots of the fields (their start in the text from 1, 0 for an
// empty one, then their length), of the keyword row and of the text length;
// bytes 0 to 7 hold the line and the statement number.
inline constexpr int record_field_slots[4] = {8, 10, 13, 15};
inline constexpr int record_keyword_slot = 12;
inline constexpr int record_text_length_slot = 17;

// As store_line_record, for fields no longer than 255 bytes together after
// each of which (even an empty one) 16 more bytes can be read, whatever their
// values. Inline for the loader's splitter, which stores every statement.
[[gnu::always_inline]] inline void store_padded_fields(AsmState& state, const FieldParts& fields) {
    LineStoreState& lines = state.lines;
    std::size_t lengths[4] = {fields.label.size(), fields.opcode.size(), fields.operand.size(),
                              fields.comment.size()};
    std::size_t text_size = lengths[0] + lengths[1] + lengths[2] + lengths[3];
    std::size_t size =
        record_header_size + text_size + (text_size < ShortText::max_length ? text_size % 2 : 0);
    // The kept block of the store, with room for the moves past the record;
    // elsewhere the checked path writes it. A negative position lies past
    // any block.
    std::size_t offset = static_cast<std::uint32_t>(lines.position);
    bool kept =
        lines.block_generation == state.store.generation() && lines.block_handle == lines.handle;
    if (!kept || offset + size + 16 > lines.block_size) [[unlikely]] {
        store_line_record(state, fields);
        return;
    }
    ++lines.statement_number;
    ++state.diagnostics.subline_number;
    std::uint8_t* record = lines.block + offset;
    write_le32(record, static_cast<std::uint32_t>(state.diagnostics.line_number));
    write_le32(record + 4, static_cast<std::uint32_t>(lines.statement_number));
    record[record_keyword_slot] = fields.keyword_index;
    record[record_text_length_slot] = static_cast<std::uint8_t>(size - record_header_size);
    char* text = reinterpret_cast<char*>(record + record_header_size);
    std::size_t filled = 0;
    auto put = [&](int i, const char* bytes) {
        record[record_field_slots[i]] = lengths[i] == 0 ? 0 : static_cast<std::uint8_t>(filled + 1);
        record[record_field_slots[i] + 1] = static_cast<std::uint8_t>(lengths[i]);
        // Usually one move: most fields are shorter than 16 bytes.
        std::memcpy(text + filled, bytes, 16);
        for (std::size_t at = 16; at < lengths[i]; at += 16)
            [[unlikely]] std::memcpy(text + filled + at, bytes + at, 16);
        filled += lengths[i];
    };
    // Most statements have neither label nor comment: their moves are skipped.
    if (lengths[0] != 0) {
        put(0, fields.label.data());
    } else {
        record[record_field_slots[0]] = 0;
        record[record_field_slots[0] + 1] = 0;
    }
    put(1, fields.opcode.data());
    put(2, fields.operand.data());
    if (lengths[3] != 0) {
        put(3, fields.comment.data());
    } else {
        record[record_field_slots[3]] = 0;
        record[record_field_slots[3] + 1] = 0;
    }
    // Past an even text, the blank lies outside the record.
    text[text_size] = ' ';
    lines.position += static_cast<std::int32_t>(size);
    // Statements are numbered one after the other: the list mostly grows by
    // the one entry.
    auto statement = static_cast<std::size_t>(lines.statement_number);
    if (lines.sublines.size() == statement) [[likely]] {
        lines.sublines.push_back(state.diagnostics.subline_number);
    } else {
        if (lines.sublines.size() < statement) lines.sublines.resize(statement + 1);
        lines.sublines[statement] = state.diagnostics.subline_number;
    }
}

// Reads the record at the line-store position and advances past it; sets the
// line number and the statement's position within its line.
void fetch_statement(AsmState& state, StatementFields& fields);

// The number the loader gave the record at the line-store position, read
// where the record lies in the kept block of the store; 0 otherwise. Inline:
// the later passes ask it of every statement.
inline std::int32_t next_stored_statement(const AsmState& state) {
    const LineStoreState& lines = state.lines;
    // A negative position becomes one past any block.
    const std::size_t offset = static_cast<std::uint32_t>(lines.position);
    if (lines.block_generation != state.store.generation() || lines.block_handle != lines.handle ||
        offset + record_header_size > lines.block_size)
        return 0;
    const std::uint8_t* header = lines.block + offset;
    if (offset + record_header_size + header[record_text_length_slot] > lines.block_size) return 0;
    return static_cast<std::int32_t>(read_le32(header + 4));
}
// Steps over that record as fetch_statement does, without reading its fields;
// only after next_stored_statement found it. Inline as that one.
inline void skip_statement(AsmState& state) {
    LineStoreState& lines = state.lines;
    lines.record_position = lines.position;
    const std::uint8_t* header = lines.block + static_cast<std::uint32_t>(lines.position);
    lines.position +=
        static_cast<std::int32_t>(record_header_size + header[record_text_length_slot]);
    state.diagnostics.line_number = static_cast<std::int32_t>(read_le32(header));
    const auto statement = static_cast<std::int32_t>(read_le32(header + 4));
    state.diagnostics.statement = statement;
    state.diagnostics.subline_number =
        statement > 0 && static_cast<std::size_t>(statement) < lines.sublines.size()
            ? lines.sublines[static_cast<std::size_t>(statement)]
            : 0;
}
// The fields of the record skip_statement last stepped over, read as
// fetch_statement reads them; they stay valid as those of fetch_statement do.
void skipped_statement_fields(const AsmState& state, StatementFields& fields);

// Cuts off and returns the first statement of a physical line: the statement
// and the rest of the line are parts of it.
std::string_view cut_statement(std::string_view& line);
LineFields split_fields(std::string_view statement);

} // namespace vorn
