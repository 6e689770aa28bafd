#include "encoder/instruction_encoder.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "base/asm_state.hpp"
#include "base/little_endian.hpp"
#include "encoder/operand_parser.hpp"
#include "encoder/operand_warnings.hpp"
#include "encoder/width_tracking.hpp"
#include "language/keyword_table.hpp"
#include "source/line_record.hpp"
#include "symbols/expression.hpp"
#include "symbols/expression_cache.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

// Range test on the operand, applied after the instruction is emitted: a
// failure only reports, the truncated bytes stay.
enum class Check : std::uint8_t { none, ff, ffff, ffff_high, always_ff };

// The mnemonics (by their keyword rows) a mode row is limited to.
enum class Only : std::uint8_t { any, not_sta, stx, sty, ldx, ldy, inc, dec, per, rep_sep };

struct Opcode {
    std::uint8_t value;
    bool fixed; // else an offset to the row's base opcode
};
constexpr Opcode plus(std::uint8_t offset) {
    return {offset, false};
}
constexpr Opcode fixed(std::uint8_t opcode) {
    return {opcode, true};
}

// Length of an immediate whose size follows the operand width (2 or 3).
constexpr std::uint8_t by_width = 0;

struct ModeRow {
    AddrMode mode;
    std::uint8_t length;
    Opcode opcode;
    Check check = Check::none;
    Only only = Only::any;
};

using enum AddrMode;
using C = Check;
using O = Only;

