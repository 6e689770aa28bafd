#include "source/loader.hpp"

#include <memory>
#include <optional>
#include <string>

#include "driver/asm_state.hpp"
#include "driver/text_format.hpp"
#include "encoder/keyword_table.hpp"
#include "source/line_record.hpp"

namespace {

constexpr int max_include_depth = 16;

// Reads physical lines from a byte file: LF, CR LF and lone CR end a line, and
// so does the end of the file. A line longer than 255 bytes is cut there.
class LineReader {
  public:
    explicit LineReader(ByteFile& file) : file_(file), buffer_(new std::uint8_t[buffer_size]) {}

    bool next(ShortText& line) {
        line.clear();
        bool any = false;
        while (true) {
            if (position_ == filled_ && !refill()) return any;
            any = true;
            char c = static_cast<char>(buffer_[position_++]);
            if (c == '\n') return true;
            if (c == '\r') {
                if (position_ == filled_) refill();
                if (position_ < filled_ && buffer_[position_] == '\n') ++position_;
                return true;
            }
            line.push_back(c);
        }
    }

  private:
    bool refill() {
        if (at_end_) return false;
        filled_ = file_.read(buffer_.get(), buffer_size);
        position_ = 0;
        if (filled_ == 0) at_end_ = true;
        return filled_ > 0;
    }

    ByteFile& file_;
    static constexpr std::size_t buffer_size = 1 << 16;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t filled_ = 0;
    std::size_t position_ = 0;
    bool at_end_ = false;
};

ShortText unquote_include_name(std::string_view operand) {
    ShortText name(operand);
    if (!name.empty() && (name[0] == '"' || name[0] == '\'')) {
        char quote = name[0];
        name.erase(0, 1);
        if (!name.empty() && name.back() == quote) name.truncate(name.size() - 1);
    }
    return name;
}

bool is_quoted(std::string_view operand) {
    return !operand.empty() && (operand[0] == '"' || operand[0] == '\'');
}

int load_file(AsmState& state, std::string_view name, bool fold_case);

// Acts on the directive classes that change loading; -1 ends this file's load.
int act_on_statement(AsmState& state, const LineFields& fields) {
    int keyword_class = keyword_row(fields.keyword_index).group;
    switch (keyword_class) {
    case directive_class::include: {
        ShortText name = unquote_include_name(fields.operand);
        if (state.lines.include_depth < max_include_depth) {
            ++state.lines.include_depth;
            if (load_file(state, name, !is_quoted(fields.operand)) == -1) {
                state.console << "error reading " << name.view() << ".\n";
                return -1;
            }
        } else {
            state.console << "error, source includes>" << max_include_depth << ".\n";
            return -1;
        }
        break;
    }
    case directive_class::comment:
        state.block_mode = block_modes::comment;
        break;
    case directive_class::script:
        state.block_mode = block_modes::script;
        break;
    case directive_class::macro:
        if (fields.opcode == ".MACRO") state.block_mode = block_modes::macro_body;
        if (fields.opcode == ".ENDM") state.block_mode = block_modes::normal;
        break;
    case directive_class::end:
        state.block_mode = block_modes::normal;
        break;
    case directive_class::interrupts:
        state.block_mode = block_modes::interrupts;
        break;
    case directive_class::cartridge:
        state.block_mode = block_modes::cartridge;
        break;
    default:
        break;
    }
    return 0;
}

void store_block_line(AsmState& state, std::string_view line) {
    ShortText text = trim_right(line);
    LineFields fields;
    ShortText upper = upper_text(text);
    if (upper.view().substr(0, 4) == ".END") {
        fields.opcode = upper;
        std::string_view word = upper.view().substr(0, upper.view().find(' '));
        fields.keyword_index = static_cast<std::uint8_t>(lookup_keyword(word));
        state.block_mode = block_modes::normal;
    } else {
        fields.label = text;
    }
    store_line_record(state, fields);
}

int load_normal_line(AsmState& state, std::string_view physical_line) {
    ShortText line = trim_right(trim_left_view(physical_line));
    state.diagnostics.subline_number = 0;
    if (line.empty()) {
        store_line_record(state, LineFields{});
        return 0;
    }
    while (!line.empty()) {
        ShortText statement = next_statement(line);
        if (statement.empty()) continue;
        LineFields fields = split_fields(statement);
        store_line_record(state, fields);
        if (act_on_statement(state, fields) == -1) return -1;
    }
    if (state.block_mode == block_modes::script) store_block_line(state, "");
    return 0;
}

void load_block_statement_line(AsmState& state, std::string_view physical_line) {
    ShortText line = trim_right(trim_left_view(physical_line));
    state.diagnostics.subline_number = 0;
    if (line.empty()) return;
    LineFields fields = split_fields(line);
    store_line_record(state, fields);
    if (keyword_row(fields.keyword_index).group == directive_class::end)
        state.block_mode = block_modes::normal;
}

int load_file(AsmState& state, std::string_view name, bool fold_case) {
    std::string file_name(name);
    std::optional<std::string> found;
    if (fold_case) {
        found = resolve_case(state.files, file_name);
    } else if (state.files.is_regular_file(file_name)) {
        found = file_name;
    }
    if (!found) {
        --state.lines.include_depth;
        return -1;
    }
    state.console << "> reading source " << name << '\n';
    int error_code = 0;
    std::unique_ptr<ByteFile> file = state.files.open_read(*found, error_code);
    if (!file) throw IoFailure(error_code, "cannot read " + file_name);

    LineReader reader(*file);
    ShortText raw;
    int result = 0;
    while (reader.next(raw)) {
        ++state.diagnostics.line_number;
        ShortText line = expand_tabs(raw);
        switch (state.block_mode) {
        case block_modes::normal:
        case block_modes::macro_body:
            result = load_normal_line(state, line);
            break;
        case block_modes::comment:
        case block_modes::script:
            store_block_line(state, line);
            break;
        case block_modes::interrupts:
        case block_modes::cartridge:
            load_block_statement_line(state, line);
            break;
        default:
            break;
        }
        if (result == -1) {
            --state.lines.include_depth;
            return -1;
        }
    }
    file.reset();
    state.console << "> closing source " << name << '\n';
    --state.lines.include_depth;
    return 0;
}

} // namespace

int load_source(AsmState& state, std::string_view name) {
    return load_file(state, name, false);
}
