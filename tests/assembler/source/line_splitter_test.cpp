/*
 * Runs the same lines through two paths and requires equal results. The reference path trims a
 * line, cuts it with cut_statement and parses each piece with split_fields; the other path hands
 * the line to LineSplitter and calls next() until it returns false. The first tests compare the
 * fields as Split values, while the record test compares the stored bytes, positions and counts in
 * two assembler states. The last test compares the two keyword lookups directly. LineSplitter
 * input has line_slack bytes after the line, which must not change the result.
 */
#include "source/line_splitter.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/text_format.hpp"
#include "language/keyword_table.hpp"
#include "source/source_positions.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

// Holds copies of the field text rather than views, because by_the_line_splitter returns its
// results after its padded buffer is gone.
struct Split {
    std::string label, opcode, operand, comment;
    int keyword_index = 0;
    std::size_t offset = 0;
    bool colonless_label = false;

    // The comparison covers the offset and the colonless flag too, so equal text cut at a
    // different place still fails.
    bool operator==(const Split&) const = default;
};

// gtest uses this to print a mismatch; without it a failed vector comparison would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Split& s) {
    return out << '[' << s.label << '|' << s.opcode << '|' << s.operand << '|' << s.comment << '|'
               << s.keyword_index << " @" << s.offset << (s.colonless_label ? " colonless" : "")
               << ']';
}

// The statements as cut_statement and split_fields give them.
std::vector<Split> by_the_splitter_functions(std::string_view line) {
    std::vector<Split> result;
    // Trimming moves the start of the view but not the bytes, so the offset taken below still
    // counts from the untrimmed line.
    std::string_view rest = trim_right_view(trim_left_view(line));
    while (!rest.empty()) {
        // cut_statement must shorten rest on each call, since nothing else in the loop brings it
        // to its end.
        std::string_view statement = cut_statement(rest);
        // An empty piece between separators gives no entry, so the splitter must not report one
        // either.
        if (statement.empty()) continue;
        LineFields fields = split_fields(statement);
        // The label test comes first, so indented_label_word is asked only about statements that
        // have a label.
        bool colonless = !fields.label.empty() && indented_label_word(statement, fields.label);
        // The pointer difference needs statement to be a view into line. For "  label nop" the two
        // leading blanks give offset 2.
        result.push_back({fields.label.str(), fields.opcode.str(), fields.operand.str(),
                          fields.comment.str(), fields.keyword_index,
                          static_cast<std::size_t>(statement.data() - line.data()), colonless});
    }
    return result;
}

// The statements as LineSplitter gives them, from a copy of the line
// followed by slack bytes that must not matter.
std::vector<Split> by_the_line_splitter(std::string_view line, char slack) {
    // The slack is real, readable memory behind the line, but the view passed to the splitter ends
    // at line.size() and excludes it.
    std::string padded(line);
    padded.append(line_slack, slack);
    LineSplitter splitter(std::string_view(padded.data(), line.size()));
    // Taken before the first next(), so it describes the line as given and not what is left of it.
    bool blank = splitter.blank();
    std::vector<Split> result;
    SplitStatement s;
    while (splitter.next(s)) {
        const FieldParts& f = s.fields;
        // The fields are copied at once because s is reused by the next round.
        result.push_back({std::string(f.label), std::string(f.opcode), std::string(f.operand),
                          std::string(f.comment), f.keyword_index, s.offset, s.colonless_label});
    }
    // Blank means nothing is left after trimming. A line with just a separator is not blank,
    // although it may yield no statement.
    EXPECT_EQ(blank, trim_left_view(line).empty()) << line;
    return result;
}

void expect_same_split(std::string_view line) {
    std::vector<Split> expected = by_the_splitter_functions(line);
    // Each filler would change the outcome if it were read as part of the line: 'x' would turn a
    // final "nop" into "nopx", ';' would start a comment and '"' would open a string.
    for (char slack : {' ', ';', '"', 'x'})
        EXPECT_EQ(by_the_line_splitter(line, slack), expected) << '"' << line << '"';
}