// clang-format off
constexpr ModeRow group1[] = { // ADC AND CMP CMA EOR LDA ORA SBC STA; base (direct,X)
    {immediate, by_width, plus(0x08), C::none, O::not_sta},
    {direct, 2, plus(0x04)},           {direct_x, 2, plus(0x14)},
    {absolute_y, 3, plus(0x18), C::ffff_high}, {direct_y, 3, plus(0x18), C::ffff_high},
    {stack_relative, 2, plus(0x02)},   {absolute, 3, plus(0x0C)},
    {long_, 4, plus(0x0E)},            {absolute_x, 3, plus(0x1C)},
    {long_x, 4, plus(0x1E)},           {direct_indirect, 2, plus(0x11)},
    {direct_x_indirect, 2, plus(0x00)}, {absolute_x_indirect, 2, plus(0x00), C::ff},
    {direct_indirect_y, 2, plus(0x10)}, {stack_relative_indirect_y, 2, plus(0x12)},
    {long_indirect, 2, plus(0x06)},    {long_indirect_y, 2, plus(0x16)},
};
constexpr ModeRow group2[] = { // STX STY; base direct
    {direct, 2, plus(0x00)},           {absolute, 3, plus(0x08)},
    {direct_y, 2, plus(0x10), C::none, O::stx}, {absolute_y, 2, plus(0x10), C::ff, O::stx},
    {direct_x, 2, plus(0x10), C::none, O::sty}, {absolute_x, 2, plus(0x10), C::always_ff, O::sty},
    {long_x, 2, plus(0x10), C::ff, O::sty},
};
constexpr ModeRow group3[] = { // ASL LSR ROL ROR; base direct
    {accumulator, 1, plus(0x04)},      {direct, 2, plus(0x00)},
    {direct_x, 2, plus(0x10)},         {absolute, 3, plus(0x08)},
    {long_, 3, plus(0x08), C::ffff},   {absolute_x, 3, plus(0x18)},
    {long_x, 3, plus(0x18), C::ffff},
};
constexpr ModeRow group4[] = { // DEC DEA INC INA; base direct
    {accumulator, 1, fixed(0x1A), C::none, O::inc}, {accumulator, 1, fixed(0x3A), C::none, O::dec},
    {direct, 2, plus(0x00)},           {direct_x, 2, plus(0x10)},
    {absolute, 3, plus(0x08)},         {long_, 3, plus(0x08), C::ffff},
    {absolute_x, 3, plus(0x18)},       {long_x, 3, plus(0x18), C::ffff},
};
constexpr ModeRow group5[] = { // CPX CPY; base immediate
    {immediate, by_width, plus(0x00)}, {direct, 2, plus(0x04)}, {absolute, 3, plus(0x0C)},
};
constexpr ModeRow group6[] = { // LDX LDY; base immediate
    {immediate, by_width, plus(0x00)}, {direct, 2, plus(0x04)},
    {absolute, 3, plus(0x0C)},         {long_, 3, plus(0x0C), C::ffff},
    {direct_y, 2, plus(0x14), C::none, O::ldx}, {absolute_y, 3, plus(0x1C), C::none, O::ldx},
    {direct_x, 2, plus(0x14), C::none, O::ldy}, {absolute_x, 3, plus(0x1C), C::none, O::ldy},
    {long_x, 3, plus(0x1C), C::ffff, O::ldy},
};
constexpr ModeRow group7[] = { // JMP $4C
    {direct, 3, plus(0x00)},           {absolute, 3, plus(0x00)},
    {long_, 4, plus(0x10)},
    {direct_indirect, 3, plus(0x20)},  {absolute_indirect, 3, plus(0x20)},
    {direct_x_indirect, 3, plus(0x30)}, {absolute_x_indirect, 3, plus(0x30)},
    {long_indirect, 3, fixed(0xDC)},
};
constexpr ModeRow group8[] = { // JML $DC
    {direct, 4, fixed(0x5C)},          {absolute, 4, fixed(0x5C)},
    {long_, 4, fixed(0x5C)},
    {direct_indirect, 3, plus(0x00)},  {absolute_indirect, 3, plus(0x00)},
    {long_indirect, 3, plus(0x00)},
};
constexpr ModeRow group9[] = { // JSR $20
    {direct, 3, plus(0x00)},           {absolute, 3, plus(0x00)},
    {long_, 4, plus(0x02)},
    {direct_x_indirect, 3, fixed(0xFC)}, {absolute_x_indirect, 3, fixed(0xFC)},
};
constexpr ModeRow group10[] = { // JSL $22
    {direct, 4, plus(0x00)}, {absolute, 4, plus(0x00)}, {long_, 4, plus(0x00)},
};
constexpr ModeRow group11[] = { // BIT; base direct
    {immediate, by_width, fixed(0x89)}, {direct, 2, plus(0x00)},
    {direct_x, 2, plus(0x10)},         {absolute, 3, plus(0x08)},
    {long_, 3, plus(0x08), C::ffff},   {absolute_x, 3, plus(0x18)},
    {long_x, 3, plus(0x18), C::ffff},
};
constexpr ModeRow group15[] = { // PEA $F4
    {direct, 3, plus(0x00)},           {absolute, 3, plus(0x00)},
    {long_, 3, plus(0x00), C::ffff},
    {direct_indirect, 3, plus(0x00)},  {absolute_indirect, 3, plus(0x00)},
};
constexpr ModeRow group16[] = { // PEI $D4
    {direct, 2, plus(0x00)}, {direct_indirect, 2, plus(0x00)},
};
constexpr ModeRow group17[] = { // PER REP SEP
    {immediate, 3, plus(0x00), C::ffff, O::per}, {immediate, 2, plus(0x00), C::ff, O::rep_sep},
};
constexpr ModeRow group18[] = { // STZ; base direct
    {direct, 2, plus(0x00)},           {direct_x, 2, plus(0x10)},
    {absolute, 3, plus(0x38)},         {long_, 3, plus(0x38), C::ffff},
    {absolute_x, 3, plus(0x3A)},       {long_x, 3, plus(0x3A), C::ffff},
};
constexpr ModeRow group19[] = { // TRB TSB; base direct
    {direct, 2, plus(0x00)}, {absolute, 3, plus(0x08)}, {long_, 3, plus(0x08), C::ffff},
};
constexpr ModeRow group20[] = { // COP WDM: a signature byte
    {direct, 2, plus(0x00)},
};
// clang-format on

// The groups read from a table; the empty entries have handlers of their own
// (0 implied, 12 and 13 branches, 14 block moves, 21 BRK).
constexpr std::array<std::span<const ModeRow>, 22> group_tables{{
    {},      group1, group2, group3, group4,  group5,  group6,  group7,  group8,  group9,  group10,
    group11, {},     {},     {},     group15, group16, group17, group18, group19, group20, {},
}};

