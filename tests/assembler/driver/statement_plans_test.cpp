// Statement plans let the second and third passes take over what an earlier
// pass worked out for a statement. Whatever changes between the passes, the
// run must give what reading every statement in full gives: each program here
// is assembled both ways and every output compared.
#include <gtest/gtest.h>

#include <string>

#include "support/compared_runs.hpp"

namespace vorn {

namespace {

ComparedRun assemble(const std::string& source, bool plans, bool look_ahead = false) {
    return compared_run(source, {"-ls$d", "--debug-symbols"}, plans, look_ahead);
}

struct Program {
    const char* what;
    const char* source;
};

// Each program changes, between the passes, something a plan depends on.
const Program programs[] = {
    {"a forward label moves the code after it", "start:  lda far\n"
                                                "        sta far,x\n"
                                                "        jmp (far)\n"
                                                "again:  lda start\n"
                                                "        bne again\n"
                                                "        brl start\n"
                                                "        .dsb $120\n"
                                                "far:    nop\n"},
    {"a module entered only from the second pass", "        .if late\n"
                                                   "        .module one\n"
                                                   "        .endif\n"
                                                   "@here:  nop\n"
                                                   "@there: lda @here\n"
                                                   "        .dw @here, @there\n"
                                                   "late = 1\n"},
    {"the local-symbol character changes from the second pass", "        .module m\n"
                                                                "        .if late\n"
                                                                "        .locchar '_'\n"
                                                                "        .endif\n"
                                                                "_x:     nop\n"
                                                                "@y:     lda _x\n"
                                                                "        .dw _x, @y\n"
                                                                "late = 1\n"},
    {"the grouping brackets change from the second pass", "        .if late\n"
                                                          "        .par {}\n"
                                                          "        .endif\n"
                                                          "        lda (1+2)*3\n"
                                                          "        lda {1+2}+6\n"
                                                          "        lda [2+3]\n"
                                                          "late = 1\n"},
    {"the grouping brackets are reset from the second pass", "        .if late = 0\n"
                                                             "        .par {}\n"
                                                             "        .endif\n"
                                                             "        lda {1+2}\n"
                                                             "        lda {1+2}+6\n"
                                                             "        nop\n"
                                                             "late = 1\n"},
    {"tracked widths change from the second pass", "        .detect on\n"
                                                   "        .if late\n"
                                                   "        sep #$30\n"
                                                   "        .endif\n"
                                                   "        lda #5\n"
                                                   "        ldx #5\n"
                                                   "        lda.w #7\n"
                                                   "        ldy.b #7\n"
                                                   "        cpx #$1234\n"
                                                   "        bit #1\n"
                                                   "late = 1\n"},
    {"the program bank changes from the second pass", "        .hirom on\n"
                                                      "        .opt on\n"
                                                      "        .org base\n"
                                                      "here:   lda here\n"
                                                      "        jmp here\n"
                                                      "        jsr $001234\n"
                                                      "        lda ($10)\n"
                                                      "        lda (here,x)\n"
                                                      "base = $C10000\n"},
    {"a macro expanded only from the second pass shifts the statement numbers", "TWICE   .macro\n"
                                                                                "        nop\n"
                                                                                "-       dex\n"
                                                                                "        bne -\n"
                                                                                "        .endm\n"
                                                                                "        .if late\n"
                                                                                "        .twice\n"
                                                                                "        .endif\n"
                                                                                "-       lda -\n"
                                                                                "        bne -\n"
                                                                                "+       lda +\n"
                                                                                "        .twice\n"
                                                                                "        lda +\n"
                                                                                "+       rts\n"
                                                                                "late = 1\n"},
    {"one-term operands in two modules, settled in the first or the second pass",
     "        .module a\n"
     "        lda far\n"
     "        lda #<far\n"
     "        ldx #>far\n"
     "        lda #^far\n"
     "        lda.w 5\n"
     "        lda @loc\n"
     "@loc:   sta near\n"
     "        .module b\n"
     "        lda far\n"
     "        lda #<far\n"
     "        lda @loc\n"
     "@loc:   sta near\n"
     "        lda.w 5\n"
     "        .dsb $10\n"
     "far:    nop\n"
     "near = $12\n"},
    {"a known name read without its expression moves in the second pass", "        lda zp\n"
                                                                          "back:   nop\n"
                                                                          "        .module a\n"
                                                                          "        lda back\n"
                                                                          "        jmp back\n"
                                                                          "        .module b\n"
                                                                          "        lda back,x\n"
                                                                          "        lda undefined\n"
                                                                          "zp = $12\n"},
    {"data lists and reserved areas whose values move in the second pass",
     "        .dw far, far+1, 'ab', \"c,d\", <far, ^far\n"
     "        .db <far, >far, far-far, 'x'\n"
     "tbl:    .dl far, tbl, near\n"
     "        .dd far*2, (near+1)*3\n"
     "        .dsb count\n"
     "        .dsw count+1\n"
     "        .dsb 0-count\n"
     "        .db 300-near, near-300\n"
     "        .dw @l, +, 5\n"
     "@l:     .dw @l\n"
     "+       .db 256, 'q'\n"
     "far:    nop\n"
     "near = $12\n"
     "count = 3\n"},
    {"assignments whose values move between the passes", "a = later+1\n"
                                                         "b .equ a*2\n"
                                                         "c = b\n"
                                                         "        .if c > 10\n"
                                                         "        nop\n"
                                                         "        .endif\n"
                                                         "        lda #a\n"
                                                         "        .dw a, b, c\n"
                                                         "d = undefined\n"
                                                         "e = *\n"
                                                         "        .module m\n"
                                                         "@x = later\n"
                                                         "        lda @x\n"
                                                         "later = 5\n"
                                                         "twice = 1\n"
                                                         "twice = 2\n"},
    {"duplicates, phase errors, range errors and warnings", "twice:  nop\n"
                                                            "twice:  nop\n"
                                                            "        .if late < 2\n"
                                                            "        nop\n"
                                                            "        .endif\n"
                                                            "late:   lda late\n"
                                                            "        rep #300\n"
                                                            "        lda #$123456\n"
                                                            "        jsr $C01234\n"
                                                            "        sta (late),y\n"
                                                            "        lsr\n"
                                                            "        lda\n"
                                                            "        lda +\n"},
};

} // namespace

TEST(StatementPlans, GiveWhatTheFullReadingGives) {
    for (const Program& program : programs) {
        SCOPED_TRACE(program.what);
        ComparedRun planned = assemble(program.source, true);
        ComparedRun full = assemble(program.source, false);
        EXPECT_EQ(planned.exit_status, full.exit_status);
        EXPECT_EQ(planned.console, full.console);
        EXPECT_EQ(planned.errors, full.errors);
        EXPECT_EQ(planned.files, full.files);
        EXPECT_EQ(full.planned, 0u);
        EXPECT_GT(planned.planned, 0u); // the later passes did take plans over
    }
}

// Pass 1 asking ahead (on every program, whatever its size) changes nothing,
// also where the records ahead are not those read next (macro calls,
// conditionals) or the state the guesses take changes.
TEST(Lookahead, ChangesNoOutput) {
    std::string lists = "        .dw 1, lbl, 'a,b', \"c,d\", <lbl\n"
                        "        .db (lbl), lbl+1, ^lbl\n"
                        "lbl:    lda [lbl],y\n"
                        "        sta (lbl,x)\n"
                        "        lda #!lbl\n"
                        "        ora !lbl,x\n";
    for (const Program& program : programs) {
        SCOPED_TRACE(program.what);
        for (const std::string& source : {std::string(program.source), lists + program.source}) {
            ComparedRun ahead = assemble(source, true, true);
            ComparedRun plain = assemble(source, true);
            EXPECT_EQ(ahead.exit_status, plain.exit_status);
            EXPECT_EQ(ahead.console, plain.console);
            EXPECT_EQ(ahead.errors, plain.errors);
            EXPECT_EQ(ahead.files, plain.files);
        }
    }
}

} // namespace vorn
