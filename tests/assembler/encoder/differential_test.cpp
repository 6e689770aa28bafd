// Assembles every mnemonic in every addressing mode it has, and the width and
// bank contexts that change an encoding, with this assembler and with ca65
// (cc65 package), and compares the bytes of each case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace vorn {

namespace {

namespace fs = std::filesystem;

// One case: source lines for each assembler, separated by "\n".
struct Case {
    // Source for this assembler. Each line starts with a blank, since the operations stand after
    // the label column; the last newline is added when the case is assembled.
    std::string ours;
    // The ca65 source that must give the same bytes. It may change the register widths freely,
    // because theirs_source sets them again before each case.
    std::string theirs;
};

// An operand form: our operand with the width directive it needs, and the
// same for ca65, whose size prefixes make its choice explicit.
struct Form {
    // The key that the lists in mnemonics refer to. It must not contain a blank, because words()
    // splits those lists at blanks.
    std::string_view name;
    // Directive line put before the instruction, or empty when the case uses the 16-bit widths
    // that each case starts with.
    std::string_view ours_setup;
    std::string_view ours;
    std::string_view theirs_setup;
    std::string_view theirs;
};

// Several rows sit on the edge between two operand sizes: $FF is the last value that fits one byte
// and $100 the first that does not, and $FFFF and $10000 do the same for two bytes. The #m16small
// and #x16small rows check that a small value still takes two bytes when the register is 16 bits
// wide.
constexpr Form forms[] = {
    {"#m8", ".MEM 8", "#$12", ".a8", "#$12"},
    {"#m16", "", "#$1234", "", "#$1234"},
    {"#m16small", "", "#$12", "", "#$12"},
    {"#x8", ".INDEX 8", "#$12", ".i8", "#$12"},
    {"#x16", "", "#$1234", "", "#$1234"},
    {"#x16small", "", "#$12", "", "#$12"},
    {"A", "", "A", "", "a"},
    {"dp", "", "$12", "", "z:$12"},
    {"dp_top", "", "$FF", "", "z:$FF"},
    {"dp,x", "", "$12,X", "", "z:$12,x"},
    {"dp_top,x", "", "$FF,X", "", "z:$FF,x"},
    {"dp,y", "", "$12,Y", "", "z:$12,y"},
    {"abs", "", "$1234", "", "a:$1234"},
    {"abs_low", "", "$100", "", "a:$100"},
    {"abs_top", "", "$FFFF", "", "a:$FFFF"},
    {"abs_forced", "", "!$12", "", "a:$12"},
    {"abs,x", "", "$1234,X", "", "a:$1234,x"},
    {"abs_low,x", "", "$100,X", "", "a:$100,x"},
    {"abs_top,x", "", "$FFFF,X", "", "a:$FFFF,x"},
    {"abs,y", "", "$1234,Y", "", "a:$1234,y"},
    {"abs_low,y", "", "$100,Y", "", "a:$100,y"},
    {"long", "", "$123456", "", "f:$123456"},
    {"long_low", "", "$10000", "", "f:$10000"},
    {"long,x", "", "$123456,X", "", "f:$123456,x"},
    {"long_low,x", "", "$10000,X", "", "f:$10000,x"},
    {"sr", "", "3,S", "", "3,s"},
    {"(sr),y", "", "(3,S),Y", "", "(3,s),y"},
    {"(dp)", "", "($12)", "", "($12)"},
    {"(dp,x)", "", "($12,X)", "", "($12,x)"},
    {"(dp),y", "", "($12),Y", "", "($12),y"},
    {"[dp]", "", "[$12]", "", "[$12]"},
    {"[dp],y", "", "[$12],Y", "", "[$12],y"},
    {"(abs)", "", "($1234)", "", "($1234)"},
    {"(abs,x)", "", "($1234,X)", "", "($1234,x)"},
    {"[abs]", "", "[$1234]", "", "[$1234]"},
};

// The pieces join into one string, so each piece but the last must end with a blank. Without it
// abs_low,x and abs_top,x would run together into a name that find_form does not know.
constexpr std::string_view accumulator_forms =
    "#m8 #m16 #m16small dp dp_top dp,x dp_top,x abs abs_low abs_top abs_forced abs,x abs_low,x "
    "abs_top,x abs,y abs_low,y long long_low long,x long_low,x sr (sr),y (dp) (dp,x) (dp),y "
    "[dp] [dp],y";
// Stores have no immediate operand, so the # forms are left out here.
constexpr std::string_view store_forms =
    "dp dp,x abs abs_forced abs,x abs,y long long,x sr (sr),y (dp) (dp,x) (dp),y [dp] [dp],y";
// The form A stands for the accumulator as a written operand; the spelling with no operand at all
// is among the special cases.
constexpr std::string_view shift_forms = "A dp dp_top dp,x abs abs_top abs,x";

// Pairs a mnemonic with its ca65 name and the forms to try. The two names differ where this
// assembler has a second name for an instruction.
struct Mnemonic {
    std::string_view ours;
    std::string_view theirs;
    std::string_view forms;
};

// Second names have rows of their own, such as CMA for cmp and DEA for dec, so they go through the
// same forms as the usual name. A form added to a shared list is at once tried for every mnemonic
// that uses it.
constexpr Mnemonic mnemonics[] = {
    {"ADC", "adc", accumulator_forms},
    {"AND", "and", accumulator_forms},
    {"CMP", "cmp", accumulator_forms},
    {"CMA", "cmp", accumulator_forms},
    {"EOR", "eor", accumulator_forms},
    {"LDA", "lda", accumulator_forms},
    {"ORA", "ora", accumulator_forms},
    {"SBC", "sbc", accumulator_forms},
    {"STA", "sta", store_forms},
    {"STX", "stx", "dp dp,y abs"},
    {"STY", "sty", "dp dp,x abs"},
    {"ASL", "asl", shift_forms},
    {"LSR", "lsr", shift_forms},
    {"ROL", "rol", shift_forms},
    {"ROR", "ror", shift_forms},
    {"DEC", "dec", shift_forms},
    {"DEA", "dec", shift_forms},
    {"INC", "inc", shift_forms},
    {"INA", "inc", shift_forms},
    {"CPX", "cpx", "#x8 #x16 #x16small dp abs"},
    {"CPY", "cpy", "#x8 #x16 #x16small dp abs"},
    {"LDX", "ldx", "#x8 #x16 #x16small dp dp,y abs abs,y"},
    {"LDY", "ldy", "#x8 #x16 #x16small dp dp,x abs abs,x"},
    {"JMP", "jmp", "abs (abs) (abs,x) [abs] long"},
    {"JML", "jml", "long [abs]"},
    {"JSR", "jsr", "abs (abs,x)"},
    {"JSL", "jsl", "long"},
    {"BIT", "bit", "#m8 #m16 #m16small dp dp,x abs abs,x"},
    {"PEI", "pei", "(dp)"},
    {"STZ", "stz", "dp dp,x abs abs,x"},
    {"TRB", "trb", "dp abs"},
    {"TSB", "tsb", "dp abs"},
};

// Instructions written without an operand, ours first. A second name simply repeats the ca65
// column: SWA and XBA both have to give xba.
constexpr std::string_view implied[][2] = {
    {"CLC", "clc"}, {"CLD", "cld"}, {"CLI", "cli"}, {"CLV", "clv"}, {"DEX", "dex"}, {"DEY", "dey"},
    {"INX", "inx"}, {"INY", "iny"}, {"NOP", "nop"}, {"PHA", "pha"}, {"PHB", "phb"}, {"PHD", "phd"},
    {"PHK", "phk"}, {"PHP", "php"}, {"PHX", "phx"}, {"PHY", "phy"}, {"PLA", "pla"}, {"PLB", "plb"},
    {"PLD", "pld"}, {"PLP", "plp"}, {"PLX", "plx"}, {"PLY", "ply"}, {"RTI", "rti"}, {"RTL", "rtl"},
    {"RTS", "rts"}, {"SEC", "sec"}, {"SED", "sed"}, {"SEI", "sei"}, {"STP", "stp"}, {"SWA", "xba"},
    {"XBA", "xba"}, {"TAD", "tcd"}, {"TCD", "tcd"}, {"TAS", "tcs"}, {"TCS", "tcs"}, {"TAX", "tax"},
    {"TAY", "tay"}, {"TDA", "tdc"}, {"TDC", "tdc"}, {"TSA", "tsc"}, {"TSC", "tsc"}, {"TSX", "tsx"},
    {"TXA", "txa"}, {"TXS", "txs"}, {"TXY", "txy"}, {"TYA", "tya"}, {"TYX", "tyx"}, {"WAI", "wai"},
    {"XCE", "xce"},
};

// Kept apart from mnemonics because the operand is a target relative to the instruction, which
// all_cases supplies. BLT and BGE are further names for bcc and bcs.
constexpr std::string_view branches[][2] = {
    {"BCC", "bcc"}, {"BLT", "bcc"}, {"BCS", "bcs"}, {"BGE", "bcs"}, {"BEQ", "beq"}, {"BMI", "bmi"},
    {"BNE", "bne"}, {"BPL", "bpl"}, {"BRA", "bra"}, {"BVC", "bvc"}, {"BVS", "bvs"},
};

// The cases that need more than a mnemonic and a form.
const std::vector<Case> special_cases = {
    // Both assemblers take a branch operand as the target address.
    {" BRL *+32770", "brl *+32770"},
    {" BRL *-32765", "brl *-32765"},
    {" BRL *+3", "brl *+3"},
    {" BRL *", "brl *"},
    // Our block-move operands are in machine-code order (destination first);
    // ca65 reads source, destination.
    {" MVN $7E,$7F", "mvn #$7F,#$7E"},
    {" MVP $01,$02", "mvp #$02,#$01"},
    // Our PER operand is the displacement itself; ca65 takes the target.
    {" PER #$1234", "per *+3+$1234"},
    {" PER #$FFFD", "per *"},
    {" PEA $1234", "pea $1234"},
    {" PEA $12", "pea $0012"},
    {" PEI $12", "pei ($12)"},
    {" JML $1234", "jml $001234"},
    {" JMP ($12)", "jmp ($0012)"},
    {" REP #$30", "rep #$30"},
    {" SEP #$FF", "sep #$FF"},
    {" COP $12", "cop $12"},
    {" WDM $12", "wdm $12"},
    {" BRK", "brk"},
    {" BRK $12", "brk $12"},
    {" JML ($1234)", "jml [$1234]"},
    {" JSR $123456", "jsl $123456"},
    {" ASL", "asl a"},
    {" INA", "inc a"},
    {" DEA", "dec a"},
    {" LDA.B $1234", "lda z:$34"},
    {" LDA.W $12", "lda a:$12"},
    {" LDA.L $12", "lda f:$12"},
    {" LDA $FF,Y", "lda a:$FF,y"},
    {" LDX $FF,Y", "ldx z:$FF,y"},
    {" LDX $100,Y", "ldx a:$100,y"},
    {" LDY $FFFF,X", "ldy a:$FFFF,x"},
    // Width directives and detection from REP, SEP and suffixed immediates.
    {" .MX 8\n LDA #$12\n LDX #$34", ".a8\n.i8\nlda #$12\nldx #$34"},
    {" .MX 8\n .MEM 16\n ADC #$12\n CPY #$34", ".a16\n.i8\nadc #$12\ncpy #$34"},
    {" .DETECT ON\n SEP #$30\n LDA #$12\n LDY #$34\n REP #$20\n LDA #$1234\n CPX #$56",
     "sep #$30\n.a8\n.i8\nlda #$12\nldy #$34\nrep #$20\n.a16\nlda #$1234\ncpx #$56"},
    {" REP #$30\n .MEM 8\n LDA #$12", ".a8\nrep #$30\nlda #$12"},
    {" .DETECT ON\n LDA.B #$12\n LDA #$34\n LDX.B #$56\n LDX #$78",
     ".a8\nlda #$12\nlda #$34\n.i8\nldx #$56\nldx #$78"},
    {" .DETECT ON\n .MX 8\n LDA.W #$12\n BIT #$34", "lda #$0012\nbit #$0034"},
    // Same-bank shortening and jumps between banks.
    {" .ORG $018000\n .OPT ON\n LDA $018010\n LDA $018010,Y\n STA $018010,X",
     "lda a:$8010\nlda a:$8010,y\nsta a:$8010,x"},
    {" .ORG $028000\n JMP $8000\n JSR $9000", "jml $8000\njsl $9000"},
    {" .ORG $028000\n JMP $028010\n JSR $02FFFF", "jmp a:$8010\njsr a:$FFFF"},
};

// Splits at blanks and skips empty words, so a leading or doubled blank does no harm. The results
// are views into text and stay valid only as long as its characters do; the lists passed here are
// constants.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        std::size_t end = text.find(' ');
        if (end != 0) result.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return result;
}

