// Assembles an arbitrary source held in memory, twice in one process: both
// runs must print the same and write the same files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "driver/assembler.hpp"

using namespace vorn;

namespace {

struct Outcome {
    int status;
    std::string console;
    MemoryFileSystem::Files files;
};

Outcome assemble_once(std::string_view main, std::string_view include) {
    MemoryFileSystem files;
    files.put("main.s", main);
    files.put("inc.s", include);
    files.put("data.bin", std::string_view("\x01\x02\x03", 3));
    std::ostringstream console;
    RunOptions options;
    options.clock = [] { return 0; };
    int status = run_assembler({"-dl$s", "main.s"}, console, files, options);
    return {status, console.str(), files.files()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 20000) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t split = text.find('\x01');
    std::string_view main = text.substr(0, split);
    std::string_view include = split == std::string_view::npos ? "" : text.substr(split + 1);
    Outcome first = assemble_once(main, include);
    Outcome second = assemble_once(main, include);
    if (first.status != second.status || first.console != second.console ||
        first.files != second.files)
        std::abort();
    return 0;
}
