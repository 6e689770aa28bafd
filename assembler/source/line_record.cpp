#include "source/line_record.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/asm_state.hpp"
#include "base/diagnostics.hpp"
#include "base/little_endian.hpp"
#include "base/text_format.hpp"
#include "language/keyword_table.hpp"

namespace vorn {

namespace {

void put_int32(std::uint8_t* bytes, std::int32_t value) {
    write_le32(bytes, static_cast<std::uint32_t>(value));
}

std::int32_t get_int32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(read_le32(bytes));
}

// Removes the first word and the one blank after it.
std::string_view after_word(std::string_view text, std::size_t word_length) {
    text.remove_prefix(word_length);
    if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
    return text;
}

constexpr std::uint64_t each_byte = 0x0101010101010101u;
constexpr std::uint64_t high_bits = 0x8080808080808080u;

// True when one of the eight bytes equals c.
bool has_byte(std::uint64_t bytes, char c) {
    std::uint64_t diff = bytes ^ (static_cast<std::uint8_t>(c) * each_byte);
    return ((diff - each_byte) & ~diff & high_bits) != 0;
}

// The eight bytes with the letters a to z upper-cased, as upper_char does:
// a byte below 0x80 is a lower-case letter when its high bit is clear, it
// reaches 'a' and does not pass 'z'; each such byte loses its 0x20 bit.
std::uint64_t upper_eight(std::uint64_t bytes) {
    std::uint64_t low = bytes & ~high_bits;
    std::uint64_t from_a = low + (0x80 - 'a') * each_byte;
    std::uint64_t past_z = low + (0x7F - 'z') * each_byte;
    std::uint64_t lower = from_a & ~past_z & ~bytes & high_bits;
    return bytes ^ (lower >> 2);
}

// Copies the text to out, upper-cased outside quotes: a quote opens a run
// that only the same character closes, and the run is copied as it is.
// Eight bytes at a time up to the first quote, then byte by byte.
void copy_upper_outside_quotes(char* out, std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, text.data() + i, 8);
        if (has_byte(bytes, '"') || has_byte(bytes, '\'')) break;
        bytes = upper_eight(bytes);
        std::memcpy(out + i, &bytes, 8);
    }
    while (i < text.size()) {
        char c = text[i];
        out[i++] = upper_char(c);
        if (c != '"' && c != '\'') continue;
        while (i < text.size()) {
            char quoted = text[i];
            out[i++] = quoted;
            if (quoted == c) break;
        }
    }
}

// Position of the first ';' outside quotes, or npos.
std::size_t comment_start(std::string_view statement) {
    if (statement.find(';') == std::string_view::npos) return std::string_view::npos;
    QuoteState quotes;
    for (std::size_t i = 0; i < statement.size(); ++i) {
        if (quotes.outside(statement[i]) && statement[i] == ';') return i;
    }
    return std::string_view::npos;
}

// Position of the separator that ends the first statement of a line: a '\'
// or a ':' after a blank, outside quotes and before any ';'; npos if none.
std::size_t statement_separator(std::string_view text) {
    if (text.find(':') == std::string_view::npos && text.find('\\') == std::string_view::npos)
        return std::string_view::npos;
    QuoteState quotes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ';') break; // the comment starts: no separator counts after it
        if (!quotes.outside(c)) continue;
        if (c == '\\' || (c == ':' && i > 0 && text[i - 1] == ' ')) return i;
    }
    return std::string_view::npos;
}

// The fields in their order in the record text, by the header slot of their
// start; the length follows in the next slot.
constexpr int field_count = 4;
constexpr const int (&start_slots)[field_count] = record_field_slots;
constexpr int keyword_slot = record_keyword_slot;
constexpr int text_length_slot = record_text_length_slot;

// Cuts the fields of a record one after the other from its text. Their
// starts follow from the lengths, and a field cut at 255 yields only its part
// inside the text.
struct FieldReader {
    const char* text;
    std::size_t text_length;
    std::size_t start = 0;

    std::string_view next(std::size_t length) {
        std::size_t begin = std::min(start, text_length);
        std::size_t end = std::min(start + length, text_length);
        start += length;
        return std::string_view(text + begin, end - begin);
    }
};

// True while the line store's block is as a checked access last found it:
// the store is unchanged since, and lines.block and lines.block_size hold.
bool block_kept(const AsmState& state) {
    const LineStoreState& lines = state.lines;
    return lines.block_generation == state.store.generation() && lines.block_handle == lines.handle;
}

// The line-store position as an offset into the kept block: a negative
// position becomes one past any block (positions stop below 2 GiB), so it
// takes the checked path.
std::size_t kept_offset(const LineStoreState& lines) {
    return static_cast<std::uint32_t>(lines.position);
}