// Compares the whole name and returns a pointer into the constant table, or null for an unknown
// name, which the caller has to check.
const Form* find_form(std::string_view name) {
    for (const Form& form : forms)
        if (form.name == name) return &form;
    return nullptr;
}

std::string with_setup(std::string_view setup, std::string_view ours_indent, std::string line) {
    if (setup.empty()) return line;
    return std::string(ours_indent) + std::string(setup) + "\n" + line;
}

// Builds the one list that both assemblers work from. The position in it is the only link between
// a case and its ca65 bytes, so the same vector must be used for both sides.
std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const Mnemonic& m : mnemonics) {
        for (std::string_view name : words(m.forms)) {
            const Form* form = find_form(name);
            if (form == nullptr) {
                // A misspelled form name is recorded as a failure instead of silently dropping the
                // case, and the other cases are still built.
                ADD_FAILURE() << "unknown form " << name;
                continue;
            }
            cases.push_back({with_setup(form->ours_setup, " ",
                                        " " + std::string(m.ours) + " " + std::string(form->ours)),
                             with_setup(form->theirs_setup, "",
                                        std::string(m.theirs) + " " + std::string(form->theirs))});
        }
    }
    for (const auto& row : implied)
        cases.push_back({" " + std::string(row[0]), std::string(row[1])});
    for (const auto& row : branches) {
        // The first two targets are the limits of a short branch. The displacement counts from the
        // next instruction, at *+2, so *+129 gives 127 and *-126 gives -128; *+2 gives 0 and *
        // gives -2.
        for (std::string_view target : {"*+129", "*-126", "*+2", "*"})
            cases.push_back({" " + std::string(row[0]) + " " + std::string(target),
                             std::string(row[1]) + " " + std::string(target)});
    }
    cases.insert(cases.end(), special_cases.begin(), special_cases.end());
    return cases;
}

