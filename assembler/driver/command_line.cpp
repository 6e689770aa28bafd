/*
 * Turns the arguments into the options of a run in two steps. read_command_line looks at the
 * arguments alone: an ArgumentReader walks them once and returns a CommandLine whose request says
 * whether to assemble, print a text or report a mistake. parse_command_line then copies that into
 * the AsmState, looks for the source through the state's FileSystem, derives the output names and
 * checks them before anything is written. It leaves source_name empty when there is nothing to
 * assemble.
 */
#include "driver/command_line.hpp"

#include <cstring>

#include "base/asm_state.hpp"
#include "base/diagnostic_sink.hpp"
#include "base/text_format.hpp"
#include "language/keyword_table.hpp"
#include "source/line_record.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

// Position of the first "." of the file-name part (after the last "/"), so
// that a "." in a directory name neither hides the default extensions nor
// cuts the base name.
std::size_t first_name_dot(std::string_view name) {
    // For "src.v2/game.asm" the slash is at 6, so the search starts at 7 and finds the dot at 11.
    // "../game" has no dot in its file-name part and gives npos.
    std::size_t slash = name.find_last_of('/');
    std::size_t from = slash == std::string_view::npos ? 0 : slash + 1;
    return name.find('.', from);
}

// The last "." of the file-name part, for the base name of an -o file.
std::size_t last_name_dot(std::string_view name) {
    // "out/game.v1.bin" is cut before ".bin". In "build.d/game" the last dot is at 5, before the
    // name's start at 8, so it does not count and the result is npos.
    std::size_t slash = name.find_last_of('/');
    std::size_t from = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos || dot < from ? std::string_view::npos : dot;
}

// The first candidate that is an ordinary file, or an empty name. A candidate
// the system could not take does not exist.
FileName resolve_source_name(FileSystem& files, const std::string& name) {
    auto exists = [&](const std::string& candidate) {
        return file_name_error(candidate) == 0 && files.is_regular_file(candidate);
    };
    // A name that has a dot is looked up exactly as given. Without one, "game" is tried as
    // game.asm, game.src and game.s before game itself, so a source with an extension wins over a
    // plain file of the same name.
    if (first_name_dot(name) != std::string_view::npos) return exists(name) ? name : FileName();
    for (std::string_view extension : {".asm", ".src", ".s"}) {
        std::string candidate = name + std::string(extension);
        if (exists(candidate)) return candidate;
    }
    // A file with no extension.
    return exists(name) ? name : FileName();
}

FileName with_extension(std::string_view base, std::string_view extension) {
    std::string name(base);
    name += extension;
    return name;
}

bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9');
}

// "NAME=VALUE" or "NAME": the equate, or a mistake.
std::optional<CommandLineDefine> read_define(std::string_view text, std::string& mistake) {
    // The first "=" splits the text, so a value may hold further ones. When there is none, npos
    // makes the name the whole text: "SIZE" gives the value "1", while "SIZE=" gives an empty
    // value, refused below.
    std::size_t equals = text.find('=');
    std::string_view name = text.substr(0, equals);
    std::string_view value = equals == std::string_view::npos ? "1" : text.substr(equals + 1);
    // The emptiness test has to come first, because name[0] is read right after it. The loop then
    // checks the remaining characters and can only turn name_ok off.
    bool name_ok = !name.empty() && is_name_start(name[0]) && name.size() <= max_name_length;
    for (char c : name)
        name_ok = name_ok && is_name_char(c);
    if (!name_ok) {
        mistake = "--define needs a symbol name (a letter or \"_\", then letters, digits or "
                  "\"_\", at most " +
                  std::to_string(max_name_length) + " characters), not \"" + std::string(name) +
                  "\"";
        return std::nullopt;
    }
    if (value.empty()) {
        mistake = "--define " + std::string(name) + "= needs a value after \"=\"";
        return std::nullopt;
    }
    // The equate is read as the statement "NAME = VALUE", which must fit a line.
    if (name.size() + 3 + value.size() > ShortText::max_length) {
        mistake = "--define " + std::string(name) + ": the value is longer than a statement";
        return std::nullopt;
    }
    // The equate is kept under its upper-case name, and the comparison with the parsed label below
    // is made against that form. The messages quote the name as it was typed.
    CommandLineDefine define{std::string(upper_text(name).view()), std::string(value)};
    // A name the language reads as something else (a mnemonic such as NOP)
    // would not be defined at all.
    LineFields fields = split_fields(define.name + " = " + define.value);
    // Both tests are needed: the name must come back as the label of the statement, and the
    // keyword found must belong to the assignment group.
    if (fields.label != define.name ||
        keyword_row(fields.keyword_index).group != InstructionGroup::assignment) {
        mistake = "--define " + std::string(name) + ": the name cannot be an equate";
        return std::nullopt;
    }
    return define;
}

