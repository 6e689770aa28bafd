#pragma once

#include "test_support.hpp"

#include <string>

namespace pelkor::test {

struct ProcessRun {
    int status = -1;
    std::string output;
};

// Runs the built pelkor in `dir` with `arguments` (shell words) and `input` as standard input.
ProcessRun run_pelkor_process(const TempDir& dir, const std::string& arguments,
                              const std::string& input = "");

} // namespace pelkor::test
