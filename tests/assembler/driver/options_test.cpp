// The long options, -I and -o, and file names of any length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

#include "driver/assembler.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

// Result of one run, with console text and error messages kept apart so that a test can tell which
// stream a message went to.
struct Outcome {
    int exit_status = 0;
    std::string console;
    std::string errors;
};

// Runs the assembler inside the test process and catches both streams in strings. The clock is
// fixed at 0, so times do not vary. Output files stay in the caller's file system, so a second run
// on the same one still sees the files of the first.
Outcome run(MemoryFileSystem& files, const std::vector<std::string>& arguments) {
    std::ostringstream console;
    std::ostringstream errors;
    RunOptions options;
    options.clock = [] { return 0; };
    options.errors = &errors;
    Outcome result;
    result.exit_status = run_assembler(arguments, console, files, options);
    result.console = console.str();
    result.errors = errors.str();
    return result;
}

// Names come in the order in which files() yields them. The tests compare this list as it stands
// with expected lists written in sorted order.
std::vector<std::string> names(MemoryFileSystem& files) {
    std::vector<std::string> list;
    for (const auto& [name, content] : files.files())
        list.push_back(name);
    return list;
}

const std::string banner = "\nVORN assembler v1.0\n65C816 cross-assembler for SNES programs\n\n";

} // namespace

