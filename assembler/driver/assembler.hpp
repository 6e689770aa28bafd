// A whole run of the assembler over its command-line arguments.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/asm_state.hpp"

namespace vorn {

struct RunOptions {
    std::uint32_t store_budget_kb = ExtStore::default_budget_kb;
    Clock clock;                    // the system clock when empty
    std::ostream* errors = nullptr; // standard error; nothing is written there when null
    // The line, symbol and module stores grow when a program needs more than
    // their start-up sizes; without it a program that outgrows them ends in
    // a fatal store error.
    bool grow_stores = false;
    // Later passes take over what an earlier pass worked out for a statement
    // (see PlanState); off, every statement is read in full in every pass.
    bool plan_statements = true;
    // After the run: how many statements their plans handled.
    std::uint64_t* planned_statements = nullptr;
    // From this many statements stored on, pass 1 asks for the memory of the
    // statements ahead (see Lookahead); it changes no output.
    std::int32_t lookahead_from = default_lookahead_from;
};

// Allocates the stores, loads options.source_name and assembles it with the
// options already in state. Returns the exit status: 0 only when the assembly
// ran to its end with no error counted (nor a warning, under --werror).
int run_assembly(AsmState& state);

// Returns the exit status of run_assembly, or of a run that assembled nothing.
int run_assembler(const std::vector<std::string>& arguments, std::ostream& console,
                  FileSystem& files, const RunOptions& options = {});

} // namespace vorn
