#include "source/loader.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/asm_state.hpp"
#include "base/include_search.hpp"
#include "base/text_format.hpp"
#include "language/keyword_table.hpp"
#include "source/line_record.hpp"

namespace {

constexpr int max_include_depth = 16;

// Reads physical lines from a byte file: LF, CR LF and lone CR end a line, and
// so does the end of the file. A line longer than 255 bytes is cut there, and
// then its tabs are expanded.
class LineReader {
  public:
    explicit LineReader(ByteFile& file) : file_(file), buffer_(new char[buffer_size]) {}

    // The next line, valid until the next call; false at the end of the file.
    bool next(std::string_view& line) {
        if (after_cr_) {
            after_cr_ = false;
            if (position_ == filled_) refill();
            if (position_ < filled_ && buffer_[position_] == '\n') ++position_;
        }
        if (position_ == filled_ && !refill()) return false;
        std::size_t end = line_end();
        if (end < filled_) {
            // The usual case: the whole line lies in the buffer.
            line = std::string_view(buffer_.get() + position_,
                                    std::min(end - position_, ShortText::max_length));
            bool tabs = next_tab_ < end;
            end_line_at(end);
            if (tabs) line = expand(line);
            return true;
        }
        // A line that runs past the buffer is collected in a copy.
        spill_.assign(std::string_view(buffer_.get() + position_, end - position_));
        position_ = end;
        while (refill()) {
            end = line_end();
            spill_.append(std::string_view(buffer_.get(), end));
            position_ = end;
            if (end < filled_) {
                end_line_at(end);
                break;
            }
        }
        line = spill_.view();
        if (line.find('\t') != std::string_view::npos) line = expand(line);
        return true;
    }

  private:
    // The first LF or CR from position_ on, or filled_.
    std::size_t line_end() const { return find(position_, next_cr_, '\n'); }

    // Steps over the line end at end; an LF right after a CR is skipped on the next call.
    void end_line_at(std::size_t end) {
        position_ = end + 1;
        if (next_tab_ < position_) next_tab_ = find(position_, filled_, '\t');
        if (buffer_[end] == '\r') {
            after_cr_ = true;
            next_cr_ = find(position_, filled_, '\r');
        }
    }

    std::string_view expand(std::string_view line) {
        expanded_ = expand_tabs(line);
        return expanded_.view();
    }

    std::size_t find(std::size_t from, std::size_t to, char c) const {
        const void* hit = std::memchr(buffer_.get() + from, c, to - from);
        return hit == nullptr
                   ? to
                   : static_cast<std::size_t>(static_cast<const char*>(hit) - buffer_.get());
    }

    bool refill() {
        if (at_end_) return false;
        filled_ = file_.read(buffer_.get(), buffer_size);
        position_ = 0;
        if (filled_ == 0) at_end_ = true;
        next_cr_ = find(0, filled_, '\r');
        next_tab_ = find(0, filled_, '\t');
        return filled_ > 0;
    }

    ByteFile& file_;
    static constexpr std::size_t buffer_size = 1 << 16;
    std::unique_ptr<char[]> buffer_;
    std::size_t filled_ = 0;
    std::size_t position_ = 0;
    // The first CR and the first tab from position_ on, or filled_: searched
    // once per buffer and again only after a line that reaches them.
    std::size_t next_cr_ = 0;
    std::size_t next_tab_ = 0;
    bool after_cr_ = false;
    bool at_end_ = false;
    ShortText spill_;
    ShortText expanded_;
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

int load_file(AsmState& state, std::string_view name, bool fold_case, bool included);

// Acts on the directive classes that change loading; -1 ends this file's load.
int act_on_statement(AsmState& state, const LineFields& fields) {
    int keyword_class = keyword_row(fields.keyword_index).group;
    switch (keyword_class) {
    case directive_class::include: {
        ShortText name = unquote_include_name(fields.operand);
        if (state.lines.include_depth < max_include_depth) {
            ++state.lines.include_depth;
            if (load_file(state, name, !is_quoted(fields.operand), true) == -1) {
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
    std::string_view text = trim_right_view(line);
    LineFields fields;
    if (upper_text(text.substr(0, 4)) == ".END") {
        assign_upper(fields.opcode, text);
        std::string_view upper = fields.opcode.view();
        fields.keyword_index =
            static_cast<std::uint8_t>(lookup_keyword(upper.substr(0, upper.find(' '))));
        state.block_mode = block_modes::normal;
    } else {
        fields.label.assign(text);
    }
    store_line_record(state, fields);
}

int load_normal_line(AsmState& state, std::string_view physical_line) {
    std::string_view line = trim_right_view(trim_left_view(physical_line));
    state.diagnostics.subline_number = 0;
    if (line.empty()) {
        static const LineFields no_fields{};
        store_line_record(state, no_fields);
        return 0;
    }
    while (!line.empty()) {
        std::string_view statement = cut_statement(line);
        if (statement.empty()) continue;
        LineFields fields = split_fields(statement);
        store_line_record(state, fields);
        if (act_on_statement(state, fields) == -1) return -1;
    }
    if (state.block_mode == block_modes::script) store_block_line(state, "");
    return 0;
}

void load_block_statement_line(AsmState& state, std::string_view physical_line) {
    std::string_view line = trim_right_view(trim_left_view(physical_line));
    state.diagnostics.subline_number = 0;
    if (line.empty()) return;
    LineFields fields = split_fields(line);
    store_line_record(state, fields);
    if (keyword_row(fields.keyword_index).group == directive_class::end)
        state.block_mode = block_modes::normal;
}

// An include is also looked for in the -I directories; the main source is not.
int load_file(AsmState& state, std::string_view name, bool fold_case, bool included) {
    static const std::vector<std::string> no_directories;
    std::optional<FoundFile> found = find_input_file(
        state.files, name, fold_case, included ? state.options.include_dirs : no_directories);
    if (!found) {
        --state.lines.include_depth;
        return -1;
    }
    const std::string& file_name = found->shown;
    state.console << "> reading source " << file_name << '\n';
    int error_code = 0;
    std::unique_ptr<ByteFile> file = state.files.open_read(found->path, error_code);
    if (!file) throw IoFailure(error_code, "cannot read " + file_name);

    LineReader reader(*file);
    std::string_view line;
    int result = 0;
    while (reader.next(line)) {
        ++state.diagnostics.line_number;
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
    state.console << "> closing source " << file_name << '\n';
    --state.lines.include_depth;
    return 0;
}

} // namespace

int load_source(AsmState& state, std::string_view name) {
    return load_file(state, name, false, false);
}
