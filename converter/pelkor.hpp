#pragma once

// pelkor: converts 8-bit indexed images and text palettes into SNES tiles, maps, 15-bit
// palettes and proportional fonts, showing its work on a preview display.

#include "file_access.hpp"
#include "preview_display.hpp"

#include <iostream>
#include <string>
#include <vector>

namespace pelkor {

// Everything a run touches outside itself.
struct RunContext {
    std::ostream& console;
    PreviewDisplay& display;
    FileAccess& files;
    // Warnings and the causes of failures, one line each.
    std::ostream& errors = std::cerr;
    // Standard error is the terminal the preview draws on: the raw path then keeps the
    // terminal as it always showed a run, and writes there only what comes before the preview.
    bool errors_share_preview = false;
};

// One whole run for the command line `arguments` (without the program name); returns the
// exit status: 0, a run-time error code, or 1 for input the converter refuses.
int run_pelkor(const std::vector<std::string>& arguments, const RunContext& context);

} // namespace pelkor
