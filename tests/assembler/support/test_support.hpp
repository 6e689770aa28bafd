// Helpers shared by the assembler's tests.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/asm_state.hpp"
#include "base/file_system.hpp"

namespace vorn {

// An assembler state over an in-memory file system with its three stores
// allocated, as after start-up, in the given pass.
struct TestAssembler {
    explicit TestAssembler(int pass = 3, std::uint32_t budget_kb = ExtStore::default_budget_kb);
    ~TestAssembler();

    std::ostringstream console;
    MemoryFileSystem files;
    std::unique_ptr<AsmState> state_holder;
    AsmState& state;
};

// Result of a whole run of the assembler in memory.
struct RunResult {
    int exit_status = 0;
    std::string console;
    std::string errors; // standard error
};

// Runs the assembler over the files, with a fixed clock (0.0 seconds).
RunResult run_in_memory(MemoryFileSystem& files, const std::vector<std::string>& arguments,
                        std::uint32_t budget_kb = ExtStore::default_budget_kb);

// Assembles one source text as "t.asm" and returns the object bytes, with the
// console transcript in console_out when given.
std::vector<std::uint8_t> assemble_bytes(const std::string& source,
                                         std::string* console_out = nullptr);

std::string hex_bytes(const std::vector<std::uint8_t>& bytes); // "A9 34 12"

// The codes of the error reports in a console transcript ("..., error #C - ..."), in order.
std::vector<int> reported_codes(const std::string& console);

} // namespace vorn
