// Assembled bytes that the vector table or the cartridge header replaces.
#pragma once

namespace vorn {

struct AsmState;

// After pass 3, before the ROM outputs are written: warns at each statement
// whose bytes lie where a table about to be written goes.
void warn_overwritten_bytes(AsmState& state);

} // namespace vorn