TEST(LongOptions, HelpAndVersionPrintOnlyTheirText) {
    MemoryFileSystem files;
    files.put("game.asm", "nop\n");
    // Help wins over the other arguments: a valid source is named as well, yet it is not
    // assembled.
    Outcome help = run(files, {"-d", "--help", "game"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_TRUE(help.console.starts_with("usage: vorn [options] <source[.asm|.src|.s]>\n"));
    for (const char* option :
         {"-I DIR", "-IDIR", "--include-dir=DIR", "--define NAME[=VALUE]", "-o FILE",
          "--output=FILE", "--debug-symbols", "--fix-checksum", "--werror", "--no-warnings",
          "--symbols", "--display", "--listing", "--smc", "--help", "--version"})
        EXPECT_NE(help.console.find(option), std::string::npos) << option;
    // The line break and two blanks in front make the letter match as an entry of the list and not
    // inside some word.
    for (const char* letter : {"\n  $ ", "\n  d ", "\n  l ", "\n  s "})
        EXPECT_NE(help.console.find(letter), std::string::npos) << letter;
    EXPECT_EQ(help.errors, "");

    Outcome version = run(files, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.console, "VORN assembler v1.0\n");
    // Checked after both runs, so neither of them may have left an object file behind.
    EXPECT_EQ(names(files), std::vector<std::string>{"game.asm"});
}

TEST(LongOptions, MistakesWriteNothingButTheMessage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The cases cover unknown names, values that are missing or not allowed, and bad equates.
    // "--include" is not taken as short for --include-dir. A name of 33 characters is one over the
    // limit. "--define=X=" has its name X between the two equals signs and nothing after the
    // second, which is a mistake, whereas a name without an equals sign is accepted elsewhere. A
    // mnemonic such as nop cannot be defined.
    const Case cases[] = {
        {{"--symbols-x", "game"}, "unknown option \"--symbols-x\""},
        {{"game", "--ls"}, "unknown option \"--ls\""},
        {{"--include"}, "unknown option \"--include\""},
        {{"--help=yes"}, "option \"--help\" takes no value"},
        {{"game", "-o"}, "option \"-o\" needs a value"},
        {{"--output=", "game"}, "option \"--output\" needs a file name"},
        {{"game", "-I"}, "option \"-I\" needs a value"},
        {{"--include-dir=", "game"}, "option \"--include-dir\" needs a directory"},
        {{"--define", "9LIVES=1", "game"}, "--define needs a symbol name"},
        {{"--define", "A-B", "game"}, "--define needs a symbol name"},
        {{"--define", std::string(33, 'N'), "game"}, "at most 32 characters"},
        {{"--define=X=", "game"}, "--define X= needs a value after \"=\""},
        {{"--define", "X=" + std::string(300, '1'), "game"}, "longer than a statement"},
        {{"--define"}, "option \"--define\" needs a value"},
        {{"--define", "nop=1", "game"}, "--define nop: the name cannot be an equate"},
    };
    for (const Case& c : cases) {
        MemoryFileSystem files;
        files.put("game.asm", "nop\n");
        Outcome result = run(files, c.arguments);
        EXPECT_EQ(result.exit_status, 1) << c.message;
        // Not even the banner appears: the arguments are checked before anything is printed to the
        // console.
        EXPECT_EQ(result.console, "") << c.message;
        EXPECT_TRUE(result.errors.starts_with("vorn: error: ")) << result.errors;
        // Each case gives only the telling part of the message; the fixed start and end are
        // checked separately around it.
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
        EXPECT_TRUE(result.errors.ends_with("\nTry \"vorn --help\" for the list of options.\n"));
        EXPECT_EQ(names(files), std::vector<std::string>{"game.asm"}) << c.message;
    }
}

// "--" arguments are never option letters: today's letters d, l, s and $ hide
// in many long names.
TEST(LongOptions, AreNeverReadAsLetters) {
    MemoryFileSystem files;
    files.put("game.asm", "nop\n");
    // The names --no-warnings and --fix-checksum both contain an s. The empty echo and the lone
    // game.bin show that no listing, symbol or smc file was switched on by it.
    Outcome plain = run(files, {"--no-warnings", "--werror", "--fix-checksum", "game"});
    EXPECT_TRUE(plain.console.starts_with(banner + "\n\n> reading source game.asm\n"))
        << plain.console;
    EXPECT_EQ(names(files), (std::vector<std::string>{"game.asm", "game.bin"}));

    // The long forms of the letters set the same flags, with the same echo.
    Outcome spelled = run(files, {"game", "--listing", "--symbols", "--smc", "-d"});
    EXPECT_TRUE(spelled.console.starts_with(banner + "(listing)(symbol)(smc)\n\n"))
        << spelled.console;
    EXPECT_EQ(names(files), (std::vector<std::string>{"game.asm", "game.bin", "game.lst",
                                                      "game.smc", "game.sym"}));
}

TEST(LongOptions, OutputNamesTheObjectAndTheBaseOfTheOthers) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> written;
    };
    // The object takes the -o name exactly, and the other files replace its last extension:
    // out/rom.v2.sfc gives out/rom.v2.lst, keeping the ".v2". A name without an extension just
    // gets one added, so rom gives rom.lst, and the dot in dir.d/rom belongs to the directory and
    // is not cut.
    const Case cases[] = {
        {{"-ls$", "-o", "out/rom.v2.sfc", "game"},
         {"out/rom.v2.lst", "out/rom.v2.sfc", "out/rom.v2.smc", "out/rom.v2.sym"}},
        {{"-l", "game", "--output=rom"}, {"rom", "rom.lst"}},
        {{"-l", "--output", "dir.d/rom", "game"}, {"dir.d/rom", "dir.d/rom.lst"}},
        // A directive that names its output still decides for it.
        {{"-l", "-o", "rom.bin", "named"}, {"mine.lst", "rom.bin"}},
        // "--" ends the options: the source name may begin with "-".
        {{"-o", "x.bin", "--", "-game.s"}, {"x.bin"}},
    };
    for (const Case& c : cases) {
        MemoryFileSystem files;
        files.put("game.asm", "nop\n");
        files.put("named.asm", " .list 'mine.lst'\n nop\n");
        files.put("-game.s", "nop\n");
        Outcome result = run(files, c.arguments);
        EXPECT_EQ(result.exit_status, 0) << result.console << result.errors;
        std::vector<std::string> written;
        // Dropping the three sources leaves the files written by the run, including any that were
        // not expected.
        for (const std::string& name : names(files))
            if (name != "game.asm" && name != "named.asm" && name != "-game.s")
                written.push_back(name);
        EXPECT_EQ(written, c.written) << c.arguments.back();
    }
}

TEST(LongOptions, OutputNeverOverwritesTheSource) {
    // In the first pair the object itself would replace the source. In the second the clash is
    // with the listing name derived from game.bin. It is refused although no -l is given, so the
    // check covers names that this run would not write.
    const std::pair<std::string, std::string> cases[] = {{"game.asm", "game.asm"},
                                                         {"game.bin", "game.lst"}};
    for (const auto& [output, source] : cases) {
        MemoryFileSystem files;
        files.put(source, "nop\n");
        files.put("other.s", "nop\n");
        Outcome result = run(files, {"-o", output, source});
        EXPECT_EQ(result.exit_status, 1);
        // The transcript ends after the banner, so the refusal comes before the source is read.
        EXPECT_EQ(result.console, banner + "\n");
        EXPECT_NE(result.errors.find("would overwrite the source\n"), std::string::npos);
        // The count shows that nothing was added, and the next check that the source still has its
        // text.
        EXPECT_EQ(files.files().size(), 2u);
        EXPECT_EQ(files.text(source), "nop\n");
    }
}