enum class LongOption {
    help,
    version,
    include_dir,
    define,
    output,
    werror,
    no_warnings,
    debug_symbols,
    fix_checksum,
    symbols,
    display,
    listing,
    smc,
};

// takes_value settles two things in read_long: whether "=VALUE" is allowed, and whether the next
// argument is consumed when no "=" is given.
struct LongOptionName {
    std::string_view name;
    LongOption option;
    bool takes_value;
};

// Names are matched whole, so an abbreviation is an unknown option. A new option needs a row here
// and a case in read_long, and a case that reads the value needs true in its row.
constexpr LongOptionName long_options[] = {
    {"help", LongOption::help, false},
    {"version", LongOption::version, false},
    {"include-dir", LongOption::include_dir, true},
    {"define", LongOption::define, true},
    {"output", LongOption::output, true},
    {"werror", LongOption::werror, false},
    {"no-warnings", LongOption::no_warnings, false},
    {"debug-symbols", LongOption::debug_symbols, false},
    {"fix-checksum", LongOption::fix_checksum, false},
    {"symbols", LongOption::symbols, false},
    {"display", LongOption::display, false},
    {"listing", LongOption::listing, false},
    {"smc", LongOption::smc, false},
};

// The group starts with its "-", which substr(1) skips, so a lone "-" sets nothing. "-dl$" turns
// on display, listing and symbols. Letters only turn switches on, and several groups add up.
void set_letters(CommandLine& line, std::string_view group) {
    for (char c : group.substr(1)) {
        switch (c) {
        case '$':
            line.symbols_on = true;
            break;
        case 'd':
        case 'D':
            line.display_on = true;
            break;
        case 'l':
        case 'L':
            line.listing_on = true;
            break;
        case 's':
        case 'S':
            line.smc_on = true;
            break;
        default:
            break; // any other letter means nothing
        }
    }
}

// Reads the arguments in one pass and collects the result in line_. It keeps a reference to the
// vector, which must outlive it, and read is meant for one call, since line_ is not reset. The
// position is a member so that next_value can step over an argument used as a value.
class ArgumentReader {
  public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    CommandLine read() {
        line_.any_arguments = !arguments_.empty();
        bool options_ended = false;
        // The first help, version or mistake ends the walk, so the order decides: "--help --bogus"
        // prints the help, "--bogus --help" reports the unknown option.
        for (index_ = 0; index_ < arguments_.size() && !stopped(); ++index_) {
            const std::string& argument = arguments_[index_];
            // After "--", names starting with "-" are accepted too. An empty argument counts as a
            // name, which also keeps argument[0] from being read on it. The first name is the
            // source; later ones are dropped.
            if (options_ended || argument.empty() || argument[0] != '-') {
                if (!line_.source) line_.source = argument;
            } else if (argument == "--") {
                options_ended = true;
            } else if (argument.starts_with("--")) {
                // The order of these tests matters. The exact "--" must be caught before the
                // prefix, and long options, -I and -o before the letter groups, which would
                // otherwise take them as letters.
                read_long(argument);
            } else if (argument.starts_with("-I")) {
                // "-Iinc" carries its directory from the third character on, while a bare "-I"
                // takes the next argument. If there is none, next_value has already recorded the
                // mistake and nothing is added.
                std::optional<std::string> directory =
                    argument.size() > 2 ? std::optional(argument.substr(2)) : next_value("-I");
                if (directory) add_include_dir(*directory, "-I");
            } else if (argument == "-o") {
                if (std::optional<std::string> file = next_value("-o")) set_output(*file, "-o");
            } else if (!line_.source) {
                set_letters(line_, argument);
            }
            // Letter groups after the source name are ignored.
        }
        return line_;
    }

