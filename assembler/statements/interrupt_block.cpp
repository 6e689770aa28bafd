/*
 * Turns the lines of an interrupt block into vector values in state.output.vectors. A line's name
 * is looked up in vector_names, which gives a pointer to the member to set, and the same pointer
 * then finds the message to print. .END leaves the block and sets vectors_defined, while a line
 * that is not a valid assignment is reported and leaves the vectors as they were.
 */
#include "statements/interrupt_block.hpp"

#include <array>
#include <string>

#include "base/asm_state.hpp"
#include "base/text_format.hpp"
#include "language/keyword_table.hpp"
#include "symbols/expression.hpp"

namespace vorn {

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

// One row for each vector, found by its member, so RES and RESET both report as "reset".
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

// The whole word must match, so a size suffix as in .EQU.W is refused.
bool is_assignment_word(std::string_view opcode) {
    return opcode == "=" || opcode == "EQU" || opcode == ".EQU";
}

// Stores the value and reports it: $8000 for NMI prints "non-maskable interrupt vector assigned to
// $8000".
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
    const KeywordRow& row = keyword_row(keyword_index);
    // Tested before the assignment word, which .END lacks; otherwise the closing line would be
    // reported as a bad definition.
    if (row.directive == Directive::end) {
        state.block_mode = block_mode_after(row, state.block_mode);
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
    // Keeps the low 16 bits: $18000 becomes $8000 and -1 becomes $FFFF.
    auto value = static_cast<std::uint16_t>(result.value);
    // Walks the messages and not the names, whose aliases would set and report some vectors twice.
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
    // Reached by an unknown name and by a line without a label.
    diagnose(state, errors::bad_interrupt_definition, status);
    return status;
}

} // namespace vorn