bool applies(Only only, Mnemonic mnemonic) {
    switch (only) {
    case O::any:
        return true;
    case O::not_sta:
        return mnemonic != Mnemonic::sta;
    case O::stx:
        return mnemonic == Mnemonic::stx;
    case O::sty:
        return mnemonic == Mnemonic::sty;
    case O::ldx:
        return mnemonic == Mnemonic::ldx;
    case O::ldy:
        return mnemonic == Mnemonic::ldy;
    case O::inc:
        return mnemonic == Mnemonic::inc;
    case O::dec:
        return mnemonic == Mnemonic::dec;
    case O::per:
        return mnemonic == Mnemonic::per;
    case O::rep_sep:
        return mnemonic != Mnemonic::per;
    }
    return false;
}

constexpr std::size_t mode_count = static_cast<std::size_t>(AddrMode::long_indirect_y) + 1;

// For each group and mode, the first row of that mode (the group's size when
// none has it): a row search starts there.
constexpr auto first_rows = [] {
    std::array<std::array<std::uint8_t, mode_count>, group_tables.size()> first{};
    for (std::size_t group = 0; group < group_tables.size(); ++group) {
        std::span<const ModeRow> rows = group_tables[group];
        first[group].fill(static_cast<std::uint8_t>(rows.size()));
        for (std::size_t r = rows.size(); r-- > 0;)
            first[group][static_cast<std::size_t>(rows[r].mode)] = static_cast<std::uint8_t>(r);
    }
    return first;
}();

const ModeRow* find_row(int group, AddrMode mode, Mnemonic mnemonic) {
    std::span<const ModeRow> rows = group_tables[group];
    for (std::size_t r = first_rows[group][static_cast<std::size_t>(mode)]; r < rows.size(); ++r)
        if (rows[r].mode == mode && applies(rows[r].only, mnemonic)) return &rows[r];
    return nullptr;
}

ErrorCode range_error(Check check, std::int32_t value) {
    switch (check) {
    case C::none:
        return 0;
    case C::ff:
        return value < 0 || value > 0xFF ? errors::out_of_range_ff : 0;
    case C::ffff:
        return value < 0 || value > 0xFFFF ? errors::out_of_range_ffff : 0;
    case C::ffff_high:
        return value > 0xFFFF ? errors::out_of_range_ffff : 0;
    case C::always_ff:
        return errors::out_of_range_ff;
    }
    return 0;
}

std::uint8_t byte_of(std::int32_t value, int index) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * index));
}

int immediate_length(const ParsedOperand& parsed) {
    bool small = parsed.width == OperandWidth::byte ||
                 (parsed.width == OperandWidth::auto_ && parsed.value >= 0 && parsed.value <= 0xFF);
    return small ? 2 : 3;
}

bool blank(std::string_view operand) {
    return operand.find_first_not_of(' ') == std::string_view::npos;
}

// REP and SEP immediates move the tracked widths when detection is on.
void track_status_bits(AsmState& state, Mnemonic mnemonic, std::int32_t value) {
    if (!state.encoder.auto_detect_widths ||
        (mnemonic != Mnemonic::rep && mnemonic != Mnemonic::sep))
        return;
    Width width = mnemonic == Mnemonic::rep ? Width::bits_16 : Width::bits_8;
    if (value & 0x20) set_memory_width(state, width);
    if (value & 0x10) set_index_width(state, width);
}

// The encoder state an instruction's bytes depend on besides its operand.
std::uint8_t encoder_bits(const AsmState& state) {
    const EncoderState& encoder = state.encoder;
    return static_cast<std::uint8_t>(encoder.memory_16 | encoder.index_16 << 1 |
                                     encoder.optimize_addresses << 2);
}

std::uint8_t pc_bank(const AsmState& state) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(state.pc) >> 16);
}

// A plan's encoder byte: the encoder state in its low three bits, then the
// parsed width and whether the mode was chosen from the value's low 16 bits.
constexpr std::uint8_t state_bits = 0x07;

