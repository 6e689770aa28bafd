#pragma once

#include <string>

namespace pelkor {

// A failed file operation or allocation: the run ends with "Runtime error " + code and that
// exit status (an errno value for failed opens, 100 read past the end, 101 failed write,
// 203 out of memory). `detail` names the operation, the file and the system's error for
// standard error ("cannot write img.chr: No space left on device"); empty when there is none.
struct RunError {
    int code;
    std::string detail;
};

inline constexpr int read_past_end = 100;
inline constexpr int write_failed = 101;
inline constexpr int out_of_memory = 203;

// Input the converter cannot hold (beyond the canvas, the tile store or the map): the run ends
// with the message and a non-zero exit status before anything is drawn or written for it.
struct Refusal {
    std::string message;
};

inline constexpr int refusal_status = 1;

} // namespace pelkor
