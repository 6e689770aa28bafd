#include "encoder/operand_parser.hpp"

#include <array>
#include <bit>

#include "base/asm_state.hpp"
#include "base/short_text.hpp"
#include "encoder/width_tracking.hpp"
#include "symbols/expression.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

namespace {

constexpr std::array<std::string_view, 4> index_mnemonics{"LDX", "CPX", "LDY", "CPY"};
constexpr std::array<std::string_view, 8> accumulator_mnemonics{"ADC", "AND", "CMP", "CMA",
                                                                "EOR", "LDA", "ORA", "SBC"};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool starts_with(std::string_view text, char c) {
    return !text.empty() && text.front() == c;
}

int bank_of(std::int32_t value) {
    return static_cast<int>((static_cast<std::uint32_t>(value) >> 16) & 0xFF);
}

bool in_range(std::int32_t value, std::int32_t high) {
    return value >= 0 && value <= high;
}

OperandWidth suffix_width(std::string_view opcode) {
    // Most opcodes are a mnemonic alone; the others a few characters.
    if (opcode.size() <= 3) return OperandWidth::auto_;
    std::size_t i = 0;
    while (i < opcode.size() && opcode[i] != '.')
        ++i;
    if (i == opcode.size()) return OperandWidth::auto_;
    if (contains(opcode, ".B")) return OperandWidth::byte;
    if (contains(opcode, ".W")) return OperandWidth::word;
    if (contains(opcode, ".L")) return OperandWidth::long_;
    return OperandWidth::auto_;
}

// An explicit ".B" or ".W" on an immediate of a width-tracked mnemonic
// switches the tracked width, so later unmarked immediates follow it.
void detect_width(AsmState& state, MnemonicClass mnemonic, OperandWidth suffix) {
    if (suffix != OperandWidth::byte && suffix != OperandWidth::word) return;
    bool to_16 = suffix == OperandWidth::word;
    Width width = to_16 ? Width::bits_16 : Width::bits_8;
    if (mnemonic == MnemonicClass::index && state.encoder.index_16 != to_16)
        set_index_width(state, width);
    if (mnemonic == MnemonicClass::accumulator && state.encoder.memory_16 != to_16)
        set_memory_width(state, width);
}

// Removes every occurrence of the two-character pattern, also those that a
// removal brings together (",,XX" loses both): a pattern cannot overlap
// itself, so one walk with the output as a stack gives the same text as
// removing the first occurrence until none is left.
void erase_all(ShortText& text, char first, char second) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == second && kept > 0 && text[kept - 1] == first) {
            --kept;
            continue;
        }
        text[kept++] = c;
    }
    text.truncate(kept);
}

// The operand without its addressing-mode characters: brackets and the
// index suffixes, removed in that order.
ShortText expression_text(char bracket_open, std::string_view operand) {
    bool remove_round = bracket_open != '(';
    ShortText text;
    for (char c : operand) {
        if (c == '[' || c == ']' || (remove_round && (c == '(' || c == ')'))) continue;
        text.push_back(c);
    }
    if (text.view().find(',') == std::string_view::npos) return text;
    erase_all(text, ',', 'X');
    erase_all(text, ',', 'Y');
    erase_all(text, ',', 'S');
    return text;
}

// What one walk over the operand finds of the characters that its expression
// and its mode depend on.
struct OperandScan {
    std::size_t commas = 0;
    std::size_t last_comma = 0;
    bool square = false;       // '[' or ']'
    bool round = false;        // '(' or ')'
    bool square_close = false; // ']'
    bool round_close = false;  // ')'
    bool comma_x = false;      // ",X"
    bool comma_y = false;      // ",Y"
    bool comma_s = false;      // ",S"
};

// The characters the scan stops at.
constexpr std::array<bool, 256> scanned_chars = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view(",[]()"))
        table[c] = true;
    return table;
}();