  private:
    bool stopped() const { return line_.request != CommandLine::Request::assemble; }

    // Changing the request is what stops the loop in read. Callers still have to return by
    // themselves, as this does not leave their function.
    void mistake(std::string text) {
        line_.request = CommandLine::Request::mistake;
        line_.mistake = std::move(text);
    }

    // The value of an option given as the next argument.
    std::optional<std::string> next_value(std::string_view option) {
        if (index_ + 1 >= arguments_.size()) {
            mistake("option \"" + std::string(option) + "\" needs a value");
            return std::nullopt;
        }
        // Moving index_ here keeps the loop from reading the value again as an argument. The value
        // is taken whatever it looks like: "-o --help" names the output file "--help".
        return arguments_[++index_];
    }

    void add_include_dir(const std::string& directory, std::string_view option) {
        if (directory.empty()) {
            mistake("option \"" + std::string(option) + "\" needs a directory");
            return;
        }
        // Directories are kept in the order given, across both spellings of the option.
        line_.include_dirs.push_back(directory);
    }

    void set_output(const std::string& file, std::string_view option) {
        if (file.empty()) {
            mistake("option \"" + std::string(option) + "\" needs a file name");
            return;
        }
        // A later output option replaces an earlier one.
        line_.output = file;
    }

    void read_long(const std::string& argument) {
        std::string_view text = std::string_view(argument).substr(2);
        std::size_t equals = text.find('=');
        // Only the first "=" ends the option name: "--define=A=2" gives "define" and the value
        // "A=2", which read_define splits again.
        std::string_view name = text.substr(0, equals);
        const LongOptionName* found = nullptr;
        for (const LongOptionName& option : long_options)
            if (option.name == name) found = &option;
        if (found == nullptr) {
            mistake("unknown option \"" + argument + "\"");
            return;
        }
        std::string spelled = "--" + std::string(name);
        std::optional<std::string> value;
        // An "=" with nothing after it is an empty value, not a missing one. "--output=" is
        // therefore refused by set_output and does not take the next argument.
        if (equals != std::string_view::npos) {
            if (!found->takes_value) {
                mistake("option \"" + spelled + "\" takes no value");
                return;
            }
            value = std::string(text.substr(equals + 1));
        } else if (found->takes_value) {
            value = next_value(spelled);
            // next_value has recorded the mistake already.
            if (!value) return;
        }
        // The cases that dereference value are those whose table row has takes_value set, and for
        // these the code above has filled it or returned.
        switch (found->option) {
        case LongOption::help:
            line_.request = CommandLine::Request::help;
            break;
        case LongOption::version:
            line_.request = CommandLine::Request::version;
            break;
        case LongOption::include_dir:
            add_include_dir(*value, spelled);
            break;
        // The equate is checked while the arguments are read, so a bad one ends the run before the
        // state is built or a file is looked for.
        case LongOption::define: {
            std::string problem;
            if (std::optional<CommandLineDefine> define = read_define(*value, problem))
                line_.defines.push_back(*define);
            else
                mistake(problem);
            break;
        }
        case LongOption::output:
            set_output(*value, spelled);
            break;
        case LongOption::werror:
            line_.werror = true;
            break;
        case LongOption::no_warnings:
            line_.no_warnings = true;
            break;
        case LongOption::debug_symbols:
            line_.debug_symbols = true;
            break;
        case LongOption::fix_checksum:
            line_.fix_checksum = true;
            break;
        case LongOption::symbols:
            line_.symbols_on = true;
            break;
        case LongOption::display:
            line_.display_on = true;
            break;
        case LongOption::listing:
            line_.listing_on = true;
            break;
        case LongOption::smc:
            line_.smc_on = true;
            break;
        }
    }

