// Assembles an arbitrary source in memory with and without statement plans:
// both runs must print the same and write the same files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "driver/assembler.hpp"

using namespace vorn;

namespace {

struct Outcome {
    int status;
    std::string console;
    std::string errors;
    MemoryFileSystem::Files files;
};

Outcome assemble(std::string_view source, bool plans) {
    MemoryFileSystem files;
    files.put("f.asm", source);
    std::ostringstream console;
    std::ostringstream errors;
    RunOptions options;
    options.clock = [] { return 0; };
    options.errors = &errors;
    options.plan_statements = plans;
    // The planned run looks ahead too: neither may change any output.
    options.lookahead_from = plans ? 0 : std::numeric_limits<std::int32_t>::max();
    int status = run_assembler({"-ls$", "--debug-symbols", "f.asm"}, console, files, options);
    return {status, console.str(), errors.str(), files.files()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view source(reinterpret_cast<const char*>(data), size);
    Outcome planned = assemble(source, true);
    Outcome full = assemble(source, false);
    if (planned.status != full.status || planned.console != full.console ||
        planned.errors != full.errors || planned.files != full.files)
        std::abort();
    return 0;
}
