#include "source/line_record.hpp"

#include <cstring>

#include "driver/asm_state.hpp"
#include "driver/diagnostics.hpp"
#include "driver/text_format.hpp"
#include "encoder/keyword_table.hpp"

namespace {

void put_int32(std::uint8_t* bytes, std::int32_t value) {
    auto pattern = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(pattern >> (8 * i));
}

std::int32_t get_int32(const std::uint8_t* bytes) {
    std::uint32_t pattern = 0;
    for (int i = 0; i < 4; ++i)
        pattern |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return static_cast<std::int32_t>(pattern);
}

std::string_view first_word(std::string_view text) {
    std::size_t blank = text.find(' ');
    return blank == std::string_view::npos ? text : text.substr(0, blank);
}

// Removes the first word and the one blank after it.
std::string_view after_word(std::string_view text, std::size_t word_length) {
    text.remove_prefix(word_length);
    if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
    return text;
}

} // namespace

void store_line_record(AsmState& state, const LineFields& fields) {
    LineStoreState& lines = state.lines;
    ++lines.statement_number;
    ++state.diagnostics.subline_number;

    std::uint8_t record[record_header_size + ShortText::max_length + 1];
    put_int32(record, state.diagnostics.line_number);
    put_int32(record + 4, lines.statement_number);
    record[12] = fields.keyword_index;

    ShortText text;
    const ShortText* parts[4] = {&fields.label, &fields.opcode, &fields.operand, &fields.comment};
    const int header_slots[4] = {8, 10, 13, 15};
    for (int i = 0; i < 4; ++i) {
        const ShortText& field = *parts[i];
        record[header_slots[i]] = field.empty() ? 0 : static_cast<std::uint8_t>(text.size() + 1);
        record[header_slots[i] + 1] = static_cast<std::uint8_t>(field.size());
        text.append(field);
    }
    if (text.size() % 2 == 1 && text.size() < ShortText::max_length) text.push_back(' ');
    record[17] = static_cast<std::uint8_t>(text.size());
    std::memcpy(record + record_header_size, text.data(), text.size());

    std::size_t size = record_header_size + text.size();
    if (lines.position < 0 ||
        !state.store.write(size, record, lines.handle, static_cast<std::uint32_t>(lines.position)))
        store_failure(state);
    lines.position += static_cast<std::int32_t>(size);
    if (lines.sublines.size() <= static_cast<std::size_t>(lines.statement_number))
        lines.sublines.resize(static_cast<std::size_t>(lines.statement_number) + 1, 0);
    lines.sublines[static_cast<std::size_t>(lines.statement_number)] =
        state.diagnostics.subline_number;
}

void fetch_line_record(AsmState& state, LineFields& fields) {
    LineStoreState& lines = state.lines;
    lines.record_position = lines.position;
    // The record is read in place in the store.
    const std::uint8_t* header = lines.position < 0
                                     ? nullptr
                                     : state.store.view(record_header_size, lines.handle,
                                                        static_cast<std::uint32_t>(lines.position));
    if (header == nullptr) store_failure(state);
    lines.position += static_cast<std::int32_t>(record_header_size);
    std::size_t text_length = header[17];
    const char* text = reinterpret_cast<const char*>(
        state.store.view(text_length, lines.handle, static_cast<std::uint32_t>(lines.position)));
    if (text == nullptr) store_failure(state);
    lines.position += static_cast<std::int32_t>(text_length);

    fields.keyword_index = header[12];
    state.diagnostics.line_number = get_int32(header);
    std::int32_t statement = get_int32(header + 4);
    state.diagnostics.subline_number =
        statement > 0 && static_cast<std::size_t>(statement) < lines.sublines.size()
            ? lines.sublines[static_cast<std::size_t>(statement)]
            : 0;

    // The fields follow each other in the text; their starts follow from the
    // lengths, and a field cut at 255 yields only its part inside the text.
    ShortText* parts[4] = {&fields.label, &fields.opcode, &fields.operand, &fields.comment};
    const int length_slots[4] = {9, 11, 14, 16};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t length = header[length_slots[i]];
        std::size_t begin = std::min(start, text_length);
        std::size_t end = std::min(start + length, text_length);
        parts[i]->assign(std::string_view(text + begin, end - begin));
        start += length;
    }
}

ShortText next_statement(ShortText& line) {
    std::string_view text = line.view();
    if (text.find(" :") == std::string_view::npos && text.find('\\') == std::string_view::npos) {
        ShortText statement = line;
        line.clear();
        return statement;
    }
    QuoteState quotes;
    std::size_t separator = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ';') break; // the comment starts: no separator counts after it
        if (!quotes.outside(c)) continue;
        if (c == '\\' || (c == ':' && i > 0 && text[i - 1] == ' ')) {
            separator = i;
            break;
        }
    }
    if (separator == std::string_view::npos) {
        ShortText statement = line;
        line.clear();
        return statement;
    }
    ShortText statement(trim_right_view(text.substr(0, separator)));
    line = ShortText(trim_left_view(text.substr(separator + 1)));
    return statement;
}

LineFields split_fields(std::string_view statement) {
    LineFields fields;

    QuoteState quotes;
    for (std::size_t i = 0; i < statement.size(); ++i) {
        if (quotes.outside(statement[i]) && statement[i] == ';') {
            fields.comment = trim_left_view(statement.substr(i + 1));
            statement = trim_right_view(statement.substr(0, i));
            break;
        }
    }

    ShortText word = upper_text(first_word(statement));
    int first_keyword = 0;
    bool is_label = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        is_label = true;
    } else if (!word.empty() && word[0] == '.') {
        is_label = false;
    } else {
        first_keyword = lookup_keyword(word);
        is_label = first_keyword == 0;
    }
    if (is_label) {
        fields.label = word;
        if (!word.empty() && word.back() == ':') fields.label.truncate(word.size() - 1);
        statement = trim_left_view(after_word(statement, word.size()));
    }

    ShortText opcode = upper_text(first_word(statement));
    fields.opcode = opcode;
    fields.keyword_index = static_cast<std::uint8_t>(lookup_keyword(opcode, first_keyword));
    statement = after_word(statement, opcode.size());

    ShortText operand(statement);
    QuoteState operand_quotes;
    for (std::size_t i = 0; i < operand.size(); ++i) {
        if (operand_quotes.outside(operand[i])) operand[i] = upper_char(operand[i]);
    }
    fields.operand = trim_left(operand);
    return fields;
}