// Keeps in a plan the bytes that came from the value in the present state.
void keep_outcome(const AsmState& state, const ParsedOperand& parsed, StatementPlan& plan) {
    plan.length = static_cast<std::uint8_t>(state.statement.length);
    plan.opcode = state.statement.bytes[0];
    plan.value = parsed.value;
    plan.pc_bank = pc_bank(state);
    plan.mode = static_cast<std::uint8_t>(parsed.mode);
    bool shortened = parsed.check_value != parsed.value;
    plan.encoder =
        static_cast<std::uint8_t>(encoder_bits(state) | static_cast<unsigned>(parsed.width) << 3 |
                                  static_cast<unsigned>(shortened) << 5);
}

// The bytes of a table group's instruction from its parsed operand; where
// nothing was reported and outcome is given, they are kept in it.
[[gnu::always_inline]] inline ErrorCode
encode_parsed(AsmState& state, InstructionGroup instruction_group, Mnemonic mnemonic,
              std::string_view opcode, std::string_view operand, std::uint8_t base,
              const ParsedOperand& parsed, StatementPlan* outcome = nullptr) {
    int group = static_cast<int>(instruction_group);
    ErrorCode status = parsed.status;
    std::uint8_t* bytes = state.statement.bytes.data(); // held across the byte stores
    write_le24(bytes + 1, static_cast<std::uint32_t>(parsed.value));
    const ModeRow* row = find_row(group, parsed.mode, mnemonic);
    if (row == nullptr) {
        diagnose(state, errors::illegal_addressing_mode, status);
        return status;
    }
    bytes[0] =
        row->opcode.fixed ? row->opcode.value : static_cast<std::uint8_t>(base + row->opcode.value);
    state.statement.length = row->length == by_width ? immediate_length(parsed) : row->length;
    if (ErrorCode code = range_error(row->check, parsed.check_value)) {
        diagnose(state, code, status);
    } else {
        if (outcome && status == 0) keep_outcome(state, parsed, *outcome);
        if (state.pass == 3) check_instruction(state, instruction_group, opcode, operand, parsed);
    }
    if (instruction_group == InstructionGroup::status_word) {
        note_status_bits(state, mnemonic, parsed.value);
        track_status_bits(state, mnemonic, parsed.value);
    }
    return status;
}

bool is_jump(InstructionGroup group) {
    return group == InstructionGroup::jump || group == InstructionGroup::call;
}

// The operand a table group reads: a shift or step with none works on A.
bool operand_to_read(InstructionGroup group, std::string_view& operand) {
    if (!blank(operand)) return true;
    if (group != InstructionGroup::shift && group != InstructionGroup::step) return false;
    operand = "A";
    return true;
}

// An entry settled and of one term (which then never changes) is kept as that
// term, so that the later passes read no entry.
void settle_term(AsmState& state, std::uint32_t& entry, std::uint8_t& term,
                 std::uint8_t& prefixes) {
    if (entry == 0 || static_cast<PlanTerm>(term) != PlanTerm::entry) return;
    const CacheEntry cached = entry_at(state.eval_cache, entry);
    if (cached.count() != 1 || cached.unsettled()) return;
    const CachedTerm first = cached.term(0);
    if (first.kind() == TermInfo::constant) {
        term = static_cast<std::uint8_t>(PlanTerm::constant);
        entry = static_cast<std::uint32_t>(first.value());
    } else if (first.kind() == TermInfo::symbol) {
        term = static_cast<std::uint8_t>(PlanTerm::symbol);
        entry = first.record();
        prefixes = first.prefixes();
    }
}

// Keeps in the plan being made what the instruction's texts decided, with the
// cache entry of its one reading (or the term read without one). The plan
// that keeps the encoding's bytes too: not for REP, SEP and PER, whose
// encoding does more.
StatementPlan* record_shape(AsmState& state, const OperandShape& shape, std::uint32_t uses_before,
                            InstructionGroup group) {
    StatementPlan& plan = *state.plans.making;
    if (shape.form == OperandForm::accumulator) {
        plan.entry = 0;
        plan.term = static_cast<std::uint8_t>(PlanTerm::entry);
    } else if (!take_reading(state, uses_before, plan.entry, plan.term, plan.term_prefixes)) {
        return nullptr;
    }
    plan.kind = static_cast<std::uint8_t>(PlanKind::table_instruction);
    plan.shape = static_cast<std::uint8_t>(static_cast<unsigned>(shape.width) |
                                           static_cast<unsigned>(shape.suffix) << 2 |
                                           static_cast<unsigned>(shape.mnemonic) << 4 |
                                           static_cast<unsigned>(shape.immediate_value) << 6);
    plan.form = static_cast<std::uint8_t>(shape.form);
    plan.length = 0;
    return group == InstructionGroup::status_word ? nullptr : &plan;
}

