/*
 * Gives tests two ways to drive the assembler without touching the disk. TestAssembler sets up a
 * state on which single routines can be called, and run_in_memory makes a complete run over a
 * MemoryFileSystem, with assemble_bytes as the short form for one source text. hex_bytes and
 * reported_codes turn the outcome into values that are easy to compare.
 */
#include "support/test_support.hpp"

#include <cstdio>

#include "base/ext_store.hpp"
#include "driver/assembler.hpp"
#include "symbols/module_table.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

// state refers to the object that state_holder owns, so the holder has to be initialized first.
// console and files are constructed before both, because AsmState is built from them.
TestAssembler::TestAssembler(int pass, std::uint32_t budget_kb)
    : state_holder(std::make_unique<AsmState>(console, files, budget_kb)), state(*state_holder) {
    state.store.detect();
    state.lines.capacity = 2097152;
    state.store.alloc(2048, state.lines.handle);
    init_symbol_table(state);
    init_module_table(state);
    state.pass = pass;
    state.pc = 0x8000;
}

TestAssembler::~TestAssembler() = default;

RunResult run_in_memory(MemoryFileSystem& files, const std::vector<std::string>& arguments,
                        std::uint32_t budget_kb) {
    std::ostringstream console;
    std::ostringstream errors;
    RunOptions options;
    options.store_budget_kb = budget_kb;
    options.clock = [] { return 0; };
    options.errors = &errors;
    RunResult result;
    result.exit_status = run_assembler(arguments, console, files, options);
    result.console = console.str();
    result.errors = errors.str();
    return result;
}

std::vector<std::uint8_t> assemble_bytes(const std::string& source, std::string* console_out) {
    MemoryFileSystem files;
    files.put("t.asm", source);
    RunResult result = run_in_memory(files, {"-d", "t.asm"});
    if (console_out) *console_out = result.console;
    const auto* object = files.get("t.bin");
    // A run that wrote no object file gives the same empty vector as one that wrote an empty file.
    return object ? *object : std::vector<std::uint8_t>{};
}

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%02X", b);
        if (!text.empty()) text += ' ';
        text += buffer;
    }
    return text;
}

std::vector<int> reported_codes(const std::string& console) {
    std::vector<int> codes;
    // The number starts 7 characters on, after "error #", and stoi stops at the first character
    // that is not a digit.
    for (std::size_t at = console.find("error #"); at != std::string::npos;
         at = console.find("error #", at + 1))
        codes.push_back(std::stoi(console.substr(at + 7)));
    return codes;
}

} // namespace vorn
