#include "encoder/width_tracking.hpp"

#include "base/asm_state.hpp"
#include "base/diagnostics.hpp"

namespace {

// Only the exact texts "8" and "16" change a width; anything else keeps it.
void set_width(bool& wide, std::string_view text) {
    if (text == "8") wide = false;
    if (text == "16") wide = true;
}

} // namespace

void set_memory_width(AsmState& state, std::string_view text) {
    set_width(state.encoder.memory_16, text);
    state.encoder.asked_memory_16 = state.encoder.memory_16;
    emit_message(state, state.encoder.memory_16 ? "memory 16-bit" : "memory 8-bit");
}

void set_index_width(AsmState& state, std::string_view text) {
    set_width(state.encoder.index_16, text);
    state.encoder.asked_index_16 = state.encoder.index_16;
    emit_message(state, state.encoder.index_16 ? "index 16-bit" : "index 8-bit");
}
