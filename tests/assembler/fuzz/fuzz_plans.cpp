// Assembles an arbitrary source in memory with and without statement plans
// (the planned run with pass 1 looking ahead too), with a listing and
// without one: both runs must print the same and write the same files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../support/compared_runs.hpp"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view source(reinterpret_cast<const char*>(data), size);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-ls$", "--debug-symbols"},
          std::vector<std::string>{"-s$", "--debug-symbols"}}) {
        if (!same_outputs(compared_run(source, options, true, true),
                          compared_run(source, options, false, false)))
            std::abort();
    }
    return 0;
}
