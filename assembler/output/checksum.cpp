/*
 * Pads the object file to a full ROM size, sums its bytes and stores the 16-bit checksum and its
 * complement in the cartridge header. It has to run after write_cartridge_info, which would put
 * the constant values back.
 */
#include "output/checksum.hpp"

#include <array>
#include <vector>

#include "base/asm_state.hpp"
#include "base/diagnostic_sink.hpp"
#include "base/text_format.hpp"
#include "output/rom_layout.hpp"

namespace vorn {

namespace {

constexpr std::uint8_t largest_size_value = 14; // 16 MB
// The complement and the checksum, 28 bytes into the header, which lies 64
// bytes before the end of the first bank.
constexpr std::uint64_t checksum_distance = 64 - 28;
constexpr std::size_t block_size = 32768;

std::uint64_t next_power_of_two(std::uint64_t size) {
    std::uint64_t power = 1;
    while (power < size)
        power <<= 1;
    return power;
}

} // namespace

std::uint64_t padded_rom_size(std::uint8_t size_value, std::uint64_t image_size) {
    std::uint64_t holding = next_power_of_two(image_size);
    if (size_value > largest_size_value) return holding;
    std::uint64_t declared = std::uint64_t{1024} << size_value;
    // Size value 9 declares 1024 << 9 = 524288 bytes. An image of 300000 bytes is padded to that,
    // while one of 600000 does not fit and gets 1048576.
    return declared < image_size ? holding : declared;
}

void fix_cartridge_checksum(AsmState& state) {
    if (!state.output.cartridge_defined || !is_bank_start(state.control.start_address)) {
        warn_at(state, 0, Warning::checksum,
                "--fix-checksum: no cartridge header was written, so there is no checksum "
                "to fix");
        return;
    }
    std::uint8_t size_value = state.output.cartridge.rom_size;
    if (size_value > largest_size_value)
        warn_at(state, 0, Warning::checksum,
                "--fix-checksum: the cartridge block declares a ROM larger than 16 MB; the "
                "image is padded to the next power of two that holds it");
    OutputFile& object = *state.object_file;
    // Padding comes before the sum because the added bytes count too.
    grow_object(state, padded_rom_size(size_value, object.size()));

    std::uint64_t at = first_bank_size(state.control.hirom) - checksum_distance;
    // The four bytes count as what the header holds before the fix.
    const std::array<std::uint8_t, 4> unfixed = {0xFF, 0xFF, 0x00, 0x00};
    // These bytes add up to 0x1FE, and so does any checksum with its complement: 0x1234 and 0xEDCB
    // give 0x34 + 0xCB + 0x12 + 0xED. The final write therefore leaves the sum true.
    object.write_at(at, unfixed.data(), unfixed.size());
    std::uint32_t sum = 0;
    std::vector<std::uint8_t> block(block_size);
    for (std::uint64_t offset = 0; offset < object.size(); offset += block_size) {
        std::size_t count = object.read_at(offset, block.data(), block.size());
        // Only count bytes are added, as a short read leaves older data in the rest of the block.
        for (std::size_t i = 0; i < count; ++i)
            sum += block[i];
    }
    auto checksum = static_cast<std::uint16_t>(sum & 0xFFFF);
    auto complement = static_cast<std::uint16_t>(checksum ^ 0xFFFF);
    const std::array<std::uint8_t, 4> fixed = {
        static_cast<std::uint8_t>(complement & 0xFF), static_cast<std::uint8_t>(complement >> 8),
        static_cast<std::uint8_t>(checksum & 0xFF), static_cast<std::uint8_t>(checksum >> 8)};
    object.write_at(at, fixed.data(), fixed.size());
    state.console << "cartridge checksum $" << hex_text(checksum, 4).view() << " over "
                  << object.size() << " bytes\n";
}

} // namespace vorn
