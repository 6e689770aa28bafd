/*
 * Writes the 32-byte cartridge header into the object file from the fields of the cartridge block.
 * This needs a start address at a bank start; otherwise an error is reported and the file is left
 * alone.
 */
#include "output/rom_output.hpp"

#include <array>

#include "base/asm_state.hpp"
#include "output/rom_layout.hpp"

namespace vorn {

namespace {

constexpr std::size_t title_length = CartridgeInfo::title_length;
constexpr std::size_t header_size = 32;
// The header sits 64 bytes before the end of the first bank.
constexpr std::uint64_t header_distance = 64;

std::array<std::uint8_t, header_size> header_bytes(const CartridgeInfo& info) {
    std::array<std::uint8_t, header_size> bytes{};
    std::string_view title = info.title.view().substr(0, title_length);
    for (std::size_t i = 0; i < title_length; ++i)
        bytes[i] = i < title.size() ? static_cast<std::uint8_t>(title[i]) : 0x20;
    bytes[21] = info.makeup;
    bytes[22] = info.type;
    bytes[23] = info.rom_size;
    bytes[24] = info.sram_size;
    bytes[25] = info.country;
    bytes[26] = info.license;
    bytes[27] = info.version;
    // Constant checksum complement and checksum: no checksum is computed.
    bytes[28] = 0xFF;
    // Bytes 30 and 31 keep the zero of the initializer, so the header holds complement 0xFFFF and
    // checksum 0x0000.
    bytes[29] = 0xFF;
    return bytes;
}

} // namespace

void write_cartridge_info(AsmState& state) {
    if (!is_bank_start(state.control.start_address)) {
        emit_message(state, "error, unable to write cartridge info");
        return;
    }
    std::uint64_t bank_end = first_bank_size(state.control.hirom);
    // Grows the file first, so that the header has its place even when the assembled code ends
    // earlier in the bank.
    grow_object(state, bank_end);
    std::array<std::uint8_t, header_size> bytes = header_bytes(state.output.cartridge);
    state.object_file->write_at(bank_end - header_distance, bytes.data(), bytes.size());
}

} // namespace vorn