// Names from the command line are kept whole; one the system cannot take is
// refused before anything is written, and never cut.
TEST(FileNames, AnUnusableNameIsRefusedWhole) {
    // With 252 characters the source name base.s has 254 and fits the usual limit of 255, while
    // base.bin has 256 and does not. The source can therefore be found, and it is an output name
    // that fails.
    const std::string base(252, 'b');
    struct Case {
        std::vector<std::string> arguments;
        std::string refused;
    };
    // An output name that is derived and not requested is checked too: base.b fits, but base.smc
    // has 256 characters and is refused without any option for an smc file. With --debug-symbols
    // the longest name ends in .cpu.sym, so 248 characters plus 8 make 256 although the .bin name
    // has only 252. The last two cases fail on the source name itself.
    const Case cases[] = {
        {{base}, base + ".bin"},
        {{"-o", std::string(256, 'o'), "game"}, std::string(256, 'o')},
        {{"-o", base + ".b", "game"}, base + ".smc"},
        {{"--debug-symbols", "-o", std::string(248, 'r') + ".bin", "game"},
         std::string(248, 'r') + ".cpu.sym"},
        {{std::string(256, 's') + ".asm"}, std::string(256, 's') + ".asm"},
        {{std::string(4096, 'p')}, std::string(4096, 'p')},
    };
    for (const Case& c : cases) {
        MemoryFileSystem files;
        files.put("game.asm", "nop\n");
        files.put(base + ".s", "nop\n");
        Outcome result = run(files, c.arguments);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.console, banner + "\n");
        // The refused name must appear in full between the quotes, so a shortened name in the
        // message would fail here.
        EXPECT_NE(result.errors.find("name \"" + c.refused + "\": File name too long\n"),
                  std::string::npos)
            << result.errors.substr(0, 80);
        // Only the two sources remain, whichever name was refused. The cut to 80 characters just
        // keeps a failure message readable.
        EXPECT_EQ(files.files().size(), 2u) << c.refused.substr(0, 80);
    }
}

TEST(FileNames, LongPathsAreUsedWhole) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("vorn_names_" + std::to_string(::getpid()));
    // Each part stays below the usual limit of 255 for one name, while the whole path grows beyond
    // 640 characters. It is the total length that is tested here.
    fs::path directory = root / std::string(200, 'd') / std::string(200, 'e');
    fs::create_directories(directory);
    std::string base = (directory / std::string(240, 'f')).string();
    // Guards the setup: with a shorter path the test would pass without showing anything.
    ASSERT_GT(base.size(), 640u);
    std::ofstream(base + ".s") << "start: nop\n";
    // This test needs real files, since the system's own limits apply to them. It runs in the test
    // process, and the absolute path makes the working directory irrelevant.
    RealFileSystem files;
    std::ostringstream console;
    std::ostringstream errors;
    RunOptions options;
    options.errors = &errors;
    int status = run_assembler({"-l$", base}, console, files, options);
    EXPECT_EQ(status, 0) << console.str() << errors.str();
    EXPECT_NE(console.str().find("> reading source " + base + ".s\n"), std::string::npos);
    for (const char* extension : {".bin", ".lst", ".sym"})
        EXPECT_TRUE(fs::is_regular_file(base + extension)) << extension;
    // The source holds a single nop, which is one byte.
    EXPECT_EQ(fs::file_size(base + ".bin"), 1u);
    EXPECT_EQ(errors.str(), "");
    fs::remove_all(root);
}

