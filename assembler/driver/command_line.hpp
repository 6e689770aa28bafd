// Options, source-name resolution and output names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/asm_state.hpp"

namespace vorn {

inline constexpr const char* vorn_version = "1.0";

// The arguments as read before anything is printed. Letter groups ("-dl$")
// count only before the source name, as they always did; long options
// ("--name", "--name=value"), "-I DIR", "-IDIR" and "-o FILE" count anywhere.
struct CommandLine {
    enum class Request { assemble, help, version, mistake };
    Request request = Request::assemble;
    std::string mistake; // what is wrong, for Request::mistake
    bool any_arguments = false;
    std::optional<std::string> source;
    std::optional<std::string> output; // -o, --output
    // The four letter flags, from letters or their long forms.
    bool symbols_on = false;
    bool display_on = false;
    bool listing_on = false;
    bool smc_on = false;
    bool no_warnings = false;
    bool werror = false;
    bool debug_symbols = false;
    bool fix_checksum = false;
    std::vector<std::string> include_dirs;
    std::vector<CommandLineDefine> defines;
};

CommandLine read_command_line(const std::vector<std::string>& arguments);

// The --help text and the --version text, each ending in a line end.
std::string help_text();
std::string version_text();
// The two lines on standard error after a mistake on the command line.
std::string mistake_text(const std::string& mistake);

void print_usage(AsmState& state);
// Fills the flags and names and prints the option echo, or the usage when
// there is nothing to assemble (source_name is then empty). A name the system
// cannot take is refused on standard error (source_name empty, false).
bool parse_command_line(AsmState& state, const CommandLine& line);

} // namespace vorn