OperandScan scan_operand(std::string_view text) {
    OperandScan scan;
#if defined(__SSE2__)
    // Most operands are at most 16 bytes: their copy is compared at once.
    if (text.size() <= 16) {
        alignas(16) char bytes[16] = {};
        copy_short(bytes, text.data(), text.size());
        const __m128i in = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
        auto where = [&](char c) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(in, _mm_set1_epi8(c))));
        };
        if (const unsigned commas = where(','); commas != 0) {
            scan.commas = static_cast<std::size_t>(std::popcount(commas));
            scan.last_comma = static_cast<std::size_t>(31 - std::countl_zero(commas));
            // A letter right after a comma.
            scan.comma_x = ((where('X') >> 1) & commas) != 0;
            scan.comma_y = ((where('Y') >> 1) & commas) != 0;
            scan.comma_s = ((where('S') >> 1) & commas) != 0;
        }
        const unsigned square_close = where(']');
        const unsigned round_close = where(')');
        scan.square = (where('[') | square_close) != 0;
        scan.square_close = square_close != 0;
        scan.round = (where('(') | round_close) != 0;
        scan.round_close = round_close != 0;
        return scan;
    }
#endif
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!scanned_chars[static_cast<unsigned char>(c)]) continue;
        if (c == ',') {
            ++scan.commas;
            scan.last_comma = i;
            char next = i + 1 < text.size() ? text[i + 1] : 0;
            scan.comma_x |= next == 'X';
            scan.comma_y |= next == 'Y';
            scan.comma_s |= next == 'S';
        } else if (c == '[' || c == ']') {
            scan.square = true;
            scan.square_close |= c == ']';
        } else {
            scan.round = true;
            scan.round_close |= c == ')';
        }
    }
    return scan;
}

bool is_index_letter(char c) {
    return c == 'X' || c == 'Y' || c == 'S';
}

// The expression_text of the operand, as a part of it where that is the
// same text: with nothing to remove, or only one comma and its index letter
// (after which no pair is left for a later removal). Else built in buffer.
std::string_view expression_of(char bracket_open, std::string_view operand, const OperandScan& scan,
                               ShortText& buffer) {
    bool remove_round = bracket_open != '(';
    if (scan.square || (scan.round && remove_round) || scan.commas > 1) {
        buffer = expression_text(bracket_open, operand);
        return buffer.view();
    }
    std::size_t at = scan.last_comma;
    if (scan.commas == 0 || at + 1 == operand.size() || !is_index_letter(operand[at + 1]))
        return operand;
    if (at + 2 == operand.size()) return operand.substr(0, at);
    buffer.assign(operand.substr(0, at));
    buffer.append(operand.substr(at + 2));
    return buffer.view();
}

OperandWidth immediate_default(const AsmState& state, MnemonicClass mnemonic) {
    if (mnemonic == MnemonicClass::index)
        return state.encoder.index_16 ? OperandWidth::word : OperandWidth::byte;
    if (mnemonic == MnemonicClass::accumulator || mnemonic == MnemonicClass::bit)
        return state.encoder.memory_16 ? OperandWidth::word : OperandWidth::byte;
    return OperandWidth::auto_;
}

AddrMode by_width(OperandWidth width, std::int32_t value, AddrMode small, AddrMode large) {
    if (width == OperandWidth::auto_) return in_range(value, 0xFF) ? small : large;
    return width == OperandWidth::byte ? small : large;
}

AddrMode three_sizes(OperandWidth width, std::int32_t v, AddrMode direct, AddrMode absolute,
                     AddrMode long_form) {
    switch (width) {
    case OperandWidth::byte:
        return direct;
    case OperandWidth::word:
        return absolute;
    case OperandWidth::long_:
        return long_form;
    case OperandWidth::auto_:
        break;
    }
    if (in_range(v, 0xFF)) return direct;
    return in_range(v, 0xFFFF) ? absolute : long_form;
}