TEST(IncludeDirs, SearchedInOrderAfterTheNameAsWritten) {
    struct Case {
        std::vector<std::string> arguments;
        bool lib_here;
        std::string read; // the "> reading source" name of the include, "" when not found
        std::string object;
    };
    // The first byte of the object tells which lib.s was read: EA is the nop from a, C8 the iny
    // from b, E8 the inx from the working directory. The bytes 01 02 come from data.bin, which
    // exists only in b. The first case therefore finds its two files in different directories,
    // which shows that the search starts afresh for each name. The second case reverses the order
    // of the directories and gets the other lib.s. The directory c holds no files, so the include
    // fails just as it does without -I.
    const Case cases[] = {
        {{"-Ia", "--include-dir=b/", "main"}, false, "a/lib.s", "\xEA\x01\x02"},
        {{"-I", "b", "-Ia", "main"}, false, "b/lib.s", "\xC8\x01\x02"},
        // A name found where it is found without -I is found there still.
        {{"-Ib", "main"}, true, "lib.s", "\xE8\x01\x02"},
        {{"main", "--include-dir", "c"}, false, "", ""},
        {{"main"}, false, "", ""},
    };
    for (const Case& c : cases) {
        MemoryFileSystem files;
        // The unquoted .BIN name is upper-cased and found ignoring case.
        files.put("main.asm", " .include 'lib.s'\n .bin data.bin\n");
        files.put("a/lib.s", " nop\n");
        files.put("b/lib.s", " iny\n");
        files.put("b/data.bin", std::string("\x01\x02", 2));
        if (c.lib_here) files.put("lib.s", " inx\n");
        Outcome result = run(files, c.arguments);
        if (c.read.empty()) {
            EXPECT_NE(result.console.find("error reading lib.s.\n"), std::string::npos);
            // A failed include ends the run before an object is written, so the remaining checks
            // do not apply.
            EXPECT_EQ(files.get("main.bin"), nullptr);
            continue;
        }
        EXPECT_NE(result.console.find("> reading source " + c.read + "\n> closing source " +
                                      c.read + "\n"),
                  std::string::npos)
            << result.console;
        // The message proves only where lib.s came from; the bytes also prove that the .bin file
        // was found.
        EXPECT_EQ(files.text("main.bin"), c.object) << c.read;
    }
}

// After the name as written comes the directory of the file that holds the
// statement, then the -I directories; a name found today is found there still.
TEST(IncludeDirs, TheHoldingFilesDirectoryComesBeforeThem) {
    struct Case {
        bool here;   // inc.s and part.bin also in the working directory
        bool inside; // inc.s and part.bin beside lib/sub.s
        std::string read;
        std::string object;
    };
    // Each place has its own pair of bytes, one from the include and one from the .bin file: E8 11
    // for the working directory, C8 22 for lib, CA 33 for other. Both statements must therefore
    // follow the same order. In the first case all three places have the files, in the second two,
    // in the third only the -I directory.
    const Case cases[] = {
        {true, true, "inc.s", "\xE8\x11"},
        {false, true, "lib/inc.s", "\xC8\x22"},
        {false, false, "other/inc.s", "\xCA\x33"},
    };
    for (const Case& c : cases) {
        MemoryFileSystem files;
        files.put("main.asm", ".org $8000\n .include 'lib/sub.s'\n");
        files.put("lib/sub.s", " .include 'inc.s'\n .bin 'part.bin'\n");
        // The comma joins both puts into one statement, so the condition governs the pair; a
        // semicolon in its place would add part.bin in every case.
        if (c.here) files.put("inc.s", " inx\n"), files.put("part.bin", "\x11");
        if (c.inside) files.put("lib/inc.s", " iny\n"), files.put("lib/part.bin", "\x22");
        // The files under other are present in each case, so they are chosen only when nothing
        // earlier in the order matches.
        files.put("other/inc.s", " dex\n");
        files.put("other/part.bin", "\x33");
        Outcome result = run(files, {"-Iother", "main"});
        EXPECT_NE(result.console.find("> reading source " + c.read + "\n"), std::string::npos)
            << result.console;
        EXPECT_EQ(files.text("main.bin"), c.object) << c.read;
    }
}

