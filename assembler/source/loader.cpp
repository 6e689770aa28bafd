#include "source/loader.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/asm_state.hpp"
#include "base/diagnostic_sink.hpp"
#include "base/include_search.hpp"
#include "base/quoted_text.hpp"
#include "base/text_format.hpp"
#include "base/zeroed_memory.hpp"
#include "language/keyword_table.hpp"
#include "source/line_record.hpp"
#include "source/line_splitter.hpp"
#include "source/source_positions.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

namespace {

constexpr int max_include_depth = 16;

// Reads physical lines from a byte file: LF, CR LF and lone CR end a line, and
// so does the end of the file. A line longer than 255 bytes is cut there, and
// then its tabs are expanded. After each line, line_slack more bytes can be
// read, for the splitter.
class LineReader {
  public:
    explicit LineReader(ByteFile& file)
        : file_(file), buffer_(new char[buffer_size + line_slack]) {}

    // The next line, valid until the next call; false at the end of the file.
    bool next(std::string_view& line) {
        expanded_now_ = false;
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
            if (tabs) line = padded(expand(line));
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
        line = padded(line);
        return true;
    }

    // For a line next returned: whether its tabs were expanded, and then the
    // line as it was read.
    bool expanded() const { return expanded_now_; }
    std::string_view raw() const { return raw_; }

  private:
    // The first LF or CR from position_ on, or filled_.
    std::size_t line_end() const {
#if defined(__SSE2__)
        // Sixteen bytes at a time: a line is mostly shorter, and the buffer
        // has line_slack bytes past its end.
        const __m128i newline = _mm_set1_epi8('\n');
        for (std::size_t at = position_; at < next_cr_; at += 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer_.get() + at));
            auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
            if (hits != 0)
                return std::min(at + static_cast<std::size_t>(std::countr_zero(hits)), next_cr_);
        }
        return next_cr_;
#else
        return find(position_, next_cr_, '\n');
#endif
    }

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
        raw_ = line;
        expanded_ = expand_tabs(line);
        expanded_now_ = true;
        return expanded_.view();
    }

    // The line copied where line_slack bytes follow it.
    std::string_view padded(std::string_view line) {
        std::memcpy(padded_, line.data(), line.size());
        return std::string_view(padded_, line.size());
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
        // The bytes the splitter may read past the text: only those are
        // cleared, so that a short file touches only the pages it fills.
        std::memset(buffer_.get() + filled_, 0, line_slack);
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
    bool expanded_now_ = false;
    ShortText spill_;
    ShortText expanded_;
    std::string_view raw_;
    char padded_[ShortText::max_length + line_slack] = {};
};

int load_file(AsmState& state, std::string_view name, bool fold_case, bool included);

// Loads an included file and follows the blocks; -1 ends this file's load.
// The loader reads a macro body as plain lines, so each statement is taken
// as in normal mode, and one that neither opens nor closes a block keeps the
// mode (a block opened earlier on the same line stays open).
int act_on_statement(AsmState& state, const SplitStatement& statement) {
    // The splitter gives only indices of rows.
    const KeywordRow& row = keyword_rows[statement.fields.keyword_index];
    if (row.directive == Directive::include) {
        std::string_view operand = statement.fields.operand;
        ShortText name(strip_quotes(operand));
        if (state.lines.include_depth < max_include_depth) {
            ++state.lines.include_depth;
            if (load_file(state, name, !starts_quoted(operand), true) == -1) {
                state.console << "error reading " << name.view() << ".\n";
                return -1;
            }
        } else {
            state.console << "error, source includes>" << max_include_depth << ".\n";
            std::string text(error_message(errors::too_many_includes));
            text += " [";
            text += std::to_string(errors::too_many_includes);
            text += ']';
            report_statement(state, state.lines.statement_number, Severity::error, text, false);
            return -1;
        }
    } else if (changes_block_mode(row)) {
        state.block_mode = block_mode_after(row, block_modes::normal);
    }
    return 0;
}

// A file that cannot be loaded, on standard error: named at the statement
// that includes it, or alone for the main source.
void report_load_failure(AsmState& state, std::string_view name, std::string_view reason) {
    bool included = state.lines.include_depth > 0;
    std::string text = included ? "cannot open include file \"" : "cannot open source file \"";
    text += name;
    text += "\": ";
    text += reason;
    if (included)
        report_statement(state, state.lines.statement_number, Severity::error, text, false);
    else
        report_plain(state, Severity::error, text);
}

std::string system_error_text(int code) {
    return code > 0 && code < io_code::read_failed ? std::strerror(code) : "input/output error";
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
    note_statement_position(state, 1);
}

// The column of a statement that is a part of the physical line.
unsigned statement_column(const LineReader& reader, std::size_t offset) {
    if (!reader.expanded()) return static_cast<unsigned>(offset + 1);
    return raw_column(reader.raw(), offset);
}