ErrorCode encode_from_table(AsmState& state, InstructionGroup instruction_group, Mnemonic mnemonic,
                            std::string_view opcode, std::string_view operand, std::uint8_t base) {
    if (!operand_to_read(instruction_group, operand)) {
        ErrorCode status = 0;
        diagnose(state, errors::no_operand, status);
        return status;
    }
    ShortText buffer;
    const OperandShape shape = shape_operand(opcode, operand, state.encoder.bracket_open, buffer);
    detect_operand_width(state, shape);
    EvalResult result;
    std::uint32_t uses_before = state.eval_cache.entry_uses;
    if (shape.form != OperandForm::accumulator) {
        // A planned operand's value comes through its plan in the later passes.
        state.eval_cache.across_modules = state.plans.recording;
        result = evaluate_expression(state, shape.expression);
        state.eval_cache.across_modules = false;
    }
    StatementPlan* outcome = nullptr;
    if (state.plans.recording) outcome = record_shape(state, shape, uses_before, instruction_group);
    ParsedOperand parsed = finish_operand(state, shape, result, is_jump(instruction_group));
    return encode_parsed(state, instruction_group, mnemonic, opcode, operand, base, parsed,
                         outcome);
}

ErrorCode encode_brk(AsmState& state, std::string_view opcode, std::string_view operand,
                     std::uint8_t base) {
    ErrorCode status = 0;
    state.statement.bytes[0] = base;
    state.statement.length = 1;
    if (blank(operand)) return 0;
    ParsedOperand parsed = parse_operand(state, opcode, operand);
    status = parsed.status;
    if (parsed.mode != AddrMode::direct) {
        diagnose(state, errors::illegal_addressing_mode, status);
        return status;
    }
    state.statement.bytes[1] = byte_of(parsed.value, 0);
    state.statement.length = 2;
    return status;
}

// Branches: the operand is a plain expression, the target address. The 8-bit
// branches look at it only in pass 3; before, only their length matters.
ErrorCode encode_branch(AsmState& state, std::string_view operand, std::uint8_t base, int length) {
    std::vector<std::uint8_t>& bytes = state.statement.bytes;
    bytes[0] = base;
    for (int i = 1; i < length; ++i)
        bytes[i] = 0;
    state.statement.length = length;
    ErrorCode status = 0;
    if (length == 2 && state.pass != 3) return status;
    if (blank(operand)) {
        diagnose(state, errors::no_operand, status);
        return status;
    }
    EvalResult target = evaluate_expression(state, operand);
    if (target.code != 0) return target.code;
    std::int64_t displacement =
        static_cast<std::int64_t>(target.value) - (static_cast<std::int64_t>(state.pc) + length);
    std::int64_t limit = length == 2 ? 0x80 : 0x8000;
    if (displacement < -limit || displacement >= limit) {
        diagnose(state, errors::branch_out_of_range, status);
        return status;
    }
    write_le(bytes.data() + 1, static_cast<std::uint32_t>(displacement),
             static_cast<std::size_t>(length - 1));
    return status;
}

// The operand bytes are written in machine-code order: destination bank first.
ErrorCode encode_block_move(AsmState& state, std::string_view operand, std::uint8_t base) {
    std::vector<std::uint8_t>& bytes = state.statement.bytes;
    bytes[0] = base;
    bytes[1] = 0;
    bytes[2] = 0;
    state.statement.length = 3;
    ErrorCode status = 0;
    std::size_t comma = operand.find(',');
    if (comma == std::string_view::npos) {
        diagnose(state, errors::illegal_addressing_mode, status);
        return status;
    }
    EvalResult first = evaluate_expression(state, operand.substr(0, comma));
    EvalResult second = evaluate_expression(state, operand.substr(comma + 1));
    bytes[1] = first.code != 0 ? 0 : byte_of(first.value, 0);
    bytes[2] = second.code != 0 ? 0 : byte_of(second.value, 0);
    if (state.pass == 3) {
        if (first.code == 0) check_bank_operand(state, first.value);
        if (second.code == 0) check_bank_operand(state, second.value);
    }
    return second.code;
}

} // namespace