// Keeps the block after a checked access to it succeeded.
void keep_block(AsmState& state) {
    LineStoreState& lines = state.lines;
    if (state.store.block_extent(lines.handle, lines.block, lines.block_size)) {
        lines.block_generation = state.store.generation();
        lines.block_handle = lines.handle;
    }
}

// The count bytes at the line-store position to write a record to: in the
// kept block when they lie inside it, else through the store's checked
// place, whose failure is fatal with the store's error.
std::uint8_t* record_to_write(AsmState& state, std::size_t count) {
    LineStoreState& lines = state.lines;
    std::size_t offset = kept_offset(lines);
    if (block_kept(state) && offset + count <= lines.block_size) return lines.block + offset;
    // A source larger than the store grows it, where growth is allowed; the
    // capacity shown is then the grown size.
    std::size_t needed = offset + count;
    if (lines.position >= 0 && needed > state.store.block_size(lines.handle) &&
        needed <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) &&
        state.store.grow(lines.handle, needed))
        lines.capacity = state.store.block_size(lines.handle);
    std::uint8_t* record =
        lines.position < 0
            ? nullptr
            : state.store.place(count, lines.handle, static_cast<std::uint32_t>(lines.position));
    if (record == nullptr) store_failure(state);
    keep_block(state);
    return record;
}

} // namespace

namespace {

// Writes the record of the fields at the line-store position.
void write_record(AsmState& state, const FieldParts& fields) {
    LineStoreState& lines = state.lines;
    ++lines.statement_number;
    ++state.diagnostics.subline_number;

    // The text is the fields one after the other, cut at 255, with one blank
    // more to make its length even where there is room.
    const std::string_view parts[field_count] = {fields.label, fields.opcode, fields.operand,
                                                 fields.comment};
    std::size_t text_size = std::min(fields.label.size() + fields.opcode.size() +
                                         fields.operand.size() + fields.comment.size(),
                                     ShortText::max_length);
    bool padded = text_size % 2 == 1 && text_size < ShortText::max_length;
    std::size_t size = record_header_size + text_size + (padded ? 1 : 0);

    // The record is written in place in the store.
    std::uint8_t* record = record_to_write(state, size);
    put_int32(record, state.diagnostics.line_number);
    put_int32(record + 4, lines.statement_number);
    record[keyword_slot] = fields.keyword_index;
    record[text_length_slot] = static_cast<std::uint8_t>(size - record_header_size);
    char* text = reinterpret_cast<char*>(record + record_header_size);
    std::size_t filled = 0;
    for (int i = 0; i < field_count; ++i) {
        std::string_view field = parts[i];
        record[start_slots[i] + 1] = static_cast<std::uint8_t>(field.size());
        record[start_slots[i]] = field.empty() ? 0 : static_cast<std::uint8_t>(filled + 1);
        std::size_t count = std::min(field.size(), text_size - filled);
        copy_short(text + filled, field.data(), count);
        filled += count;
    }
    if (padded) text[filled] = ' ';

    lines.position += static_cast<std::int32_t>(size);
    // Statements are numbered one after the other: the list mostly grows by
    // the one entry.
    auto statement = static_cast<std::size_t>(lines.statement_number);
    if (lines.sublines.size() == statement) {
        lines.sublines.push_back(state.diagnostics.subline_number);
        return;
    }
    if (lines.sublines.size() < statement) lines.sublines.resize(statement + 1);
    lines.sublines[statement] = state.diagnostics.subline_number;
}

} // namespace

void store_line_record(AsmState& state, const FieldParts& fields) {
    write_record(state, fields);
}

void store_line_record(AsmState& state, const LineFields& fields) {
    store_line_record(state,
                      FieldParts{fields.label.view(), fields.opcode.view(), fields.operand.view(),
                                 fields.comment.view(), fields.keyword_index});
}

namespace {

// The record at the line-store position through the store's checked view,
// with the same result as the direct read below; a failure is fatal with the
// store's error. Kept out of line: it runs about once a pass, and inlined it
// would lengthen the usual path.
[[gnu::noinline]] const std::uint8_t* checked_next_record(AsmState& state) {
    LineStoreState& lines = state.lines;
    // One range check for the header and the text.
    std::size_t available = 0;
    const std::uint8_t* header =
        lines.position < 0
            ? nullptr
            : state.store.view_available(record_header_size, lines.handle,
                                         static_cast<std::uint32_t>(lines.position), available);
    if (header == nullptr) store_failure(state);
    lines.position += static_cast<std::int32_t>(record_header_size);
    std::size_t text_length = header[text_length_slot];
    if (record_header_size + text_length > available) {
        // The text runs past the block: the view fails with the store's error.
        state.store.view(text_length, lines.handle, static_cast<std::uint32_t>(lines.position));
        store_failure(state);
    }
    lines.position += static_cast<std::int32_t>(text_length);
    keep_block(state);
    return header;
}

// The record at the line-store position, whose text follows its header, and
// advances past it: read in the kept block when the record lies inside it,
// else through the checked view.
const std::uint8_t* next_record(AsmState& state) {
    LineStoreState& lines = state.lines;
    std::size_t offset = kept_offset(lines);
    if (block_kept(state) && offset + record_header_size <= lines.block_size) {
        const std::uint8_t* header = lines.block + offset;
        std::size_t end = offset + record_header_size + header[text_length_slot];
        if (end <= lines.block_size) {
            lines.position = static_cast<std::int32_t>(end);
            return header;
        }
    }
    return checked_next_record(state);
}

} // namespace

