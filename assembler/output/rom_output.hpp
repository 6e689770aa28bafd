// The ROM output steps after pass 3: vector table, cartridge header, SMC
// image and symbol file, each under its own condition.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

struct AsmState;

void write_rom_outputs(AsmState& state);

// 512-byte copier header for an object padded to padded_size bytes.
std::array<std::uint8_t, 512> smc_header(std::uint64_t padded_size, bool hirom);
void write_smc_image(AsmState& state);

void write_vector_table(AsmState& state);

void write_cartridge_info(AsmState& state);

// One line of the symbol file (without its line end).
std::string symbol_file_line(std::string_view name, std::int32_t value,
                             std::string_view module_name, std::int32_t statement);
void write_symbol_file(AsmState& state);

} // namespace vorn
