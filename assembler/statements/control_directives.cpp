/*
 * Carries out the directives that steer the assembly: where code is placed, how addresses map to
 * the cartridge, which outputs are written and how operands are encoded. The handlers work on the
 * shared state, and several of them move the pc or reserve bytes relative to it, so their effect
 * depends on the statements before them. Those that can fail return an error code, and most
 * confirm their result with a message.
 */
#include "statements/control_directives.hpp"

#include <cstdint>
#include <string>

#include "base/asm_state.hpp"
#include "base/diagnostic_sink.hpp"
#include "base/quoted_text.hpp"
#include "base/text_format.hpp"
#include "statements/data_directives.hpp"
#include "statements/warnings.hpp"
#include "symbols/expression.hpp"

namespace vorn {

namespace {

constexpr std::int32_t hirom_start = 0xC00000;
// A LoROM bank contributes 32 KB, found in the upper half of its 64 KB address range.
constexpr std::int32_t lorom_bank_size = 0x8000;

// Wrapping 32-bit arithmetic: addresses are signed 32-bit values, and a
// hostile source must not push them into undefined overflow.
std::int32_t wrap(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

void emit_with_hex(AsmState& state, std::string_view text, std::int32_t value, int digits) {
    std::string line(text);
    line += hex_text(value, digits).view();
    emit_message(state, line);
}

// "ON" sets the flag, "OFF" clears it, any other word leaves it.
void switch_flag(bool& flag, std::string_view operand) {
    if (operand == "ON")
        flag = true;
    else if (operand == "OFF")
        flag = false;
}

// Packs the 32 KB banks end to end from $C00000: $018000 is bank 1, offset 0, and becomes $C08000.
// Bit 23 is dropped, so $818000 gives the same result.
std::int32_t lorom_to_hirom(std::int32_t pc) {
    std::int32_t bank = (pc >> 16) & 0x7F;
    return hirom_start + bank * lorom_bank_size + (pc & 0x7FFF);
}

// The reverse step: $C08000 lies $8000 past the start, which is bank 1, offset 0, and gives
// $018000. Setting bit 15 places the offset in the upper half of the bank.
std::int32_t hirom_to_lorom(std::int32_t pc) {
    std::int64_t offset = static_cast<std::int64_t>(pc) - hirom_start;
    return wrap((offset / lorom_bank_size) * 0x10000 + ((offset & 0x7FFF) | 0x8000));
}

// The bytes from the pc up to target, or 141 when the target lies behind it.
ErrorCode reserve_up_to(AsmState& state, std::int64_t target) {
    // The target is 64 bits wide, so the subtraction cannot overflow.
    return reserve_bytes(state, target - state.pc);
}

// Sets an output flag and, for a non-empty name, the file name. A name that is
// empty once its quotes are gone keeps the previous one.
void enable_output(AsmState& state, bool& flag, FileName& name, std::string_view operand,
                   std::string_view message) {
    flag = true;
    std::string_view file_name = strip_quotes(operand);
    if (!file_name.empty()) name.assign(file_name);
    emit_message(state, message);
}

} // namespace

void set_origin(AsmState& state, std::string_view operand) {
    EvalResult result = evaluate_expression(state, operand);
    ControlState& control = state.control;
    std::int32_t line_number = state.diagnostics.line_number;
    // A start line of -1 means that no origin has been set. The first .ORG fixes the address and
    // moves the pc. Meeting the same line number again changes neither and gives no warning, while
    // a different line is refused with one.
    if (control.start_line == -1) {
        control.start_address = result.value;
        control.start_line = line_number;
        state.pc = result.value;
    } else if (control.start_line != line_number) {
        emit_message(state, "error, redefined start address.");
        warn(state, Warning::start_address,
             ".ORG ignored: the start address is already set to $" +
                 std::string(hex_text(control.start_address, 6).view()));
    }
    emit_with_hex(state, "start address $", control.start_address, 6);
}

void set_hirom(AsmState& state, std::string_view operand) {
    ControlState& control = state.control;
    if (operand == "ON") {
        bool was_hirom = control.hirom;
        std::int32_t pc_before = state.pc;
        control.hirom = true;
        // An address already at or above $C00000 is left alone, so a repeated ON does not convert
        // it twice.
        if (state.pc < hirom_start) state.pc = lorom_to_hirom(state.pc);
        // The check runs on a real change of mode and receives the pc as it was before the
        // conversion.
        if (!was_hirom) check_hirom_switch(state, pc_before);
    } else if (operand == "OFF") {
        control.hirom = false;
        // Converts only addresses in the HiROM range; a lower pc is already usable as it stands.
        if (state.pc >= hirom_start) state.pc = hirom_to_lorom(state.pc);
    }
    emit_with_hex(state,
                  control.hirom ? "hirom assembly enabled at $" : "hirom assembly disabled at $",
                  state.pc, 6);
}

ErrorCode set_base(AsmState& state, std::string_view operand) {
    ControlState& control = state.control;
    ErrorCode status = 0;
    // Checked before the operand is evaluated, since base_depth is the index of the entry written
    // below.
    if (control.base_depth >= static_cast<std::int16_t>(control.base_stack.size())) {
        diagnose(state, errors::too_many_bases, status);
        return status;
    }
    EvalResult result = evaluate_expression(state, operand);
    if (result.code != 0) return result.code;
    // The real pc has to be saved here, before the next lines replace it with the base.
    control.base_stack[control.base_depth] = BaseEntry{result.value, state.pc};
    ++control.base_depth;
    state.pc = result.value;
    emit_with_hex(state, "base address set as $", state.pc, 6);
    return 0;
}

void restore_base(AsmState& state) {
    ControlState& control = state.control;
    if (control.base_depth <= 1) return;
    --control.base_depth;
    const BaseEntry& entry = control.base_stack[control.base_depth];
    // The distance assembled since the base was set. If $7E2000 was set at pc $018000 and the pc
    // is now $7E2010, the delta is $10 and assembly resumes at $018010.
    std::int32_t delta = wrap(static_cast<std::int64_t>(state.pc) - entry.base);
    state.pc = entry.saved_pc;
    std::string line = "base address restored to $";
    line += hex_text(state.pc, 6).view();
    line += "+$";
    line += hex_text(delta, 4).view();
    emit_message(state, line);
    // Added after the message, which shows the saved pc and the delta as separate numbers.
    state.pc = wrap(static_cast<std::int64_t>(state.pc) + delta);
}

ErrorCode pad_to(AsmState& state, std::string_view operand) {
    if (operand.empty()) {
        // Without an operand the rest of the 64 KB bank is reserved: from $018123 that is $7EDD
        // bytes up to $020000. A pc exactly at the start of a bank reserves the whole bank.
        std::int64_t next_bank = static_cast<std::int64_t>(state.pc & 0xFF0000) + 0x10000;
        state.statement.length = wrap(next_bank - state.pc);
        state.statement.reserve_pending = true;
        return 0;
    }
    EvalResult result = evaluate_expression(state, operand);
    if (result.code != 0) return result.code;
    // In HiROM mode the operand is a complete target address, with its bank.
    if (state.control.hirom) return reserve_up_to(state, result.value);
    std::int32_t low = result.value & 0xFFFF;
    // A low word under $8000 is no address in the upper half of a LoROM bank and is taken as a
    // byte count: $100 reserves 256 bytes.
    if (low < 0x8000) {
        state.statement.length = low;
        state.statement.reserve_pending = true;
        return 0;
    }
    // A LoROM target address lies in the bank of the pc.
    return reserve_up_to(state, (state.pc & 0xFF0000) | low);
}

void set_brackets(AsmState& state, std::string_view operand) {
    // Other operands leave the current pair in force.
    if (operand == "()" || operand == "{}") {
        state.encoder.bracket_open = operand[0];
        state.encoder.bracket_close = operand[1];
    }
    std::string line = "parenthesis set to ";
    line += operand;
    emit_message(state, line);
}

void set_optimize(AsmState& state, std::string_view operand) {
    bool& flag = state.encoder.optimize_addresses;
    // The flag is a reference into the state, so the message reports the setting now in force,
    // also after a word that is neither ON nor OFF.
    switch_flag(flag, operand);
    emit_message(state, flag ? "optimize addresses enabled" : "optimize addresses disabled");
}

void set_detect(AsmState& state, std::string_view operand) {
    bool& flag = state.encoder.auto_detect_widths;
    switch_flag(flag, operand);
    emit_message(state, flag ? "auto-detect bitlength enabled" : "auto-detect bitlength disabled");
}

void set_display(AsmState& state, std::string_view operand) {
    bool& flag = state.options.display_on;
    switch_flag(flag, operand);
    emit_message(state, flag ? "assembly display on" : "assembly display off");
}

void enable_smc(AsmState& state, std::string_view operand) {
    // The operand may be empty: the output is then switched on under the name already held in the
    // options.
    enable_output(state, state.options.smc_on, state.options.smc_name, operand, "smc file enabled");
}

void enable_listing(AsmState& state, std::string_view operand) {
    enable_output(state, state.options.listing_on, state.options.listing_name, operand,
                  "generate listing");
}

void enable_symbols(AsmState& state, std::string_view operand) {
    enable_output(state, state.options.symbols_on, state.options.symbol_name, operand,
                  "generate symbol list");
}

void echo_text(AsmState& state, std::string_view operand) {
    emit_message(state, strip_quotes(operand));
}

} // namespace vorn