    const std::vector<std::string>& arguments_;
    std::size_t index_ = 0;
    CommandLine line_;
};

// Refuses, on standard error, a name the system cannot take.
bool usable_name(AsmState& state, std::string_view what, std::string_view name) {
    // The result is 0 for a usable name, otherwise an error number that strerror can put into
    // words.
    int error = file_name_error(name);
    if (error == 0) return true;
    report_plain(state, Severity::error,
                 "cannot use " + std::string(what) + " name \"" + std::string(name) +
                     "\": " + std::strerror(error));
    return false;
}

} // namespace

CommandLine read_command_line(const std::vector<std::string>& arguments) {
    return ArgumentReader(arguments).read();
}

std::string help_text() {
    return "usage: vorn [options] <source[.asm|.src|.s]>\n"
           "\n"
           "Letter options, in groups before the source name (\"-dl$\"):\n"
           "  $                   write the symbol file BASE.sym\n"
           "  d                   show the assembly on the console\n"
           "  l                   write the listing BASE.lst\n"
           "  s                   write the SMC image BASE.smc\n"
           "\n"
           "Other options, anywhere on the command line:\n"
           "  -I DIR, -IDIR, --include-dir=DIR\n"
           "                      look for .INCLUDE and .BIN files in DIR when neither their\n"
           "                      name nor the including file's directory has them;\n"
           "                      repeatable, searched in order\n"
           "  --define NAME[=VALUE]\n"
           "                      define NAME as an equate before the first statement;\n"
           "                      VALUE is an expression, 1 when left out; repeatable\n"
           "  -o FILE, --output=FILE\n"
           "                      name the object FILE; the other outputs take FILE's name\n"
           "                      without its extension as their base\n"
           "  --debug-symbols     also write BASE.mlb and BASE.cpu.sym for debuggers\n"
           "  --fix-checksum      pad the ROM to the size its cartridge block declares and\n"
           "                      write a valid header checksum\n"
           "  --werror            count warnings as errors\n"
           "  --no-warnings       print no warnings\n"
           "  --symbols, --display, --listing, --smc\n"
           "                      the same as the letters $, d, l, s\n"
           "  --help              print this text and exit\n"
           "  --version           print the version and exit\n"
           "\n"
           "BASE is the source name up to its first \".\", or the -o FILE without its\n"
           "extension. Values of -I and -o may also follow as the next argument, as may\n"
           "those of the long options (\"--output FILE\"). \"--\" ends the options.\n";
}

std::string version_text() {
    return std::string("VORN assembler v") + vorn_version + "\n";
}

std::string mistake_text(const std::string& mistake) {
    return "vorn: error: " + mistake + "\nTry \"vorn --help\" for the list of options.\n";
}

void print_usage(AsmState& state) {
    state.console << "usage: VORN  [-options] <source[.asm|.src|.s]>\n"
                     "options:\n"
                     "  $: generate symbol file\n"
                     "  d: display assembly\n"
                     "  l: generate listing\n"
                     "  s: make smc file\n"
                     "\n";
}

