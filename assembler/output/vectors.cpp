#include <array>
#include <string>

#include "base/asm_state.hpp"
#include "base/text_format.hpp"
#include "language/keyword_table.hpp"
#include "output/rom_layout.hpp"
#include "output/rom_output.hpp"
#include "symbols/expression.hpp"

namespace {

using VectorField = std::uint16_t InterruptVectors::*;

struct VectorName {
    std::string_view name;
    VectorField field;
};

// Searched in this order; "ALL" is handled apart.
constexpr std::array<VectorName, 10> vector_names{{
    {"NMI", &InterruptVectors::nmi},
    {"RES", &InterruptVectors::reset},
    {"RESET", &InterruptVectors::reset},
    {"BRK", &InterruptVectors::brk},
    {"BREAK", &InterruptVectors::brk},
    {"ABO", &InterruptVectors::abort},
    {"ABORT", &InterruptVectors::abort},
    {"COP", &InterruptVectors::cop},
    {"COPROC", &InterruptVectors::cop},
    {"IRQ", &InterruptVectors::irq},
}};

struct VectorMessage {
    VectorField field;
    std::string_view text;
};

// The order in which "ALL" reports its six assignments.
constexpr std::array<VectorMessage, 6> vector_messages{{
    {&InterruptVectors::nmi, "non-maskable"},
    {&InterruptVectors::reset, "reset"},
    {&InterruptVectors::brk, "break"},
    {&InterruptVectors::abort, "abort"},
    {&InterruptVectors::cop, "coprocessor"},
    {&InterruptVectors::irq, "irq"},
}};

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

constexpr std::size_t vector_table_size = 28;

bool is_assignment_word(std::string_view opcode) {
    return opcode == "=" || opcode == "EQU" || opcode == ".EQU";
}

void assign_vector(AsmState& state, VectorField field, std::uint16_t value) {
    state.output.vectors.*field = value;
    for (const VectorMessage& message : vector_messages) {
        if (message.field != field) continue;
        std::string line(message.text);
        line += " interrupt vector assigned to $";
        line += hex_text(value, 4).view();
        emit_message(state, line);
    }
}

} // namespace

ErrorCode interrupt_block_line(AsmState& state, std::string_view label, std::string_view opcode,
                               std::string_view operand, int keyword_index) {
    if (keyword_row(keyword_index).group == directive_class::end) {
        state.block_mode = block_modes::normal;
        state.output.vectors_defined = true;
        return 0;
    }
    ErrorCode status = 0;
    if (!is_assignment_word(opcode)) {
        diagnose(state, errors::bad_interrupt_definition, status);
        return status;
    }
    EvalResult result = evaluate_expression(state, operand);
    status = result.code;
    if (result.code != 0) {
        diagnose(state, errors::bad_interrupt_definition, status);
        return status;
    }
    auto value = static_cast<std::uint16_t>(result.value);
    if (label == "ALL") {
        for (const VectorMessage& message : vector_messages)
            assign_vector(state, message.field, value);
        return status;
    }
    for (const VectorName& name : vector_names) {
        if (name.name != label) continue;
        assign_vector(state, name.field, value);
        return status;
    }
    diagnose(state, errors::bad_interrupt_definition, status);
    return status;
}

void write_vector_table(AsmState& state) {
    if (!is_bank_start(state.control.start_address)) {
        emit_message(state, "error, unable to write interrupt vector table");
        return;
    }
    std::uint64_t bank_end = first_bank_size(state.control.hirom);
    grow_object(state, bank_end);
    std::uint64_t offset = bank_end - vector_table_size;
    std::array<std::uint8_t, vector_table_size> table{};
    state.object_file->read_at(offset, table.data(), table.size());
    for (const VectorSlot& slot : vector_slots) {
        std::uint16_t value = state.output.vectors.*slot.field;
        table[slot.offset] = static_cast<std::uint8_t>(value & 0xFF);
        table[slot.offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    state.object_file->write_at(offset, table.data(), table.size());
}
