/*
 * Places the interrupt vectors in the last 28 bytes of the first bank by patching a copy of those
 * bytes and writing it back. A start address that is_bank_start rejects gets an error message and
 * leaves the object untouched.
 */
#include "output/rom_output.hpp"

#include <array>

#include "base/asm_state.hpp"
#include "base/little_endian.hpp"
#include "output/rom_layout.hpp"

namespace vorn {

namespace {

using VectorField = std::uint16_t InterruptVectors::*;

struct VectorSlot {
    std::size_t offset; // from $FFE4
    VectorField field;
};

// Native then emulation vectors; the shared emulation IRQ/BRK slot takes BRK.
constexpr std::array<VectorSlot, 10> vector_slots{{
    {0x00, &InterruptVectors::cop},
    {0x02, &InterruptVectors::brk},
    {0x04, &InterruptVectors::abort},
    {0x06, &InterruptVectors::nmi},
    {0x0A, &InterruptVectors::irq},
    {0x10, &InterruptVectors::cop},
    {0x14, &InterruptVectors::abort},
    {0x16, &InterruptVectors::nmi},
    {0x18, &InterruptVectors::reset},
    {0x1A, &InterruptVectors::brk},
}};

// The last slot starts at 0x1A and takes two bytes, so the table ends exactly at the bank's end.
constexpr std::size_t vector_table_size = 28;

} // namespace

void write_vector_table(AsmState& state) {
    if (!is_bank_start(state.control.start_address)) {
        emit_message(state, "error, unable to write interrupt vector table");
        return;
    }
    std::uint64_t bank_end = first_bank_size(state.control.hirom);
    grow_object(state, bank_end);
    std::uint64_t offset = bank_end - vector_table_size;
    std::array<std::uint8_t, vector_table_size> table{};
    // The object must already reach the bank's end here. Reading first preserves the words that
    // vector_slots does not list, such as those at 0x08 and 0x12.
    state.object_file->read_at(offset, table.data(), table.size());
    for (const VectorSlot& slot : vector_slots) {
        write_le16(&table[slot.offset], state.output.vectors.*slot.field);
    }
    state.object_file->write_at(offset, table.data(), table.size());
}

} // namespace vorn