// False means that a name was refused, and the caller ends the run with status 1. True does not
// promise a source: without arguments, or when no source is found, it is returned with source_name
// empty, and the caller must test for that.
bool parse_command_line(AsmState& state, const CommandLine& line) {
    OptionState& options = state.options;
    options.source_name.clear();
    if (!line.any_arguments) {
        print_usage(state);
        return true;
    }
    options.symbols_on = line.symbols_on;
    options.display_on = line.display_on;
    options.listing_on = line.listing_on;
    options.smc_on = line.smc_on;
    options.no_warnings = line.no_warnings;
    options.werror = line.werror;
    options.debug_symbols = line.debug_symbols;
    options.fix_checksum = line.fix_checksum;
    options.include_dirs = line.include_dirs;
    options.defines = line.defines;

    // The name as typed is checked first, because resolve_source_name treats an unusable name as
    // one that does not exist, and the message would then hide the real reason.
    if (line.source && !usable_name(state, "source file", *line.source)) return false;
    if (line.source) options.source_name = resolve_source_name(state.files, *line.source);
    // This covers both a source that was not found and a command line that named none; the second
    // message tells them apart.
    if (options.source_name.empty()) {
        state.console << "error, cannot find source file\n\n";
        report_plain(state, Severity::error,
                     line.source ? "cannot find source file \"" + *line.source +
                                       "\": No such file or directory"
                                 : std::string("no source file given"));
        print_usage(state);
        return true;
    }

    // A view into the -o name or into options.source_name, so neither may change until the last
    // name has been built from it. With -o "out/game.v1.sfc" the base is "out/game.v1", cut at the
    // last dot, and the object keeps the name given. From the source "game.v1.asm" it is "game",
    // cut at the first dot, and the object becomes "game.bin".
    std::string_view base;
    if (line.output) {
        options.object_name = *line.output;
        base = std::string_view(*line.output).substr(0, last_name_dot(*line.output));
    } else {
        std::string_view source = options.source_name.view();
        base = source.substr(0, first_name_dot(source));
        options.object_name = with_extension(base, ".bin");
    }
    options.smc_name = with_extension(base, ".smc");
    options.symbol_name = with_extension(base, ".sym");
    options.listing_name = with_extension(base, ".lst");
    options.mlb_name = with_extension(base, ".mlb");
    options.cpu_symbol_name = with_extension(base, ".cpu.sym");

    // Every output the run may write, before anything is written. The listing,
    // SMC and symbol names are as long as the object's unless -o names it.
    bool usable = usable_name(state, "output file", options.object_name.view());
    // Once a name has been refused, the && skips the remaining checks, so one message is printed.
    for (const FileName* name : {&options.smc_name, &options.symbol_name, &options.listing_name})
        usable = usable && usable_name(state, "output file", name->view());
    // These two names are always derived, but their usability matters only when the debug files
    // are asked for.
    if (options.debug_symbols) {
        usable = usable && usable_name(state, "output file", options.mlb_name.view()) &&
                 usable_name(state, "output file", options.cpu_symbol_name.view());
    }
    // -o may name the source itself; without -o no output name equals it.
    for (const FileName* name :
         {&options.object_name, &options.smc_name, &options.symbol_name, &options.listing_name,
          &options.mlb_name, &options.cpu_symbol_name}) {
        // The comparison covers all six names, whether or not their outputs were asked for: with
        // "-o game.bin" a source called "game.lst" is refused even when the listing is off. After
        // the first hit usable is false, so the rest are passed over.
        if (!usable || !line.output || *name != options.source_name) continue;
        report_plain(state, Severity::error,
                     "the output file \"" + name->str() + "\" would overwrite the source");
        usable = false;
    }
    if (!usable) {
        // A refused run leaves no source name behind, in line with the rule that a name left in
        // source_name is one to assemble.
        options.source_name.clear();
        return false;
    }

    // Shows the four letter switches that are on, however they were spelled: "-dl" and "--display
    // --listing" both print "(display)(listing)".
    if (options.display_on) state.console << "(display)";
    if (options.listing_on) state.console << "(listing)";
    if (options.symbols_on) state.console << "(symbol)";
    if (options.smc_on) state.console << "(smc)";
    state.console << "\n\n";
    return true;
}

} // namespace vorn