// Each ca65 case fills a slot of this many bytes; the rest is filler.
constexpr std::size_t slot_size = 16;
// Fills the unused end of a slot on both sides, so an instruction that comes out too short or too
// long shows up as a difference against this byte.
constexpr std::uint8_t filler = 0xEE;

// Looks for a regular file of that name in each PATH directory, split at colons, without running
// it. Empty entries are skipped, and an unset PATH counts as not found.
bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::stringstream directories(path);
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        // With an error code, a directory that cannot be read yields false instead of throwing.
        std::error_code error;
        if (!directory.empty() && fs::is_regular_file(fs::path(directory) / program, error))
            return true;
    }
    return false;
}

// Puts all cases into one source, so the tools run only once. Case i starts at offset i *
// slot_size: an instruction of 2 bytes is followed by 16 - 2 = 14 filler bytes.
std::string theirs_source(const std::vector<Case>& cases) {
    std::string source = ".p816\n.segment \"CODE\"\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string label = "case" + std::to_string(i);
        // The widths are set back to 16 bits before every case, because an earlier one may have
        // left .a8 or .i8 in force.
        source += ".a16\n.i16\n" + label + ":\n" + cases[i].theirs + "\n";
        source += ".res " + std::to_string(slot_size) + "-(*-" + label + "), " +
                  std::to_string(filler) + "\n";
    }
    return source;
}