TEST(IncludeDirs, AreNotSearchedForTheMainSource) {
    MemoryFileSystem files;
    // The source would be found if -Isrc applied to it, since game.asm exists in that directory
    // and nowhere else.
    files.put("src/game.asm", " nop\n");
    Outcome result = run(files, {"-Isrc", "game"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.console.find("error, cannot find source file\n"), std::string::npos);
}

TEST(Defines, AreEquatesBeforeTheFirstStatementOfEveryPass) {
    MemoryFileSystem files;
    // The lda is assembled only if DEBUG is defined, so its bytes in the object prove that the
    // equate is in force before the first line.
    files.put("game.asm", " .ifdef DEBUG\n lda #level\n .endif\nstart: ldx #entry\n");
    // ENTRY reads a label of the source: unknown in pass 1, settled from pass 2 on.
    Outcome result = run(files, {"-$", "--define", "DEBUG", "--define=level=2+3*4", "--define",
                                 "Entry=start+1", "game"});
    EXPECT_EQ(result.exit_status, 0) << result.console;
    // Multiplication binds first: 2+3*4 is 14, so LEVEL gives A9 0E 00. Those three bytes put
    // START at 8003 and ENTRY at 8004, stored low byte first as 04 80.
    EXPECT_EQ(hex_bytes(*files.get("game.bin")), "A9 0E 00 A2 04 80");
    // A name defined without a value gets 1, as DEBUG shows. Names are listed in upper case
    // however they were typed. Equates from the command line carry statement #0, while START
    // carries the number of its own statement, the fourth in the source.
    EXPECT_EQ(files.text("game.sym"),
              "DEBUG                            = $000001   ; <> 1, statement #0\n"
              "ENTRY                            = $008004   ; <> 32772, statement #0\n"
              "LEVEL                            = $00000E   ; <> 14, statement #0\n"
              "START                            = $008003   ; <> 32771, statement #4\n");
}

TEST(Defines, AreCheckedAsSourceEquatesAre) {
    struct Case {
        std::vector<std::string> arguments;
        std::string report;
        std::string errors;
    };
    // A fault in the equate itself has no source line, so the console shows line #0 and the error
    // stream adds a note quoting the option. In the last case the equate comes first, so the label
    // in the source is the duplicate and the fault gets a file, line and column.
    const Case cases[] = {
        {{"-d", "--define", "X=NOWHERE", "game"},
         "line #0 sub #0, error #150 - symbol not found",
         "vorn: error: symbol not found [150]\nvorn: note: in --define X=NOWHERE\n"},
        {{"-d", "--define", "X=1/0", "game"},
         "line #0 sub #0, error #105 - division by zero",
         "vorn: error: division by zero [105]\nvorn: note: in --define X=1/0\n"},
        // The source defining the same name is a duplicate, as a second equate would be.
        {{"-d", "--define", "START", "game"},
         "line #1 sub #1, error #151 - duplicate symbol",
         "game.asm:1:1: error: duplicate symbol [151]\n"},
    };
    for (const Case& c : cases) {
        MemoryFileSystem files;
        files.put("game.asm", "start: nop\n");
        Outcome result = run(files, c.arguments);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_NE(result.console.find(c.report + "\n"), std::string::npos) << result.console;
        // The fault is counted once, and the error stream is compared whole, so a repeated or
        // additional message would fail the test.
        EXPECT_NE(result.console.find("errors=1\n"), std::string::npos) << result.console;
        EXPECT_EQ(result.errors, c.errors);
    }
}

// The program itself: mistakes go to standard error, help to standard output.
TEST(LongOptions, ProgramSplitsItsStreams) {
    namespace fs = std::filesystem;
    fs::path directory = fs::temp_directory_path() / ("vorn_streams_" + std::to_string(::getpid()));
    fs::create_directories(directory);
    // Runs the built program through the shell with each stream sent to its own file. The shell
    // creates both files even when nothing is written, so an empty result means a silent stream.
    // The arguments are not quoted here, so the shell splits them at blanks.
    auto run_program = [&](const std::string& arguments) {
        std::string command = "cd '" + directory.string() + "' && '" + VORN_PATH + "' " +
                              arguments + " > out.txt 2> err.txt";
        int status = std::system(command.c_str());
        auto read = [&](const char* name) {
            std::ifstream in(directory / name);
            return std::string((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        };
        // The status returned by std::system is encoded, and the macro extracts the exit code from
        // it.
        return std::tuple(WEXITSTATUS(status), read("out.txt"), read("err.txt"));
    };
    // No file called prog exists in the directory, yet the message is about the option: the
    // arguments are checked before the source is looked for.
    auto [bad_status, bad_out, bad_err] = run_program("--nope prog");
    EXPECT_EQ(bad_status, 1);
    EXPECT_EQ(bad_out, "");
    EXPECT_EQ(bad_err, "vorn: error: unknown option \"--nope\"\n"
                       "Try \"vorn --help\" for the list of options.\n");
    auto [help_status, help_out, help_err] = run_program("--help");
    EXPECT_EQ(help_status, 0);
    EXPECT_TRUE(help_out.starts_with("usage: vorn [options]"));
    // Help that was asked for is normal output, so the error stream must stay empty.
    EXPECT_EQ(help_err, "");
    fs::remove_all(directory);
}

// Faults in a file found through -I name it with its directory.
TEST(IncludeDirs, FaultsNameTheFileWithItsDirectory) {
    MemoryFileSystem files;
    files.put("main.asm", " .include \"bad.s\"\n");
    // The fault is on the second line, and the leading blank puts lda in column 2, hence the 2:2
    // in the expected message.
    files.put("inc/bad.s", " nop\n lda missing\n");
    Outcome result = run(files, {"-I", "inc", "main"});
    EXPECT_EQ(result.exit_status, 1);
    // The message must show inc/bad.s, the path where the file was found, although the statement
    // says only bad.s.
    EXPECT_NE(result.errors.find("inc/bad.s:2:2: error: symbol not found [150]\n"),
              std::string::npos)
        << result.errors;
}

} // namespace vorn
