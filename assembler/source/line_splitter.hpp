// The loader's splitter: cuts a physical line into statements and their
// fields as cut_statement and split_fields do, from one pass that classifies
// the bytes of the line and upper-cases them, sixteen at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/short_text.hpp"
#include "source/line_record.hpp"

namespace vorn {

// Bytes that must be readable after a line given to LineSplitter.
inline constexpr std::size_t line_slack = 16;

struct SplitStatement {
    // As split_fields gives them, as views of the splitter (label, opcode,
    // operand) and of the line (comment), each with 16 readable bytes after
    // it: valid while both are, up to the next statement.
    FieldParts fields;
    std::size_t offset; // where the statement starts in the line
    // A label whose word does not end in ':' and is no relative label (see
    // indented_label_word).
    bool colonless_label;
};

class LineSplitter {
  public:
    // The line has at most 255 bytes, and line_slack more are readable after
    // it (their values do not matter).
    explicit LineSplitter(std::string_view line);

    // True for a line of blanks only.
    bool blank() const { return position_ == end_; }
    // The next statement of the line that is not empty; false after the last.
    bool next(SplitStatement& statement) {
        return position_ < end_ && split<false>(statement, nullptr);
    }
    // As next, and stores the statement's record (store_padded_fields).
    bool next(SplitStatement& statement, AsmState& state) {
        return position_ < end_ && split<true>(statement, &state);
    }

  private:
    static constexpr std::size_t mask_words = 4;

    // The constructor's work for a line of more than 16 bytes.
    [[gnu::noinline]] void classify_longer(std::size_t size);
    template <bool store> bool split(SplitStatement& statement, AsmState* state);
    // single: the line ends within the first 64 bytes.
    template <bool store, bool single> bool cut(SplitStatement& statement, AsmState* state);
    // As cut, for a rest of the line whose one mark, if any, is a colon
    // after a byte that is no blank.
    template <bool store, bool single> bool cut_plain(SplitStatement& statement, AsmState* state);

    const char* line_;
    std::size_t position_; // the start of the rest of the line
    std::size_t end_;      // after the last byte that is no blank
    // One bit per byte, from the lowest bit of the first word: the blanks,
    // and the quotes, ';', '\' and ':', where the cutting looks.
    std::uint64_t blanks_[mask_words];
    std::uint64_t marks_[mask_words];
    // The line with the letters a to z upper-cased (outside quotes in the
    // operands).
    char upper_[ShortText::max_length + 1 + line_slack];
};

} // namespace vorn