// A jump from outside bank 0 into bank 0 cannot stay within its own bank.
AddrMode jump_mode(const AsmState& state, const ParsedOperand& parsed, bool jump, AddrMode mode) {
    if (parsed.width == OperandWidth::auto_ && jump && mode != AddrMode::long_ &&
        bank_of(state.pc) != 0 && bank_of(parsed.value) == 0)
        return AddrMode::long_;
    return mode;
}

using enum OperandForm;

// The form of the operand text: what its mode depends on besides its value.
OperandForm form_of(std::string_view operand, const OperandScan& scan) {
    if (operand == "A") return accumulator;
    if (starts_with(operand, '#')) return immediate;
    if (starts_with(operand, '(') && scan.round_close) {
        if (scan.commas == 0) return round;
        if (contains(operand, ",S),Y")) return round_stack_y;
        if (contains(operand, "),Y")) return round_y;
        if (contains(operand, ",X)")) return round_x;
        return invalid;
    }
    if (starts_with(operand, '[') && scan.square_close) {
        if (scan.commas == 0) return square;
        if (contains(operand, "],Y")) return square_y;
        return invalid;
    }
    if (scan.commas == 0) return plain;
    if (scan.comma_x) return plain_x;
    if (scan.comma_y) return plain_y;
    if (scan.comma_s) return plain_s;
    return plain;
}

// Three characters as one number, for a switch over the listed mnemonics.
constexpr std::uint32_t three_chars(std::string_view text) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<unsigned char>(text[2]);
}

MnemonicClass mnemonic_class(std::string_view mnemonic) {
    if (mnemonic.size() != 3) return MnemonicClass::other;
    switch (three_chars(mnemonic)) {
    case three_chars(index_mnemonics[0]):
    case three_chars(index_mnemonics[1]):
    case three_chars(index_mnemonics[2]):
    case three_chars(index_mnemonics[3]):
        return MnemonicClass::index;
    case three_chars(accumulator_mnemonics[0]):
    case three_chars(accumulator_mnemonics[1]):
    case three_chars(accumulator_mnemonics[2]):
    case three_chars(accumulator_mnemonics[3]):
    case three_chars(accumulator_mnemonics[4]):
    case three_chars(accumulator_mnemonics[5]):
    case three_chars(accumulator_mnemonics[6]):
    case three_chars(accumulator_mnemonics[7]):
        return MnemonicClass::accumulator;
    case three_chars("BIT"):
        return MnemonicClass::bit;
    default:
        return MnemonicClass::other;
    }
}

// The mode of a parenthesised operand: a same-bank address keeps its low 16
// bits when addresses are optimised.
AddrMode round_mode(const AsmState& state, OperandForm form, ParsedOperand& parsed) {
    std::int32_t v = parsed.value;
    if (state.encoder.optimize_addresses && bank_of(v) == bank_of(state.pc)) v &= 0xFFFF;
    parsed.check_value = v;
    switch (form) {
    case round:
        return by_width(parsed.width, v, AddrMode::direct_indirect, AddrMode::absolute_indirect);
    case round_stack_y:
        return AddrMode::stack_relative_indirect_y;
    case round_y:
        return AddrMode::direct_indirect_y;
    default:
        return by_width(parsed.width, v, AddrMode::direct_x_indirect,
                        AddrMode::absolute_x_indirect);
    }
}

AddrMode plain_mode(const AsmState& state, OperandForm form, bool jump, ParsedOperand& parsed) {
    const EncoderState& encoder = state.encoder;
    std::int32_t v = parsed.value;
    bool same_bank = bank_of(v) == bank_of(state.pc);
    if ((encoder.optimize_addresses || jump) && parsed.width != OperandWidth::long_ && same_bank)
        v &= 0xFFFF;
    parsed.check_value = v;
    OperandWidth width = parsed.width;
    switch (form) {
    case plain_x:
        return three_sizes(width, v, AddrMode::direct_x, AddrMode::absolute_x, AddrMode::long_x);
    case plain_y:
        return by_width(width, v, AddrMode::direct_y, AddrMode::absolute_y);
    case plain_s:
        return AddrMode::stack_relative;
    default:
        return jump_mode(
            state, parsed, jump,
            three_sizes(width, v, AddrMode::direct, AddrMode::absolute, AddrMode::long_));
    }
}