int load_normal_line(AsmState& state, std::string_view physical_line, const LineReader& reader,
                     SplitStatement& statement) {
    LineSplitter splitter(physical_line);
    state.diagnostics.subline_number = 0;
    if (splitter.blank()) {
        store_line_record(state, FieldParts{});
        note_statement_position(state, 1);
        return 0;
    }
    while (splitter.next(statement, state)) {
        unsigned column = statement_column(reader, statement.offset);
        if (statement.colonless_label && column > 1) column |= indented_label_mark;
        note_statement_position(state, column);
        if (act_on_statement(state, statement) == -1) return -1;
    }
    if (state.block_mode == block_modes::script) store_block_line(state, "");
    return 0;
}

void load_block_statement_line(AsmState& state, std::string_view physical_line,
                               const LineReader& reader) {
    std::string_view line = trim_right_view(trim_left_view(physical_line));
    state.diagnostics.subline_number = 0;
    if (line.empty()) return;
    LineFields fields = split_fields(line);
    store_line_record(state, fields);
    auto offset = static_cast<std::size_t>(line.data() - physical_line.data());
    note_statement_position(state, statement_column(reader, offset));
    state.block_mode = block_mode_after(keyword_row(fields.keyword_index), state.block_mode);
}

// Room for the statements a main source of that size holds (a statement
// takes 8 bytes of text or more): its positions and line numbers are then not
// copied as they come. A large source fills its line store, where huge pages
// save most page faults.
void reserve_for_source(AsmState& state, std::uint64_t source_bytes) {
    std::size_t statements = static_cast<std::size_t>(std::min<std::uint64_t>(
                                 source_bytes / 8, std::uint64_t{1} << 24)) +
                             4096;
    reserve_statement_positions(state.sources, statements);
    state.lines.sublines.reserve(statements);
    // The records take more bytes than the text, up to about three times as
    // many. A store that will grow moves by its page tables only while it has
    // no huge page.
    if (huge_pages_pay(source_bytes) &&
        3 * source_bytes <= state.store.block_size(state.lines.handle))
        state.store.prefer_huge_pages(state.lines.handle);
}

// An include is also looked for beside the including file and in the -I
// directories; the main source is not.
int load_file(AsmState& state, std::string_view name, bool fold_case, bool included) {
    static const std::vector<std::string> no_directories;
    const SourceMapState& holder = state.sources;
    std::string_view holder_dir = included && holder.file < holder.files.size()
                                      ? directory_of(holder.files[holder.file])
                                      : std::string_view{};
    std::optional<FoundFile> found =
        find_input_file(state.files, name, fold_case, holder_dir,
                        included ? state.options.include_dirs : no_directories);
    if (!found) {
        report_load_failure(state, name, std::strerror(ENOENT));
        --state.lines.include_depth;
        return -1;
    }
    const std::string& file_name = found->shown;
    state.console << "> reading source " << file_name << '\n';
    int error_code = 0;
    std::unique_ptr<ByteFile> file = state.files.open_read(found->path, error_code);
    if (!file) {
        report_load_failure(state, name, system_error_text(error_code));
        throw IoFailure(error_code, "cannot read " + file_name);
    }
    if (!included) reserve_for_source(state, file->size());

    // Positions name this file until it ends, then the including one again.
    SourceMapState& sources = state.sources;
    const std::uint16_t outer_file = sources.file;
    const std::int32_t outer_line = sources.line;
    // Past 65535 opened files, positions name no file.
    sources.file = static_cast<std::uint16_t>(std::min<std::size_t>(sources.files.size(), 0xFFFF));
    if (sources.file != 0xFFFF) sources.files.push_back(found->path);
    sources.line = 0;

    LineReader reader(*file);
    SplitStatement statement;
    std::string_view line;
    int result = 0;
    while (reader.next(line)) {
        ++state.diagnostics.line_number;
        ++sources.line;
        switch (state.block_mode) {
        case block_modes::normal:
        case block_modes::macro_body:
            result = load_normal_line(state, line, reader, statement);
            break;
        case block_modes::comment:
        case block_modes::script:
            store_block_line(state, line);
            break;
        case block_modes::interrupts:
        case block_modes::cartridge:
            load_block_statement_line(state, line, reader);
            break;
        default:
            break;
        }
        if (result == -1) {
            --state.lines.include_depth;
            return -1;
        }
    }
    sources.file = outer_file;
    sources.line = outer_line;
    file.reset();
    state.console << "> closing source " << file_name << '\n';
    --state.lines.include_depth;
    return 0;
}

} // namespace

int load_source(AsmState& state, std::string_view name) {
    return load_file(state, name, false, false);
}

} // namespace vorn
