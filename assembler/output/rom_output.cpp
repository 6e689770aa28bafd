#include "output/rom_output.hpp"

#include "base/asm_state.hpp"
#include "output/overwritten_bytes.hpp"
#include "output/rom_layout.hpp"

namespace vorn {

void write_rom_outputs(AsmState& state) {
    warn_overwritten_bytes(state);
    if (state.output.vectors_defined) write_vector_table(state);
    if (state.output.cartridge_defined) write_cartridge_info(state);
    if (state.options.smc_on) write_smc_image(state);
    if (state.options.symbols_on) write_symbol_file(state);
}

} // namespace vorn