AddrMode choose_mode(const AsmState& state, OperandForm form, bool jump, ParsedOperand& parsed) {
    parsed.check_value = parsed.value;
    switch (form) {
    case accumulator:
        return AddrMode::accumulator;
    case immediate:
        return AddrMode::immediate;
    case round:
    case round_stack_y:
    case round_y:
    case round_x:
        return round_mode(state, form, parsed);
    case square:
        return AddrMode::long_indirect;
    case square_y:
        return AddrMode::long_indirect_y;
    case invalid:
        return AddrMode::none;
    default:
        return plain_mode(state, form, jump, parsed);
    }
}

} // namespace

OperandShape shape_operand(std::string_view opcode, std::string_view operand, char bracket_open,
                           ShortText& buffer) {
    OperandShape shape;
    // The operand as a text of at most 255 characters, without a '!' right
    // after its mode character; copied only when that '!' is not the first.
    std::string_view text = operand.substr(0, ShortText::max_length);
    ShortText joined;
    char first = text.empty() ? 0 : text.front();
    std::size_t mark = first == '#' || first == '(' || first == '[' || first == '{' ? 1 : 0;
    if (text.size() > mark && text[mark] == '!') {
        shape.width = OperandWidth::word;
        if (mark == 0) {
            text.remove_prefix(1);
        } else {
            joined.assign(text.substr(0, 1));
            joined.append(text.substr(2));
            text = joined.view();
        }
    }
    shape.suffix = suffix_width(opcode);
    if (shape.suffix != OperandWidth::auto_) shape.width = shape.suffix;
    shape.mnemonic = mnemonic_class(opcode.substr(0, 3));
    const OperandScan scan = scan_operand(text);
    shape.form = form_of(text, scan);
    if (shape.form != accumulator) {
        std::string_view expression = expression_of(bracket_open, text, scan, buffer);
        // A '#' that starts the expression marks an immediate value, also
        // where brackets came before it ("[#5]"); the mode follows the form.
        shape.immediate_value = starts_with(expression, '#');
        if (shape.immediate_value) expression.remove_prefix(1);
        // The expression may lie in joined, which ends here: it moves to buffer.
        if (!joined.empty()) {
            ShortText copy(expression);
            buffer = copy;
            expression = buffer.view();
        }
        shape.expression = expression;
    }
    return shape;
}

void detect_operand_width(AsmState& state, const OperandShape& shape) {
    if (state.encoder.auto_detect_widths && shape.form == immediate)
        detect_width(state, shape.mnemonic, shape.suffix);
}

ParsedOperand finish_operand(AsmState& state, const OperandShape& shape, EvalResult result,
                             bool jump) {
    ParsedOperand parsed;
    parsed.width = shape.width;
    if (shape.form != accumulator) {
        parsed.value = result.code != 0 ? 0 : result.value;
        parsed.status = result.code;
        if (shape.immediate_value && parsed.width == OperandWidth::auto_)
            parsed.width = immediate_default(state, shape.mnemonic);
        // An unsettled value must not pick a form that a later pass cannot keep.
        if (result.code > 0 && parsed.width == OperandWidth::auto_)
            parsed.width = shape.immediate_value ? OperandWidth::byte : OperandWidth::word;
    }
    parsed.mode = choose_mode(state, shape.form, jump, parsed);
    return parsed;
}

ParsedOperand parse_operand(AsmState& state, std::string_view opcode, std::string_view operand,
                            bool jump) {
    ShortText buffer;
    const OperandShape shape = shape_operand(opcode, operand, state.encoder.bracket_open, buffer);
    detect_operand_width(state, shape);
    EvalResult result;
    if (shape.form != accumulator) result = evaluate_expression(state, shape.expression);
    return finish_operand(state, shape, result, jump);
}

} // namespace vorn