namespace {

// Where the record whose header is at header stands: its line, its number
// and its place in its line.
void note_record(AsmState& state, const std::uint8_t* header) {
    const LineStoreState& lines = state.lines;
    state.diagnostics.line_number = get_int32(header);
    std::int32_t statement = get_int32(header + 4);
    state.diagnostics.statement = statement;
    state.diagnostics.subline_number =
        statement > 0 && static_cast<std::size_t>(statement) < lines.sublines.size()
            ? lines.sublines[static_cast<std::size_t>(statement)]
            : 0;
}

// The fields of the record whose header is at header.
void read_fields(const std::uint8_t* header, StatementFields& fields) {
    std::size_t text_length = header[text_length_slot];
    const char* text = reinterpret_cast<const char*>(header + record_header_size);
    fields.keyword_index = header[keyword_slot];
    fields.opcode_row = fields.keyword_index;
    std::size_t lengths[field_count];
    std::size_t total = 0;
    for (int i = 0; i < field_count; ++i)
        total += lengths[i] = header[start_slots[i] + 1];
    if (total <= text_length) {
        // The usual case: no field was cut at 255.
        fields.label = std::string_view(text, lengths[0]);
        fields.opcode = std::string_view(text + lengths[0], lengths[1]);
        fields.operand = std::string_view(text + lengths[0] + lengths[1], lengths[2]);
        fields.comment = std::string_view(text + lengths[0] + lengths[1] + lengths[2], lengths[3]);
        return;
    }
    FieldReader reader{text, text_length};
    fields.label = reader.next(lengths[0]);
    fields.opcode = reader.next(lengths[1]);
    fields.operand = reader.next(lengths[2]);
    fields.comment = reader.next(lengths[3]);
}

} // namespace

void skipped_statement_fields(const AsmState& state, StatementFields& fields) {
    const LineStoreState& lines = state.lines;
    read_fields(lines.block + static_cast<std::uint32_t>(lines.record_position), fields);
}

void fetch_statement(AsmState& state, StatementFields& fields) {
    LineStoreState& lines = state.lines;
    lines.record_position = lines.position;
    const std::uint8_t* header = next_record(state);
    note_record(state, header);
    read_fields(header, fields);
}

std::string_view cut_statement(std::string_view& line) {
    std::size_t separator = statement_separator(line);
    if (separator == std::string_view::npos) {
        std::string_view statement = line;
        line = std::string_view();
        return statement;
    }
    std::string_view statement = trim_right_view(line.substr(0, separator));
    line = trim_left_view(line.substr(separator + 1));
    return statement;
}

LineFields split_fields(std::string_view statement) {
    LineFields fields;

    std::size_t comment = comment_start(statement);
    if (comment != std::string_view::npos) {
        fields.comment.assign_inline(trim_left_view(statement.substr(comment + 1)));
        statement = trim_right_view(statement.substr(0, comment));
    }

    // The first word is the opcode when it is a keyword or starts with ".",
    // else the label; "+" and "-" words are always labels.
    ShortText& word = fields.opcode;
    std::size_t word_length = assign_upper_word(word, statement);
    bool sign_label = !word.empty() && (word[0] == '+' || word[0] == '-');
    bool directive = !word.empty() && word[0] == '.';
    int keyword = sign_label ? 0 : lookup_keyword(word);
    bool is_label = sign_label || (keyword == 0 && !directive);
    if (is_label) {
        fields.label.assign_inline(word);
        if (!word.empty() && word.back() == ':') fields.label.truncate(word.size() - 1);
        statement = trim_left_view(after_word(statement, word_length));
        word_length = assign_upper_word(fields.opcode, statement);
        keyword = lookup_keyword(fields.opcode);
    }
    fields.keyword_index = static_cast<std::uint8_t>(keyword);
    statement = after_word(statement, word_length);

    // The operand is upper-cased outside quotes.
    std::string_view operand = trim_left_view(statement.substr(0, ShortText::max_length));
    copy_upper_outside_quotes(fields.operand.data(), operand);
    fields.operand.set_size(operand.size());
    return fields;
}

} // namespace vorn