std::int32_t planned_term_value(AsmState& state, std::uint32_t& entry, std::uint8_t& term,
                                std::uint8_t& prefixes) {
    switch (static_cast<PlanTerm>(term)) {
    case PlanTerm::constant:
        return static_cast<std::int32_t>(entry);
    case PlanTerm::symbol:
        return with_prefixes(read_symbol_value(state, entry).value, prefixes);
    default: {
        std::int32_t value = cached_value(state, entry_at(state.eval_cache, entry)).value;
        settle_term(state, entry, term, prefixes);
        return value;
    }
    }
}

void keep_text_item(AsmState& state, std::string_view text) {
    PlanState& plans = state.plans;
    PlannedItem& kept = plans.items.emplace_back();
    kept.term = static_cast<std::uint8_t>(PlanTerm::text);
    kept.entry = static_cast<std::uint32_t>(plans.item_texts.size());
    kept.length = static_cast<std::uint16_t>(text.size());
    plans.item_texts.append(text);
}

std::string_view kept_text(const AsmState& state, const PlannedItem& item) {
    return std::string_view(state.plans.item_texts).substr(item.entry, item.length);
}

bool take_reading(AsmState& state, std::uint32_t uses_before, std::uint32_t& entry,
                  std::uint8_t& term, std::uint8_t& prefixes) {
    const EvalCacheState& cache = state.eval_cache;
    if (cache.entry_uses != uses_before + 1) return false;
    entry = cache.last_entry;
    term = static_cast<std::uint8_t>(PlanTerm::entry);
    prefixes = 0;
    if (cache.last_without_entry != 0) {
        term = static_cast<std::uint8_t>(cache.last_without_entry == 1 ? PlanTerm::constant
                                                                       : PlanTerm::symbol);
        entry = cache.last_term;
    }
    settle_term(state, entry, term, prefixes);
    return true;
}

namespace {

// The groups with handlers of their own (and rows of no instruction group).
[[gnu::noinline]] ErrorCode encode_special_instruction(AsmState& state, const KeywordRow& row,
                                                       std::string_view opcode,
                                                       std::string_view operand) {
    std::uint8_t base_opcode = row.opcode;
    switch (row.group) {
    case InstructionGroup::implied:
        if (state.plans.recording)
            state.plans.making->kind = static_cast<std::uint8_t>(PlanKind::implied);
        state.statement.bytes[0] = base_opcode;
        state.statement.length = 1;
        return 0;
    case InstructionGroup::branch:
        if (state.plans.recording)
            state.plans.making->kind = static_cast<std::uint8_t>(PlanKind::branch);
        return encode_branch(state, operand, base_opcode, 2);
    case InstructionGroup::branch_long:
        if (state.plans.recording)
            state.plans.making->kind = static_cast<std::uint8_t>(PlanKind::other_instruction);
        return encode_branch(state, operand, base_opcode, 3);
    case InstructionGroup::block_move:
        return encode_block_move(state, operand, base_opcode);
    case InstructionGroup::brk:
        return encode_brk(state, opcode, operand, base_opcode);
    default:
        return 0; // not an instruction
    }
}

} // namespace

ErrorCode encode_instruction(AsmState& state, const KeywordRow& row, std::string_view opcode,
                             std::string_view operand, Mnemonic mnemonic) {
    // Most instructions are of a group read from a table.
    const auto group = static_cast<std::size_t>(row.group);
    if (group < group_tables.size() && !group_tables[group].empty()) [[likely]]
        return encode_from_table(state, row.group, mnemonic, opcode, operand, row.opcode);
    return encode_special_instruction(state, row, opcode, operand);
}

} // namespace vorn

