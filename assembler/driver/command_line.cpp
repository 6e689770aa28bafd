#include "driver/command_line.hpp"

#include "base/asm_state.hpp"
#include "base/diagnostic_sink.hpp"
#include "base/text_format.hpp"

namespace vorn {

namespace {

// Position of the first "." of the file-name part (after the last "/"), so
// that a "." in a directory name neither hides the default extensions nor
// cuts the base name.
std::size_t first_name_dot(std::string_view name) {
    std::size_t slash = name.find_last_of('/');
    std::size_t from = slash == std::string_view::npos ? 0 : slash + 1;
    return name.find('.', from);
}

// The first candidate that is an ordinary file, or an empty text.
ShortText resolve_source_name(FileSystem& files, const ShortText& name) {
    if (first_name_dot(name) != std::string_view::npos) {
        return files.is_regular_file(name.str()) ? name : ShortText();
    }
    for (std::string_view extension : {".asm", ".src", ".s"}) {
        ShortText candidate = name;
        candidate.append(extension);
        if (files.is_regular_file(candidate.str())) return candidate;
    }
    // A file with no extension.
    return files.is_regular_file(name.str()) ? name : ShortText();
}

ShortText with_extension(std::string_view base, std::string_view extension) {
    ShortText name(base);
    name.append(extension);
    return name;
}

} // namespace

void print_usage(AsmState& state) {
    state.console << "usage: VORN  [-options] <source[.asm|.src|.s]>\n"
                     "options:\n"
                     "  $: generate symbol file\n"
                     "  d: display assembly\n"
                     "  l: generate listing\n"
                     "  s: make smc file\n"
                     "\n";
}

void parse_command_line(AsmState& state, const std::vector<std::string>& arguments) {
    OptionState& options = state.options;
    options.source_name.clear();
    if (arguments.empty()) {
        print_usage(state);
        return;
    }
    options.symbols_on = options.display_on = options.listing_on = options.smc_on = false;
    std::size_t index = 0;
    for (; index < arguments.size() && !arguments[index].empty() && arguments[index][0] == '-';
         ++index) {
        ShortText option = upper_text(arguments[index]);
        for (std::size_t i = 1; i < option.size(); ++i) {
            switch (option[i]) {
            case '$':
                options.symbols_on = true;
                break;
            case 'D':
                options.display_on = true;
                break;
            case 'L':
                options.listing_on = true;
                break;
            case 'S':
                options.smc_on = true;
                break;
            default:
                break;
            }
        }
    }
    if (index < arguments.size()) {
        options.source_name = resolve_source_name(state.files, ShortText(arguments[index]));
    }
    if (options.source_name.empty()) {
        state.console << "error, cannot find source file\n\n";
        report_plain(state, Severity::error,
                     index < arguments.size() ? "cannot find source file \"" + arguments[index] +
                                                    "\": No such file or directory"
                                              : std::string("no source file given"));
        print_usage(state);
        return;
    }

    std::string_view source = options.source_name.view();
    std::string_view base = source.substr(0, first_name_dot(source));
    options.object_name = with_extension(base, ".bin");
    options.smc_name = with_extension(base, ".smc");
    options.symbol_name = with_extension(base, ".sym");
    options.listing_name = with_extension(base, ".lst");

    if (options.display_on) state.console << "(display)";
    if (options.listing_on) state.console << "(listing)";
    if (options.symbols_on) state.console << "(symbol)";
    if (options.smc_on) state.console << "(smc)";
    state.console << "\n\n";
}

} // namespace vorn
