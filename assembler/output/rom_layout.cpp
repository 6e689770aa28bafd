/*
 * Supplies the start address test, bank size and zero padding that the ROM output steps share.
 */
#include "output/rom_layout.hpp"

#include "base/asm_state.hpp"

namespace vorn {

bool is_bank_start(std::int32_t start_address) {
    switch (start_address) {
    case 0x008000:
    case 0x808000:
    case 0x000000:
    case 0x800000:
    case 0xC00000:
        return true;
    default:
        return false;
    }
}

std::uint64_t first_bank_size(bool hirom) {
    return hirom ? 0x10000 : 0x8000;
}

// Never shrinks the object; state.object_file must be set, as it is dereferenced unchecked.
void grow_object(AsmState& state, std::uint64_t size) {
    OutputFile& object = *state.object_file;
    if (object.size() < size) object.append_zeros(size - object.size());
}

} // namespace vorn