// Lines of the characters that the cutting looks at, at random places.
std::vector<std::string> generated_lines(int count) {
    // The blank is listed twice, which makes it twice as likely as the other characters.
    const std::string alphabet = "  ;:\\'\"+-.aZlLdDA#$,1\t";
    const char* words[] = {"lda", "LDA.W", ".db", ".include", "x:", "nop", "rep", ".END"};
    // The fixed seed gives the same lines in each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::vector<std::string> lines;
    for (int n = 0; n < count; ++n) {
        std::string line;
        // About half of the lines stay below 24 characters, where many short statements meet; the
        // others may reach 255.
        std::size_t length = random() % 2 == 0 ? random() % 24 : random() % 256;
        while (line.size() < length) {
            // Roughly one step in five adds a whole word, since single random letters would seldom
            // spell a keyword.
            if (random() % 5 == 0)
                line += words[random() % std::size(words)];
            else
                line += alphabet[random() % alphabet.size()];
        }
        // The last word can overshoot the chosen length: 254 characters plus ".include" make 262,
        // which are cut back to 255.
        line.resize(std::min<std::size_t>(line.size(), 255));
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(LineSplitter, AgreesWithCutStatementAndSplitFields) {
    const char* cases[] = {
        "",
        "      ",
        " lda [ZP99+1000B],y",
        "L1: adc #1",
        "loop lda.w $12,x ; note",
        "  label: nop",
        "  label nop",
        "  +  bra +",
        "  - bra -",
        "lda #1 : sta $10",
        "lda #1:sta $10",
        "lda #';' : nop",
        "lda #':' \\ nop",
        "nop\\nop\\  nop",
        " : nop",
        "nop :",
        "x \\ y : z",
        ".db \"a :b\" : nop",
        ".db \"it's\" \\ nop",
        ".db 'ab\"c' \\ .db \"x'y\" ; 'c",
        ".db 'unclosed ; no comment : \\",
        "foo: ;comment",
        "foo;comment",
        "foo;c:",
        ":;x",
        "; only a comment",
        "  ;   indented comment   ",
        "lab'el lda 'a';x",
        "msg .dcb 'Hello, World' ; greet",
        ".include \"defs.asm\"",
        ".INCLUDE defs.asm",
        "lda.W ZP150 \\ rep #$30 \\ .mx 16",
        "abcdefghijklmnopq.w 1",
        "ldaldaldaldaldal.w 1",
        ".interrupts",
        "X EQU.W 5",
    };
    for (const char* line : cases)
        expect_same_split(line);
    // Long lines reach every mask word, and a word may end at any of them.
    for (std::size_t length : {63u, 64u, 65u, 127u, 128u, 200u, 255u}) {
        // Fills the middle so that the line has exactly the wanted length: for 64, " lda " takes 5
        // characters and 'b' the other 59. Head and tail must fit in length, or the unsigned
        // subtraction wraps; the shortest length here, 63, leaves room.
        auto filled = [&](std::string_view head, char fill, std::string_view tail) {
            std::string line(head);
            line.append(length - head.size() - tail.size(), fill);
            // append returns a reference to the local string, but the lambda's deduced return type
            // drops it, so the caller receives a copy.
            return line.append(tail);
        };
        expect_same_split(filled("", 'a', ""));
        expect_same_split(filled(" lda ", 'b', ""));
        // Here the first word starts far into the line, and the comment ends on its last byte.
        expect_same_split(filled("", ' ', "nop ; x y"));
        expect_same_split(filled("x", ' ', ":y"));
    }
}

TEST(LineSplitter, AgreesOnGeneratedLines) {
    for (const std::string& line : generated_lines(20000))
        expect_same_split(line);
}

// The records the splitter stores are those of split_fields and
// store_line_record, in the middle of the store and where they end at any
// place in the last 20 bytes of it, with the numbers they count.
TEST(LineSplitter, StoresTheSameRecords) {
    TestAssembler split_test(1);
    TestAssembler fields_test(1);
    AsmState& split_state = split_test.state;
    AsmState& fields_state = fields_test.state;
    // The size of the whole block, used below to place records against its end.
    auto block_size =
        static_cast<std::int32_t>(split_state.store.block_size(split_state.lines.handle));
    // The reference writer. The subline number restarts for each source line, and empty pieces
    // store no record, as in the field comparison.
    auto by_fields = [&](std::string_view line) {
        fields_state.diagnostics.subline_number = 0;
        std::string_view rest = trim_right_view(trim_left_view(line));
        while (!rest.empty()) {
            std::string_view cut = cut_statement(rest);
            if (!cut.empty()) store_line_record(fields_state, split_fields(cut));
        }
    };
    // Copies what was written from start up to the current position, so stale bytes beyond it do
    // not take part.
    auto bytes = [](AsmState& state, std::int32_t start) {
        const std::uint8_t* block = state.store.block_data(state.lines.handle);
        return std::string(reinterpret_cast<const char*>(block) + start,
                           static_cast<std::size_t>(state.lines.position - start));
    };
    std::vector<std::string> lines = generated_lines(2000);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string padded = lines[n] + std::string(line_slack, ';');
        std::string_view line(padded.data(), lines[n].size());
        std::int32_t start = fields_state.lines.position;
        // Even lines go on from the current position; odd lines are moved close to the end of the
        // block.
        if (n % 2 == 1) {
            // Once more, ending near the end of the store: measured first.
            std::int32_t statements = fields_state.lines.statement_number;
            std::size_t sublines = fields_state.lines.sublines.size();
            // This first run serves to learn the record size. Its bytes are left behind, but its
            // counts must be undone, or the totals compared at the end would include the line
            // twice.
            by_fields(line);
            fields_state.lines.statement_number = statements;
            fields_state.lines.sublines.resize(sublines);
            std::int32_t size = fields_state.lines.position - start;
            start = block_size - size - static_cast<std::int32_t>(n % 20);
            fields_state.lines.position = start;
        }
        split_state.lines.position = start;
        by_fields(line);
        split_state.diagnostics.subline_number = 0;
        LineSplitter splitter(line);
        SplitStatement statement;
        // The body is empty because next() with a state stores the record itself.
        while (splitter.next(statement, split_state)) {
        }
        // Stops the test on a mismatch, because the byte comparison and all later lines depend on
        // equal positions.
        ASSERT_EQ(split_state.lines.position, fields_state.lines.position) << line;
        EXPECT_EQ(bytes(split_state, start), bytes(fields_state, start)) << line;
        // The next line follows in the middle again.
        if (n % 2 == 1) {
            split_state.lines.position = static_cast<std::int32_t>(n) * 8;
            fields_state.lines.position = static_cast<std::int32_t>(n) * 8;
        }
    }
    EXPECT_EQ(split_state.lines.statement_number, fields_state.lines.statement_number);
    EXPECT_EQ(split_state.lines.sublines, fields_state.lines.sublines);
}

// The splitter's lookup of a word with readable bytes after it finds what
// lookup_keyword finds, for every name, with and without a size suffix, and
// for words one byte longer or shorter.
TEST(LineSplitter, PaddedKeywordLookupAgrees) {
    // Hand-picked edges: an empty word, words of 16 and 17 letters, and dots that do not form a
    // normal size suffix.
    std::vector<std::string> words = {
        "",    "A",    "AB", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP.W", "ABCDEFGHIJKLMNOPQ",
        "LD.", "L.DA", "..W"};
    for (int index = 1; index < keyword_count; ++index) {
        std::string name(keyword_row(index).name);
        for (const std::string& word : {name, name + ".W", name + ".", name + "Q",
                                        name.substr(0, name.size() - 1), name + "X.B"})
            words.push_back(word);
    }
    for (const std::string& word : words) {
        for (char slack : {'.', 'A', ' '}) {
            // The filler may complete another word in memory: "LD" followed by 'A' reads as "LDA",
            // yet the length passed below must keep it "LD".
            std::string padded = word + std::string(line_slack + 1, slack);
            EXPECT_EQ(lookup_keyword_padded(padded.data(), word.size()), lookup_keyword(word))
                << word << " / " << slack;
        }
    }
}

} // namespace vorn
