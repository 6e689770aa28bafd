/*
 * Writes one text line for each entry of the symbol table, in table order and without filtering,
 * so macros and constants appear too. symbol_file_line only formats; write_symbol_file reads the
 * records and looks up their module names.
 */
#include "output/rom_output.hpp"

#include "base/asm_state.hpp"
#include "base/atomic_file.hpp"
#include "base/text_format.hpp"
#include "symbols/module_table.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

constexpr int name_column = 33;

// Module 0 is unnamed; a number the module store does not hold prints empty.
ShortText module_name(AsmState& state, std::uint16_t module) {
    if (module == 0 || module >= state.modules.count) return {};
    return read_module(state, module).name;
}

} // namespace

// The value appears twice, in hex and in decimal. START with value 32768, no module and statement
// 4 gives the padded name, then "= $008000   ; <> 32768, statement #4".
std::string symbol_file_line(std::string_view name, std::int32_t value,
                             std::string_view module_name, std::int32_t statement) {
    std::string line(pad_right(name, name_column).view());
    line += "= $";
    line += hex_text(value, 6).view();
    line += "   ; <";
    line += module_name;
    line += "> ";
    line += int_text(value).view();
    line += ", statement #";
    line += int_text(statement).view();
    return line;
}

void write_symbol_file(AsmState& state) {
    state.console << "saving symbol table\n";
    const std::string name = state.options.symbol_name.str();
    OutputFile file(create_replacing(state.files, name), name);
    for (std::uint32_t position = 0; position < state.symbols.count; ++position) {
        SymbolRecord record = read_symbol_at(state, position);
        file.write_line(symbol_file_line(record.name, record.value,
                                         module_name(state, record.module), record.statement));
    }
    file.close();
}

} // namespace vorn
