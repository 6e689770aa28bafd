// Whole console transcripts of start-up, option parsing and loading.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/test_support.hpp"

namespace vorn {

namespace {

// Expected opening of each transcript, up to the point where the echo of the options or the usage
// text follows.
const std::string banner = "\nVORN assembler v1.0\n65C816 cross-assembler for SNES programs\n\n";
const std::string usage = "usage: VORN  [-options] <source[.asm|.src|.s]>\n"
                          "options:\n"
                          "  $: generate symbol file\n"
                          "  d: display assembly\n"
                          "  l: generate listing\n"
                          "  s: make smc file\n"
                          "\n";
const std::string not_found = "error, cannot find source file\n\n";

// The tail every successful run prints after the passes (fixed clock: 0.0 s).
std::string statistics(const std::string& range, int lines, int statements, int symbols) {
    // The error count is fixed at 0, so this tail matches only a run without errors. It stops at
    // "source=", which leaves the figure printed after it unchecked.
    return "\n" + range + "\nerrors=0\nlines=" + std::to_string(lines) +
           "\nstatements=" + std::to_string(statements) + "\nsymbols=" + std::to_string(symbols) +
           "/40960\nmodules=1/32768\nsource=";
}

} // namespace

TEST(CommandLine, NoArgumentsPrintsTheUsage) {
    MemoryFileSystem files;
    RunResult run = run_in_memory(files, {});
    EXPECT_EQ(run.console, banner + usage + "\n");
    // Asking for nothing counts as success, while a source that cannot be found ends with status
    // 1, as the next test shows.
    EXPECT_EQ(run.exit_status, 0);
}

TEST(CommandLine, NothingToAssemble) {
    // The calls cover options without a source, a lone dash, missing names with and without an
    // extension, and a directory.
    const std::vector<std::vector<std::string>> calls = {
        {"-d"}, {"-"}, {"missing"}, {"missing.asm"}, {"-l", "dir"}};
    for (const auto& arguments : calls) {
        MemoryFileSystem files;
        // This makes "dir" a directory name only; naming it must not count as naming a source.
        files.put("dir/x.asm", "nop\n");
        RunResult run = run_in_memory(files, arguments);
        EXPECT_EQ(run.console, banner + not_found + usage + "\n") << arguments.back();
        EXPECT_EQ(run.exit_status, 1);
    }
}

TEST(CommandLine, OptionEchoAndOutputNames) {
    struct Case {
        std::vector<std::string> arguments;
        std::string source;
        std::string echo;
        std::string object;
    };
    // The echo has a fixed order whatever the order or case of the letters: -LD$S still starts
    // with display. The unknown letter q is passed over, and letters after the source name have no
    // effect. Without -o the object name is cut at the first dot of the file name, so a.b.asm
    // gives a.bin, while the dot in the directory src.d is left alone.
    const Case cases[] = {
        {{"-dl", "game"}, "game.asm", "(display)(listing)", "game.bin"},
        {{"-LD$S", "x.asm"}, "x.asm", "(display)(listing)(symbol)(smc)", "x.bin"},
        {{"-q", "game"}, "game.asm", "", "game.bin"},
        {{"game", "-d"}, "game.asm", "", "game.bin"},
        {{"a.b.asm"}, "a.b.asm", "", "a.bin"},
        {{"src.d/prog"}, "src.d/prog.s", "", "src.d/prog.bin"},
        {{"only"}, "only", "", "only.bin"},
    };
    for (const Case& c : cases) {
        MemoryFileSystem files;
        files.put(c.source, "");
        // Cases with another source also have a game.src lying beside it, which must not be the
        // file that is read.
        if (c.source != "game.asm") files.put("game.src", "");
        RunResult run = run_in_memory(files, c.arguments);
        std::string expected_start = banner + c.echo + "\n\n> reading source " + c.source +
                                     "\n> closing source " + c.source + "\n\npass 1\n";
        // Only the start is compared, because the passes and statistics that follow are not the
        // subject here.
        EXPECT_EQ(run.console.substr(0, expected_start.size()), expected_start) << c.source;
        // An empty source still produces an object file.
        EXPECT_NE(files.get(c.object), nullptr) << c.object;
        EXPECT_EQ(run.exit_status, 0) << run.console;
    }
}

TEST(CommandLine, ExtensionsAreTriedInOrder) {
    MemoryFileSystem files;
    // Both files would fit the argument "game"; the one with the extension wins, so the bare name
    // is a later choice.
    files.put("game.s", "");
    files.put("game", "");
    RunResult run = run_in_memory(files, {"game"});
    EXPECT_NE(run.console.find("> reading source game.s\n"), std::string::npos);
}

TEST(Loader, NestedIncludesWithTheirMessages) {
    MemoryFileSystem files;
    files.put("main.asm", "nop\n.include \"a.s\"\nnop\n");
    files.put("a.s", "  .include b.s ; upper-cased, found ignoring case\n");
    files.put("b.s", "nop\n");
    RunResult run = run_in_memory(files, {"main"});
    // Opening and closing messages nest like the includes: B.S closes before a.s, and a.s before
    // main.asm. The passes start only after the whole tree is loaded.
    std::string expected = banner + "\n\n> reading source main.asm\n> reading source a.s\n"
                                    "> reading source B.S\n> closing source B.S\n"
                                    "> closing source a.s\n> closing source main.asm\n\n"
                                    "pass 1\npass 2\npass 3\n";
    EXPECT_EQ(run.console.substr(0, expected.size()), expected);
    // Three lines in main.asm and one each in a.s and b.s make 5, and the include lines count as
    // statements too. Three one-byte instructions from 8000 put the upper end of the range at
    // 8003.
    EXPECT_NE(run.console.find(statistics("FFFFFF-008003", 5, 5, 0)), std::string::npos)
        << run.console;
    EXPECT_EQ(files.text("main.bin"), "\xEA\xEA\xEA");
}

TEST(Loader, FailedIncludeReportsEveryLevel) {
    MemoryFileSystem files;
    files.put("main.asm", ".include 'one.s'\nnop\n");
    files.put("one.s", ".include 'two.s'\n");
    files.put("two.s", "nop\n.include 'gone.s'\n");
    RunResult run = run_in_memory(files, {"-d", "main.asm"});
    // The missing file is reported first, then each file that led to it, from the inside out. No
    // closing message appears for them, and the run ends before pass 1, so there is no object
    // file.
    EXPECT_EQ(run.console, banner +
                               "(display)\n\n> reading source main.asm\n> reading source one.s\n"
                               "> reading source two.s\nerror reading gone.s.\n"
                               "error reading two.s.\nerror reading one.s.\n\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(files.get("main.bin"), nullptr);
}

TEST(Loader, IncludesNestSixteenDeep) {
    // The two depths sit on either side of the limit. With 16, f0.s to f15.s each include the next
    // file and f16.s holds the nop; one more level is refused.
    for (int depth : {16, 17}) {
        MemoryFileSystem files;
        // Built by appending: GCC 12 warns falsely on "text" + std::to_string(n).
        auto name = [](int n) {
            std::string text = "f";
            text.append(std::to_string(n)).append(".s");
            return text;
        };
        for (int i = 0; i < depth; ++i) {
            std::string line = ".include '";
            line.append(name(i + 1)).append("'\n");
            files.put(name(i), line);
        }
        files.put(name(depth), "nop\n");
        RunResult run = run_in_memory(files, {"f0.s"});
        bool refused = run.console.find("error, source includes>16.\n") != std::string::npos;
        EXPECT_EQ(refused, depth == 17) << depth;
        EXPECT_EQ(run.exit_status, depth == 17 ? 1 : 0);
    }
}

TEST(Loader, SelfIncludeStopsAtTheNestingLimit) {
    MemoryFileSystem files;
    // The nesting limit is what ends this recursion. The name is unquoted, so the messages show it
    // as SELF.S.
    files.put("self.s", ".include self.s\n");
    RunResult run = run_in_memory(files, {"self.s"});
    EXPECT_NE(run.console.find("error, source includes>16.\nerror reading SELF.S.\n"),
              std::string::npos);
    EXPECT_EQ(run.exit_status, 1);
}

TEST(Loader, BadBytesAndLongLinesLoad) {
    MemoryFileSystem files;
    // The explicit length 4 is needed because the literal begins with a zero byte, which would
    // otherwise end the string at once.
    std::string source = "nop\r\n\r" + std::string(400, 'x') + "\n" +
                         std::string("\0\x80\xff\"", 4) + "\n'unbalanced\n\tnop";
    files.put("bad.s", source);
    RunResult run = run_in_memory(files, {"bad.s"});
    // The exit status is left unchecked; what matters is that such input is counted and the run
    // gets as far as its closing message.
    EXPECT_NE(run.console.find("lines=6\n"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("assembled in 0.0 seconds\n"), std::string::npos);
}

TEST(Loader, SourceTooLargeForTheLineStoreIsFatal) {
    MemoryFileSystem files;
    // Each line is 203 bytes with its line break, so 11000 of them come to 2,233,000 bytes. They
    // are comments, so the failure comes from storing the text and not from assembling it.
    std::string line = "; " + std::string(200, 'c') + "\n";
    std::string source;
    for (int i = 0; i < 11000; ++i)
        source += line;
    files.put("big.s", source);
    RunResult run = run_in_memory(files, {"big.s"});
    EXPECT_NE(run.console.find("Invalid length\nfatal xms error, unable to continue.\n"),
              std::string::npos);
    EXPECT_EQ(run.exit_status, 1);
}

TEST(Startup, TooLittleMemory) {
    MemoryFileSystem files;
    files.put("t.asm", "nop\n");
    // The source exists, yet the transcript has no reading message: the memory check comes before
    // loading.
    RunResult run = run_in_memory(files, {"t.asm"}, 1023);
    EXPECT_EQ(run.console, banner + "\n\nnot enough memory.\n\n");
    EXPECT_EQ(run.exit_status, 1);
}

// The real program in a temporary directory, as a user runs it.
TEST(Program, RunsOnRealFiles) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's directory.
    fs::path directory = fs::temp_directory_path() / ("vorn_test_" + std::to_string(::getpid()));
    fs::create_directories(directory);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program is started.
    std::ofstream(directory / "prog.asm") << "start: lda #$1234\n  .include \"Lib.s\"\n";
    std::ofstream(directory / "Lib.s") << "  rts\n";
    // Changing the directory inside the shell command leaves the test's own working directory
    // alone, and out.txt lands in the temporary directory.
    std::string command =
        "cd '" + directory.string() + "' && '" + VORN_PATH + "' -l prog > out.txt";
    int status = std::system(command.c_str());
    EXPECT_EQ(status, 0);
    std::ifstream out(directory / "out.txt");
    std::string transcript((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_EQ(transcript.substr(0, banner.size()), banner);
    EXPECT_NE(transcript.find("> reading source Lib.s\n"), std::string::npos);
    std::ifstream object(directory / "prog.bin", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(object)), std::istreambuf_iterator<char>());
    // The 16-bit operand is stored low byte first, so lda #$1234 gives A9 34 12; the 60 is the rts
    // from the included file.
    EXPECT_EQ(bytes, "\xA9\x34\x12\x60");
    EXPECT_TRUE(fs::exists(directory / "prog.lst"));
    fs::remove_all(directory);
}

} // namespace vorn