namespace vorn {

namespace {

OperandShape unpack_shape(const StatementPlan& plan) {
    OperandShape shape;
    shape.width = static_cast<OperandWidth>(plan.shape & 3);
    shape.suffix = static_cast<OperandWidth>(plan.shape >> 2 & 3);
    shape.mnemonic = static_cast<MnemonicClass>(plan.shape >> 4 & 3);
    shape.immediate_value = (plan.shape >> 6 & 1) != 0;
    shape.form = static_cast<OperandForm>(plan.form);
    return shape;
}

} // namespace

namespace {

// The opcode and operand texts of the statement a plan handles: its fields,
// or those of the record last read or stepped over (inside a macro call,
// with the parameters replaced).
struct PlannedTexts {
    StatementFields skipped;
    std::string_view opcode;
    std::string_view operand;

    PlannedTexts(AsmState& state, const KeywordRow& row, const StatementFields* fields) {
        if (fields == nullptr) {
            skipped_statement_fields(state, skipped);
            if (state.macros.depth > 0 && state.plans.replace_parameters)
                state.plans.replace_parameters(state, skipped);
            fields = &skipped;
        }
        opcode = fields->opcode;
        operand = fields->operand;
        operand_to_read(row.group, operand);
    }
};

// Pass 3, for bytes a plan repeats that call for a closer look: the checks
// the full encoding makes, with the texts.
[[gnu::noinline]] void check_planned_closely(AsmState& state, const KeywordRow& row,
                                             const StatementFields* fields,
                                             const ParsedOperand& parsed) {
    const PlannedTexts texts(state, row, fields);
    check_instruction_closely(state, row.group, texts.opcode, texts.operand, parsed);
}

// A value or state the plan's bytes do not hold for: encoded from the shape.
[[gnu::noinline]] void encode_planned_again(AsmState& state, const KeywordRow& row,
                                            Mnemonic mnemonic, StatementPlan& plan,
                                            const StatementFields* fields, EvalResult result) {
    // The texts are read only where pass 3 looks at them.
    std::string_view opcode;
    std::string_view operand;
    std::optional<PlannedTexts> texts;
    if (state.pass == 3) {
        texts.emplace(state, row, fields);
        opcode = texts->opcode;
        operand = texts->operand;
    }
    ParsedOperand parsed = finish_operand(state, unpack_shape(plan), result, is_jump(row.group));
    plan.length = 0;
    encode_parsed(state, row.group, mnemonic, opcode, operand, row.opcode, parsed,
                  row.group == InstructionGroup::status_word ? nullptr : &plan);
}

} // namespace

void encode_planned(AsmState& state, const KeywordRow& row, Mnemonic mnemonic, StatementPlan& plan,
                    const StatementFields* fields) {
    auto form = static_cast<OperandForm>(plan.form);
    if (form == OperandForm::immediate && state.encoder.auto_detect_widths)
        detect_operand_width(state, unpack_shape(plan));
    EvalResult result;
    if (form != OperandForm::accumulator) {
        result.value = planned_term_value(state, plan.entry, plan.term, plan.term_prefixes);
    }
    if (plan.length == 0 || plan.value != result.value ||
        (plan.encoder & state_bits) != encoder_bits(state) || plan.pc_bank != pc_bank(state)) {
        encode_planned_again(state, row, mnemonic, plan, fields, result);
        return;
    }
    // The same value in the same state: the bytes of the last encoding.
    std::uint8_t* bytes = state.statement.bytes.data();
    bytes[0] = plan.opcode;
    write_le24(bytes + 1, static_cast<std::uint32_t>(plan.value));
    state.statement.length = plan.length;
    if (state.pass == 3) {
        ParsedOperand parsed;
        parsed.mode = static_cast<AddrMode>(plan.mode);
        parsed.width = static_cast<OperandWidth>(plan.encoder >> 3 & 3);
        parsed.value = plan.value;
        parsed.check_value = (plan.encoder >> 5 & 1) != 0 ? plan.value & 0xFFFF : plan.value;
        if (instruction_suspicious(state, row.group, parsed))
            check_planned_closely(state, row, fields, parsed);
    }
}

} // namespace vorn
