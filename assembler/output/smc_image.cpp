/*
 * Writes a copy of the object behind a 512-byte header, padded with zeros to a multiple of 32 KB.
 * The header depends on the padded size, which is known only after copying, so its room is
 * reserved first and filled in last.
 */
#include "output/rom_output.hpp"

#include <vector>

#include "base/asm_state.hpp"
#include "base/atomic_file.hpp"
#include "base/little_endian.hpp"

namespace vorn {

namespace {
constexpr std::size_t copy_block = 32768;
constexpr std::uint64_t smc_unit = 8192;
} // namespace

std::array<std::uint8_t, 512> smc_header(std::uint64_t padded_size, bool hirom) {
    std::array<std::uint8_t, 512> header{};
    // The size is stored in 8 KB units: 65536 bytes give 8.
    std::uint64_t units = padded_size / smc_unit;
    write_le16(header.data(), static_cast<std::uint32_t>(units));
    header[2] = hirom ? 0x10 : 0x00;
    header[8] = 0xAA;
    header[9] = 0xBB;
    header[10] = 0x04;
    return header;
}

void write_smc_image(AsmState& state) {
    state.console << "saving smc file\n";
    OutputFile& object = *state.object_file;
    const std::string name = state.options.smc_name.str();
    OutputFile image(create_replacing(state.files, name), name);
    std::array<std::uint8_t, 512> header{};
    image.append(header.data(), header.size());

    std::vector<std::uint8_t> block(copy_block);
    std::uint64_t copied = 0;
    for (;;) {
        std::size_t count = object.read_at(copied, block.data(), block.size());
        image.append(block.data(), count);
        copied += count;
        // A short read marks the object's end; an exact multiple of 32 KB takes one more read of
        // zero bytes.
        if (count < copy_block) break;
    }
    // For 40000 bytes, rest is 7232 and 25536 zeros bring the image to 65536.
    std::uint64_t rest = copied % copy_block;
    if (rest > 0) image.append_zeros(copy_block - rest);

    std::uint64_t padded = image.size() - header.size();
    header = smc_header(padded, state.control.hirom);
    image.write_at(0, header.data(), header.size());
    image.close();
}

} // namespace vorn
