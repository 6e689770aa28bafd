/*
 * Updates the tracked accumulator and index widths in the encoder state, where true means 16-bit,
 * and reports each result through emit_message.
 */
#include "encoder/width_tracking.hpp"

#include "base/asm_state.hpp"
#include "base/diagnostics.hpp"

namespace vorn {

namespace {

void set_width(bool& wide, Width width) {
    if (width != Width::keep) wide = width == Width::bits_16;
}

} // namespace

Width width_named(std::string_view text) {
    if (text == "8") return Width::bits_8;
    if (text == "16") return Width::bits_16;
    return Width::keep;
}

void set_memory_width(AsmState& state, Width width) {
    set_width(state.encoder.memory_16, width);
    // Copied even for keep, so that instruction_suspicious sees no difference left over from an
    // earlier REP or SEP.
    state.encoder.asked_memory_16 = state.encoder.memory_16;
    emit_message(state, state.encoder.memory_16 ? "memory 16-bit" : "memory 8-bit");
}

void set_index_width(AsmState& state, Width width) {
    set_width(state.encoder.index_16, width);
    state.encoder.asked_index_16 = state.encoder.index_16;
    emit_message(state, state.encoder.index_16 ? "index 16-bit" : "index 8-bit");
}

} // namespace vorn