// Owns a directory with a random name for as long as the object lives. Do not copy it, since the
// destructor of each copy removes the directory.
class TempDirectory {
  public:
    TempDirectory() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("vorn_differential_" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempDirectory() {
        std::error_code error;
        // The overload with an error code does not throw on a failed removal, which in a
        // destructor would end the program.
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void write_text(const fs::path& path, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tools read it.
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Assembles and links the cases with ca65/ld65 at $8000; empty on failure,
// with the tools' output in log.
std::vector<std::uint8_t> assemble_theirs(const std::vector<Case>& cases, std::string& log) {
    // Must stay alive until the result has been read; the return value is built before the
    // directory is removed.
    TempDirectory directory;
    const fs::path& dir = directory.path();
    write_text(dir / "cases.s", theirs_source(cases));
    write_text(dir / "flat.cfg", "MEMORY { ROM: start = $8000, size = $100000, fill = no, "
                                 "file = %O; }\nSEGMENTS { CODE: load = ROM, type = ro; }\n");
    // Quoted because the path of the temporary directory may contain blanks.
    std::string quoted = "\"" + dir.string() + "\"";
    // Changing into the directory first lets all the file names stay relative. The linker runs
    // only if ca65 succeeded and appends to the same log.
    std::string command = "cd " + quoted +
                          " && ca65 --cpu 65816 -o cases.o cases.s > tools.log 2>&1"
                          " && ld65 -C flat.cfg -o cases.bin cases.o >> tools.log 2>&1";
    int status = std::system(command.c_str());
    std::ifstream log_file(dir / "tools.log");
    // The log is read before the status is tested, so the caller has the messages for a failed run
    // too.
    log.assign(std::istreambuf_iterator<char>(log_file), std::istreambuf_iterator<char>());
    if (status != 0) return {};
    return read_bytes(dir / "cases.bin");
}

// Skips when the tools are not installed. Otherwise it gets the ca65 bytes for all cases at once
// and then assembles ours one by one.
TEST(Differential, EveryMnemonicAndModeMatchesCa65) {
    if (!on_path("ca65") || !on_path("ld65"))
        GTEST_SKIP() << "ca65 and ld65 (cc65 package) are not on PATH";
    std::vector<Case> cases = all_cases();
    std::string log;
    std::vector<std::uint8_t> theirs = assemble_theirs(cases, log);
    // An empty result from a failed tool run ends the test here with its log. A wrong total would
    // also make the slots below cut in the wrong places.
    ASSERT_EQ(theirs.size(), cases.size() * slot_size) << log;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string console;
        // Each case is a run of its own, so no width or origin carries over from the one before.
        std::vector<std::uint8_t> ours = assemble_bytes(cases[i].ours + "\n", &console);
        SCOPED_TRACE("ours:\n" + cases[i].ours + "\nca65:\n" + cases[i].theirs);
        // Has to come before the resize, which would cut a longer output down to the slot and hide
        // the extra bytes.
        ASSERT_LE(ours.size(), slot_size);
        ours.resize(slot_size, filler);
        std::vector<std::uint8_t> expected(theirs.begin() + i * slot_size,
                                           theirs.begin() + (i + 1) * slot_size);
        EXPECT_EQ(hex_bytes(ours), hex_bytes(expected));
        // Matching bytes are not enough: a case that also reports an error fails.
        EXPECT_EQ(console.find("error #"), std::string::npos) << console;
    }
}

} // namespace

} // namespace vorn
