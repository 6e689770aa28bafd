// Statement plans let the second and third passes take over what an earlier
// pass worked out for a statement. Whatever changes between the passes, the
// run must give what reading every statement in full gives: each program here
// is assembled both ways and every output compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/compared_runs.hpp"

namespace vorn {

namespace {

// With a listing, and without one: the later passes then also skip the
// texts of the statements their plans handle.
const std::vector<std::string> with_listing = {"-ls$d", "--debug-symbols"};
// Both option sets keep --debug-symbols, so the debug symbols are compared in either case and only
// the first switch differs.
const std::vector<std::string> without_listing = {"-s", "--debug-symbols"};

// Fixes the argument order for the tests below: compared_run takes the options second, while here
// they come last and default to the set with a listing. A caller that names its options must
// therefore spell out look_ahead too, which is why several calls pass a plain false before
// *options.
ComparedRun assemble(const std::string& source, bool plans, bool look_ahead = false,
                     const std::vector<std::string>& options = with_listing) {
    // The flags go through unchanged, so two calls that differ in one flag give two runs that
    // differ in nothing else. The tests rest on that: a difference in the outputs can then be put
    // down to the flag.
    return compared_run(source, options, plans, look_ahead);
}

// One row of the table that the StatementPlans and Lookahead tests both walk. A row added here is
// run by both, so it must leave the later passes at least one statement that a plan can handle;
// otherwise the check on the planned count fails for it.
struct Program {
    // Goes only into the failure trace and never into the assembled text, so it can be reworded
    // freely. It should say what moves between the passes, because the trace is what tells one row
    // from another when a comparison fails.
    const char* what;
    // The text is one string joined from adjacent literals, so each line needs its own \n. Order
    // matters too: names such as late, fwd, near and base are defined at the end so that their
    // first use comes before their value. With later = 5 on the last lines, for example, a =
    // later+1 becomes 6 and b and c become 12, so c > 10 holds, the nop goes in and the code after
    // it moves. Putting such a definition first would leave nothing to change between the passes.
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
    {"macro calls whose arguments, conditionals and places move between the passes",
     "PUT     .macro (F_A,F_V)\n"
     "        .if F_V = 0\n"
     "        stz F_A\n"
     "        .else\n"
     "        lda #F_V\n"
     "        sta F_A,x\n"
     "        .endif\n"
     "        .endm\n"
     "PAIR    .macro (Q_A,Q_B)\n"
     "        .PUT (Q_A,Q_B)\n"
     "        .PUT (Q_A+2,0)\n"
     "        .endm\n"
     "WAIT    .macro (W_N)\n"
     "        ldx #W_N\n"
     "-       dex\n"
     "        bne -\n"
     "        brl -\n"
     "count   = W_N*2\n"
     "        .endm\n"
     "TBL     .macro (T_A,T_N)\n"
     "        .dw T_A, T_A+T_N, \"T_N\"\n"
     "        .db T_N, X_T_N\n"
     "        .dsb T_N\n"
     "        lda.b T_A\n"
     "        .endm\n"
     "LOAD    .macro (L_V)\n"
     "        lda L_V\n"
     "        .endm\n"
     "        .LOAD (\"!BIG\")\n"
     "        .LOAD (big)\n"
     "        .PAIR (far,fwd)\n"
     "        .PAIR ($10,5)\n"
     "        .WAIT (fwd)\n"
     "        .if late\n"
     "        .WAIT (3)\n"
     "        .endif\n"
     "        .TBL (far,fwd)\n"
     "        .TBL (near,2)\n"
     "        .PUT (near,300)\n"
     "        .module m\n"
     "        .PAIR (@loc,fwd)\n"
     "@loc:   nop\n"
     "far:    nop\n"
     "fwd     = 4\n"
     "near    = $12\n"
     "late    = 1\n"
     "X_4     = 1\n"
     "X_2     = 2\n"
     "big     = $123456\n"},
    {"macro calls that plans stand for, and calls that get none",
     "SET     .macro (S_A,S_B)\n"
     "        lda #S_A\n"
     "        ldx #S_B\n"
     "        .endm\n"
     "TXT     .macro (T_T)\n"
     "        .db \"T_T\"\n"
     "        .endm\n"
     "go:     .SET (go,fwd)\n"
     "        .SET (<far,>far)\n"
     "        .SET ((fwd+1)*2,-fwd)\n"
     "        .SET (nowhere,1)\n"
     "        .SET (-,+)\n"
     "-       .SET (1)\n"
     "+       .SET (1,2,3)\n"
     "        .TXT (\"ab\")\n"
     "        .TXT (\"\")\n"
     "        .TXT ()\n"
     "        .NONE (1)\n"
     "        .if late\n"
     "        .SET (far,far)\n"
     "        .endif\n"
     "        .SET (late,late)\n"
     "        .module m\n"
     "        .SET (@l,fwd)\n"
     "@l:     .TXT (\"@l\")\n"
     "far:    nop\n"
     "fwd     = 4\n"
     "late    = 1\n"},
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

// Every program is assembled four times: with and without plans, under each of the two option
// sets. The run without plans is the reference, so no expected bytes are written down here. Values
// out of range are part of the data: near = $12 is 18, so 300-near is 282, which does not fit the
// .db it stands in, and both runs must treat it alike.
TEST(StatementPlans, GiveWhatTheFullReadingGives) {
    // The rows are independent of each other. The checks are EXPECT and not ASSERT, so a program
    // that differs does not keep the ones after it from being run.
    for (const Program& program : programs) {
        // The loop goes over the addresses of the two vectors and not over copies, because the
        // trace below tells the sets apart by comparing the pointer with &with_listing.
        for (const auto* options : {&with_listing, &without_listing}) {
            // The conditional is wrapped in std::string because program.what is a plain char
            // pointer, and two char pointers cannot be added. The trace lasts until the end of
            // this round of the loop, so it covers all the checks below.
            SCOPED_TRACE(program.what + std::string(options == &with_listing ? "" : ", no listing"));
            // Plans on and look-ahead off: the look-ahead has its own test below, and leaving it
            // out here keeps the plans as the only difference between the two runs.
            ComparedRun planned = assemble(program.source, true, false, *options);
            // The same source and options with every statement read in full. This run sets the
            // expected result for all the comparisons that follow.
            ComparedRun full = assemble(program.source, false, false, *options);
            // The status is compared with the other run and not with 0, since rows with undefined
            // names, duplicate labels or operands out of range need not assemble cleanly. What
            // counts is that plans do not change the outcome.
            EXPECT_EQ(planned.exit_status, full.exit_status);
            EXPECT_EQ(planned.console, full.console);
            // Error output has to match in full, so a plan may not drop, repeat or reorder a
            // message that a full reading would give. The last row of the table, with its
            // duplicate label and its operands out of range, leans on this check.
            EXPECT_EQ(planned.errors, full.errors);
            EXPECT_EQ(planned.files, full.files);
            // Guards the reference itself. If the full run also used plans, a mistake in them
            // could show up in both runs, and the comparisons above would still agree.
            EXPECT_EQ(full.planned, 0u);
            // Guards against an empty comparison: if plans were never taken over, both runs would
            // read everything in full and agree without testing anything. It must hold for each
            // program and each option set.
            EXPECT_GT(planned.planned, 0u); // the later passes did take plans over
        }
    }
}

// Plans are kept for a bounded number of expanded statements and calls (twice
// the stored statements and some more): past it, the statements are read in
// full and the run gives the same.
TEST(StatementPlans, GiveTheSamePastTheExpansionsKept) {
    // INNER uses its argument once as an immediate and once inside a longer expression, I_V+1, so
    // each expansion has two operands to work out. OUTER does nothing but call INNER, which makes
    // every call in the main program a nested one.
    std::string source = "INNER   .macro (I_V)\n"
                         "        lda #I_V\n"
                         "        sta I_V+1,x\n"
                         "        .endm\n"
                         "OUTER   .macro (O_V)\n";
    // Gives OUTER ten calls whose arguments are built from its own parameter. For .OUTER (fwd+1)
    // the tenth passes fwd+1+9, which is 13 once fwd is 3, so the two operands become 13 and 14.
    for (int k = 0; k < 10; ++k)
        source += "        .INNER (O_V+" + std::to_string(k) + ")\n";
    // Closes OUTER. The count given below comes to 41 statements for each call of OUTER: its 10
    // .INNER lines, 10 times the 3 lines after INNER's header (two instructions and .endm), and
    // its own .endm. The source itself has only about 2 000 lines, so twice that number is passed
    // early on.
    source += "        .endm\n";
    // 2 000 calls expand 82 000 statements, 22 000 calls among them.
    for (int k = 0; k < 2000; ++k)
        source += "        .OUTER (" + std::string(k % 2 ? "fwd+" : "") + std::to_string(k % 200) + ")\n";
    // Defined last, so the odd calls, whose argument starts with fwd+, have no value for it on the
    // first reading, while the even ones are plain numbers. Call 200 passes 0 and call 201 passes
    // fwd+1, which ends up as 4.
    source += "fwd     = 3\n";
    // Runs under both option sets as well, because without a listing the later passes also skip
    // texts, and that has to stay right for statements past the bound.
    for (const auto* options : {&with_listing, &without_listing}) {
        ComparedRun planned = assemble(source, true, false, *options);
        ComparedRun full = assemble(source, false, false, *options);
        // EXPECT_TRUE does not print the two operands as EXPECT_EQ would, which matters with
        // outputs made from tens of thousands of statements.
        EXPECT_TRUE(same_outputs(planned, full));
        // Even with the bound passed, some statements must still be handled by plans; otherwise
        // this would compare two full readings with each other.
        EXPECT_GT(planned.planned, 0u);
    }
}

// Pass 1 asking ahead (on every program, whatever its size) changes nothing,
// also where the records ahead are not those read next (macro calls,
// conditionals) or the state the guesses take changes.
TEST(Lookahead, ChangesNoOutput) {
    // Operands in which the end of an item is easy to misjudge when reading ahead: 'a,b' and "c,d"
    // hold commas that do not separate items, so the .dw line has five items and not seven. The
    // label lbl is used before its definition and appears with several prefixes and bracket forms.
    // No program in the table defines lbl, so putting these lines in front adds no duplicate.
    std::string lists = "        .dw 1, lbl, 'a,b', \"c,d\", <lbl\n"
                        "        .db (lbl), lbl+1, ^lbl\n"
                        "lbl:    lda [lbl],y\n"
                        "        sta (lbl,x)\n"
                        "        lda #!lbl\n"
                        "        ora !lbl,x\n";
    for (const Program& program : programs) {
        SCOPED_TRACE(program.what);
        // Each program runs once as it stands and once behind the lists, which also move its code
        // to other addresses. The explicit std::string gives both elements the same type, as the
        // braced list needs.
        for (const std::string& source : {std::string(program.source), lists + program.source}) {
            // Plans stay on in both runs here, so look-ahead is the only difference between them.
            ComparedRun ahead = assemble(source, true, true);
            // Leaves look_ahead at its default of false and, like the run above, uses the option
            // set with a listing.
            ComparedRun plain = assemble(source, true);
            EXPECT_EQ(ahead.exit_status, plain.exit_status);
            EXPECT_EQ(ahead.console, plain.console);
            EXPECT_EQ(ahead.errors, plain.errors);
            // Only outputs are compared. The number of statements handled by plans is left out, so
            // look-ahead may change that number without failing the test.
            EXPECT_EQ(ahead.files, plain.files);
        }
    }
}

} // namespace vorn
