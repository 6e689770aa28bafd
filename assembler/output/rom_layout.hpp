// Where the vector table and the cartridge header go in the object: the end
// of the first ROM bank, which the object is grown to reach.
#pragma once

#include <cstdint>

namespace vorn {

struct AsmState;

// True for the start addresses whose first bank end lies at a fixed offset.
bool is_bank_start(std::int32_t start_address);

// Object size that holds the first bank: 32 KB for LoROM, 64 KB for HiROM.
std::uint64_t first_bank_size(bool hirom);

// Appends zero bytes to the object until it is at least size bytes long.
void grow_object(AsmState& state, std::uint64_t size);

} // namespace vorn
