/*
 * Runs the ROM output steps in a fixed order, each under its own switch.
 */
#include "output/rom_output.hpp"

#include "base/asm_state.hpp"
#include "output/checksum.hpp"
#include "output/debug_symbols.hpp"
#include "output/overwritten_bytes.hpp"
#include "output/rom_layout.hpp"

namespace vorn {

void write_rom_outputs(AsmState& state) {
    warn_overwritten_bytes(state);
    if (state.output.vectors_defined) write_vector_table(state);
    if (state.output.cartridge_defined) write_cartridge_info(state);
    // The sum covers the whole object, so both tables must be in place first; the SMC image then
    // copies the finished bytes.
    if (state.options.fix_checksum) fix_cartridge_checksum(state);
    if (state.options.smc_on) write_smc_image(state);
    if (state.options.symbols_on) write_symbol_file(state);
    if (state.options.debug_symbols) write_debug_symbols(state);
}

} // namespace vorn
