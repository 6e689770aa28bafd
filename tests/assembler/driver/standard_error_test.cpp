// Whole runs in memory, read on standard error: errors and load failures as
// FILE:LINE:COLUMN lines, macro-call notes, warnings and what decides them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/assembler.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

// Stores the text as t.asm, the name with which the expected messages of most tests below begin.
RunResult run_source(const std::string& source) {
    MemoryFileSystem files;
    files.put("t.asm", source);
    return run_in_memory(files, {"t.asm"});
}

// Drops the line ends. Empty text gives an empty vector, which is what the cases without warnings
// compare with.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Three files, each with its own line ends: the main file with LF, the first
// include with CR LF, the second with lone CRs. Each error names its own file,
// its line there and the column where its statement starts.
TEST(StandardError, NamesFileLineAndColumnOfEachErrorAcrossIncludes) {
    MemoryFileSystem files;
    // Columns count characters from 1 and a tab is one character, so the statement after the tab
    // is at 3:2. In "nop : lda missing2" the second statement starts at column 7.
    files.put("game.asm", ".org $8000\n"
                          ".include \"lib/pad.s\"\n"
                          "\tlda missing1\n"
                          "nop : lda missing2\n");
    files.put("lib/pad.s", "nop\r\n"
                           "lda #(1\r\n"
                           ".include \"lib/sound.s\"\r\n"
                           "  sta missing3\r\n");
    files.put("lib/sound.s", "nop\r"
                             "\r"
                             "nop \\ lda #5/0\r"
                             "lda far\r");
    RunResult result = run_in_memory(files, {"game.asm"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(lines_of(result.errors), (std::vector<std::string>{
                                           "lib/pad.s:2:1: error: symbol not found [150]",
                                           "lib/sound.s:3:7: error: division by zero [105]",
                                           "lib/sound.s:4:1: error: symbol not found [150]",
                                           "lib/pad.s:4:3: error: symbol not found [150]",
                                           "game.asm:3:2: error: symbol not found [150]",
                                           "game.asm:4:7: error: symbol not found [150]",
                                       }));
    // The console keeps counting lines across the files, and reports only with -d.
    EXPECT_EQ(result.console.find("error #"), std::string::npos);
    // The running count behind line #8: two lines of game.asm, then three of lib/pad.s up to its
    // include, then the third line of lib/sound.s. Sub #2 is the second statement on that line.
    RunResult shown = run_in_memory(files, {"-d", "game.asm"});
    EXPECT_NE(shown.console.find("line #8 sub #2, error #105 - division by zero"),
              std::string::npos);
    // The option -d adds to the console but must leave standard error as it was.
    EXPECT_EQ(shown.errors, result.errors);
}

TEST(StandardError, NamesTheDefinitionAndEachOpenCallInsideMacros) {
    RunResult result = run_source(".org $8000\n"
                                  "inner .macro (v)\n"
                                  "  lda #v/0\n"
                                  ".endm\n"
                                  "outer .macro (w)\n"
                                  "  nop : .inner (w)\n"
                                  ".endm\n"
                                  "  .outer (1)\n"
                                  "  .inner (1,2)\n");
    // Notes run from the innermost call outwards. The division is placed in the body of inner at
    // 3:3, followed by the call at 6:9 within outer and the call of outer at 8:3. Macro names
    // appear in capitals although the source has them in small letters. The last call passes two
    // arguments to a macro with one parameter.
    EXPECT_EQ(lines_of(result.errors),
              (std::vector<std::string>{
                  "t.asm:3:3: error: division by zero [105]",
                  "t.asm:6:9: note: in the call of macro INNER",
                  "t.asm:8:3: note: in the call of macro OUTER",
                  // A call that does not fit its definition is reported there.
                  "t.asm:2:1: error: bad macro call [156]",
                  "t.asm:9:3: note: in the call of macro INNER",
              }));
}

TEST(StandardError, NamesTheLineThatAskedForAFileThatCannotBeLoaded) {
    MemoryFileSystem files;
    std::string source;
    for (int line = 1; line < 12; ++line)
        source += "nop\n";
    source += ".include \"joypad.s\"\n";
    files.put("game.asm", source);
    RunResult result = run_in_memory(files, {"game.asm"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.errors,
              "game.asm:12:1: error: cannot open include file \"joypad.s\": No such file or "
              "directory\n");

    // No source line asked for the main file, so the message starts with the program name instead
    // of a place.
    RunResult main_missing = run_in_memory(files, {"none.asm"});
    EXPECT_EQ(main_missing.errors,
              "vorn: error: cannot find source file \"none.asm\": No such file or directory\n");

    MemoryFileSystem nested;
    for (int depth = 0; depth <= 16; ++depth) {
        // The number is widened on both sides: depth 3 gives the name f3.s and a text that
        // includes f4.s.
        std::string name = std::to_string(depth);
        std::string text = std::to_string(depth + 1);
        name.insert(0, 1, 'f');
        name += ".s";
        text.insert(0, "nop\n.include \"f");
        text += ".s\"\n";
        nested.put(name, text);
    }
    RunResult deep = run_in_memory(nested, {"f0.s"});
    EXPECT_EQ(deep.errors, "f16.s:2:1: error: too many source includes, max=16 [201]\n");
}

TEST(StandardError, ReportsEachFaultOnceAsPassThreeDoes) {
    // 140 is found in pass 2 as well, 150 in passes 2 and 3.
    RunResult result = run_source("lda missing\nbra far\n.dsb $100\nfar nop\n");
    // Each fault appears once although several passes meet it, and the two come in source order.
    // The branch has to cross 256 bytes, while a one-byte displacement reaches 127 forward.
    EXPECT_EQ(lines_of(result.errors), (std::vector<std::string>{
                                           "t.asm:1:1: error: symbol not found [150]",
                                           "t.asm:2:1: error: branch out of range [140]",
                                       }));
}

TEST(StandardError, MacroDefinitionOpenAtTheEndIsAnError) {
    MemoryFileSystem files;
    files.put("t.asm", ".org $8000\nnop\nbody .macro (x)\n lda #x\nnop\n");
    RunResult result = run_in_memory(files, {"-d", "t.asm"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.console.find("line #3 sub #1, error #157 - no .endm\n"), std::string::npos);
    // The open definition is the sole error counted, so the lines swallowed by it must not add
    // more.
    EXPECT_NE(result.console.find("errors=1\n"), std::string::npos);
    EXPECT_EQ(result.errors, "t.asm:3:1: error: no .endm [157]\n");
    // Closed, it is no error.
    files.put("t.asm", ".org $8000\nbody .macro (x)\n lda #x\n.endm\n");
    // The same definition with its .endm must pass, which shows that the error comes from the
    // missing end and not from a macro that is never called.
    EXPECT_EQ(run_in_memory(files, {"t.asm"}).exit_status, 0);
}

struct WarningCase {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters
    // and digits, without spaces.
    const char* name;
    std::string source;
    std::vector<std::string> expected; // standard error, line by line
};

// Needs no setup of its own; it ties the table of cases to the one test body below.
class Warnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, AreWrittenWhereTheyApply) {
    RunResult result = run_source(".org $8000\n" + GetParam().source);
    // Compares the whole list, so a missing, additional or reordered line fails the case. The
    // cases with an empty list demand complete silence on standard error.
    EXPECT_EQ(lines_of(result.errors), GetParam().expected) << result.errors;
    // A warning alone never fails the run.
    bool errors = result.errors.find(": error: ") != std::string::npos;
    // The status follows from the output itself: a case whose expected lines include an error,
    // such as the duplicate symbol in IndentedWordTakenAsLabel, must end with 1, the others with
    // 0.
    EXPECT_EQ(result.exit_status, errors ? 1 : 0);
}

// Cases mix statements that must warn with close relatives that must not. $1234 cut to one byte
// warns, while #-1, #$12 and the explicit lda.b stay quiet. A jsr to another bank warns, but jsl
// and jsr.l do not. Object offsets are counted from the origin: .db at $FFC0 lies at $7FC0, and
// the second .dw after $FFEC starts at $FFEE, so it is reported at $7FEE.
const WarningCase warning_cases[] = {
    {"OpenConditionalAndComment",
     ".if 1\nnop\n.if 0\n.endif\n.comment\nnop\n",
     {"t.asm:6:1: warning: .COMMENT block still open at the end of the source: no .END closes "
      "it [open-block]",
      "t.asm:2:1: warning: conditional block still open at the end of the source: no .ENDIF "
      "closes it [open-block]"}},
    {"OpenScriptAndCartridgeBlock",
     ".script\nx\n",
     {"t.asm:2:1: warning: .SCRIPT block still open at the end of the source: no .END closes it "
      "[open-block]"}},
    {"OpenCartridgeBlock",
     ".cart\ntitle = \"x\"\n",
     {"t.asm:2:1: warning: .CART block still open at the end of the source: no cartridge header "
      "is written [open-block]"}},
    {"ClosedBlocksAreQuiet", ".if 0\n.else\n.endif\n.comment\n.end\n", {}},
    {"ParameterInsideAWord",
     "loop .macro (x)\n  lda #x\n  inx\n  inx\n.endm\n  .loop (3)\n  .loop (4)\n",
     {"t.asm:4:3: warning: parameter X of macro LOOP is replaced inside the word INX "
      "[macro-parameter]",
      "t.asm:7:3: note: in the call of macro LOOP"}},
    {"OperandCutToTheBytesWritten",
     "lda [$1234]\n.mem 8\nlda #$1234\nlda #-1\nlda.b [$1234]\nlda #$12\nmvn $7E1234,$7F\n",
     {"t.asm:2:1: warning: operand $1234 does not fit the 1 byte written: assembled as $34 "
      "[truncated-operand]",
      "t.asm:4:1: warning: operand $1234 does not fit the 1 byte written: assembled as $34 "
      "[truncated-operand]",
      "t.asm:8:1: warning: bank operand $7E1234 does not fit the 1 byte written: assembled as "
      "$34 [truncated-operand]"}},
    {"JumpIntoAnotherBank",
     "jsr far\njmp far\njsl far\njsr.l far\njsr near\nnear rts\n.pad\nfar rtl\n",
     {"t.asm:2:1: warning: JSR to $018000 in another bank is assembled as JSL: the routine must "
      "end in RTL [long-jump]",
      "t.asm:3:1: warning: JMP to $018000 in another bank is assembled as JML [long-jump]"}},
    {"ImmediateAfterSepWithTrackingOff",
     "sep #$30\nlda #$0F\nldx #1\n.mem 8\nlda #1\nrep #$20\nlda #1\n",
     {"t.asm:3:1: warning: immediate assembled with 16 bits, but the SEP before it made the "
      "accumulator 8-bit (width tracking is off: .DETECT ON, or .MEM/.INDEX, follows it) [width]",
      "t.asm:2:1: note: the width was changed here",
      "t.asm:4:1: warning: immediate assembled with 16 bits, but the SEP before it made the index "
      "registers 8-bit (width tracking is off: .DETECT ON, or .MEM/.INDEX, follows it) [width]",
      "t.asm:2:1: note: the width was changed here",
      "t.asm:8:1: warning: immediate assembled with 8 bits, but the REP before it made the "
      "accumulator 16-bit (width tracking is off: .DETECT ON, or .MEM/.INDEX, follows it) [width]",
      "t.asm:7:1: note: the width was changed here"}},
    {"TrackedWidthsAreQuiet", ".detect on\nsep #$20\nlda #1\nlda.w #1\n", {}},
    {"BytesUnderTheHeaderAndVectors",
     ".pad $FFC0\n.db 1\n.pad $FFEC\n.dw 2\n.dw 3\n.cart\ntitle = \"x\"\n.end\n.int\nnmi = "
     "$8000\n.end\n",
     {"t.asm:3:1: warning: bytes at object offset $007FC0 lie in the cartridge header area and "
      "are overwritten by it [overwritten-bytes]",
      "t.asm:6:1: warning: bytes at object offset $007FEE lie in the interrupt vector area and "
      "are overwritten by it [overwritten-bytes]"}},
    {"HiromAfterLoromStatements",
     "nop\n.hirom on\n",
     {"t.asm:3:1: warning: .HIROM ON after statements moved the program counter by the LoROM "
      "rule: it moves from $008001 to $C00001 [hirom]"}},
    {"HiromAtTheStartIsQuiet", ".hirom on\nnop\n", {}},
    {"IndentedWordTakenAsLabel",
     "  incc\n  tax\n  wait: nop\n  x = 1\nfrob nop\nm .macro\n.endm\n  m\n",
     {"t.asm:2:3: warning: INCC is no instruction, directive or macro and is taken as a label "
      "[label]",
      "t.asm:9:3: warning: M is taken as a label; a call of the macro is written .M [label]",
      "t.asm:9:3: error: duplicate symbol [151]"}},
    {"SecondOrigin",
     "nop\n.org $9000\n",
     {"t.asm:3:1: warning: .ORG ignored: the start address is already set to $008000 "
      "[start-address]"}},
};

// Makes one test per table entry, with the entry's name in place of a number, so a failing case
// can be recognised and run alone.
INSTANTIATE_TEST_SUITE_P(Cases, Warnings, ::testing::ValuesIn(warning_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// What run_with hands back: the exit status and the text of standard error. The console output is
// dropped.
struct FieldRun {
    int exit_status = 0;
    std::string errors;
};

// A run with the option fields set as the command line would set them.
FieldRun run_with(const std::string& source, bool no_warnings, bool werror) {
    MemoryFileSystem files;
    files.put("t.asm", source);
    std::ostringstream console;
    std::ostringstream errors;
    // The state is given the console and the files and later a pointer to errors, so these locals
    // are declared before it and outlive it.
    AsmState state(console, files);
    state.store.detect();
    // A constant time keeps the result independent of when the test runs.
    state.clock = [] { return 0; };
    state.errors = &errors;
    // The two names are set by hand because run_assembly is called directly with a finished state
    // and no argument list is parsed here.
    state.options.source_name.assign("t.asm");
    state.options.object_name.assign("t.bin");
    state.options.no_warnings = no_warnings;
    state.options.werror = werror;
    int status = run_assembly(state);
    return {status, errors.str()};
}

TEST(StandardError, NoWarningsSilencesAndWerrorFails) {
    // One statement with exactly one warning, so the three runs below differ just by the two
    // switches.
    const std::string source = ".org $8000\nlda [$1234]\n";
    const std::string warning = "t.asm:2:1: warning: operand $1234 does not fit the 1 byte "
                                "written: assembled as $34 [truncated-operand]\n";
    FieldRun plain = run_with(source, false, false);
    EXPECT_EQ(plain.exit_status, 0);
    EXPECT_EQ(plain.errors, warning);

    // With both switches set, silencing wins: a warning that is not written must not fail the run
    // either.
    FieldRun silenced = run_with(source, true, true);
    EXPECT_EQ(silenced.exit_status, 0);
    EXPECT_EQ(silenced.errors, "");

    // The place, the text and the tag stay the same; the word "warning" becomes "error" and the
    // status changes from 0 to 1.
    FieldRun failed = run_with(source, false, true);
    EXPECT_EQ(failed.exit_status, 1);
    EXPECT_EQ(failed.errors, "t.asm:2:1: error: operand $1234 does not fit the 1 byte written: "
                             "assembled as $34 [truncated-operand]\n");
    // Nothing that the letter options write changes.
    EXPECT_EQ(run_with(".org $8000\nnop\n", false, true).exit_status, 0);
}

} // namespace

} // namespace vorn
