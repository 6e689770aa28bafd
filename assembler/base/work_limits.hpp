// Bounds on the work of one pass, so that no source runs on without end: a
// macro that calls itself several times expands that many times at each of
// its fifteen levels.
#pragma once

#include <cstdint>

namespace vorn {

// At most this many statements are executed in a pass, or 16 for every
// statement stored when that is more (the stores grow with the source): 25
// times the 82,878 of the largest program the first 2 MB line store holds,
// and as many 4-byte instructions as fill an 8 MB ROM. A stopped pass takes
// about 0.15 s, and its listing stays below 2,097,152 lines of 255 bytes.
inline constexpr std::int32_t max_pass_statements = 1 << 21;
inline constexpr std::int32_t pass_statements_per_stored = 16;
// At most this many bytes are assembled in a pass: four times the 16 MB
// address space, which no statement may pass.
inline constexpr std::int64_t max_pass_bytes = std::int64_t{1} << 26;

struct WorkState {
    // The pass stops before a statement whose number is above this: the
    // statement limit, or 0 once the error count is full.
    std::int32_t statement_cap = max_pass_statements;
    // Bytes assembled in this pass so far.
    std::int64_t bytes = 0;
    // The program counter has passed $FFFFFF in this pass and was reported.
    bool pc_reported = false;
    // The limit that stopped a pass (0: none) and the statement it stopped
    // at: the later passes report it there and execute nothing.
    std::int16_t stop_code = 0;
    std::int32_t stop_line = 0;
    std::uint8_t stop_subline = 0;
};

} // namespace vorn
