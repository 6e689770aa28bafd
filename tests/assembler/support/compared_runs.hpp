// One assembly in memory, kept whole for comparing runs that must give the
// same: with statement plans and pass 1's lookahead on or off. Header-only,
// so that the fuzz targets, which link no test support, share it.
#pragma once

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.hpp"
#include "driver/assembler.hpp"

namespace vorn {

struct ComparedRun {
    int exit_status = 0;
    std::string console;
    std::string errors;
    MemoryFileSystem::Files files; // the source and every file written
    std::uint64_t planned = 0;     // statements their plans handled
};

// Assembles source as "t.asm" with the options before it (the clock stands
// at 0); look_ahead makes pass 1 look ahead whatever the program's size.
inline ComparedRun compared_run(std::string_view source, std::vector<std::string> arguments,
                                bool plans, bool look_ahead) {
    MemoryFileSystem files;
    files.put("t.asm", source);
    std::ostringstream console;
    std::ostringstream errors;
    RunOptions options;
    options.clock = [] { return 0; };
    options.errors = &errors;
    options.plan_statements = plans;
    options.lookahead_from = look_ahead ? 0 : std::numeric_limits<std::int32_t>::max();
    ComparedRun run;
    options.planned_statements = &run.planned;
    arguments.push_back("t.asm");
    run.exit_status = run_assembler(arguments, console, files, options);
    run.console = console.str();
    run.errors = errors.str();
    run.files = files.files();
    return run;
}

inline bool same_outputs(const ComparedRun& a, const ComparedRun& b) {
    return a.exit_status == b.exit_status && a.console == b.console && a.errors == b.errors &&
           a.files == b.files;
}

} // namespace vorn
