#include "statements/data_directives.hpp"

#include <cstdint>

#include "base/asm_state.hpp"
#include "base/little_endian.hpp"
#include "base/quoted_text.hpp"
#include "base/text_format.hpp"
#include "encoder/instruction_encoder.hpp"
#include "symbols/expression.hpp"

namespace vorn {

namespace {

// Length of the first item of a list: up to the first "," outside quotes,
// never before the second character. A quote opens a run only outside
// quotes, and only the same character closes it.
std::size_t item_length(std::string_view list) {
    QuoteState quotes;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (quotes.outside(list[i]) && list[i] == ',' && i > 0) return i;
    }
    return list.size();
}

// The next count bytes of the statement, zero-filled when new; the bytes hold
// 256 and grow only for long lists.
std::uint8_t* append_room(StatementState& statement, std::size_t count) {
    auto at = static_cast<std::size_t>(statement.length);
    if (statement.bytes.size() < at + count) statement.bytes.resize(at + count, 0);
    statement.length += static_cast<std::int32_t>(count);
    return statement.bytes.data() + at;
}

// An element of size bytes, low byte first.
void put_element(std::uint8_t* out, std::uint32_t value, int size) {
    write_le(out, value, static_cast<std::size_t>(size));
}

// Each character is one element; how many there were.
std::size_t append_characters(StatementState& statement, std::string_view characters, int size) {
    std::uint8_t* out = append_room(statement, characters.size() * static_cast<std::size_t>(size));
    for (char c : characters) {
        put_element(out, static_cast<unsigned char>(c), size);
        out += size;
    }
    return characters.size();
}

// Each character of a quoted item up to the closing quote (or the item's end).
std::size_t append_string(StatementState& statement, std::string_view item, int size) {
    std::string_view body = item.substr(1);
    return append_characters(statement, body.substr(0, body.find(item.front())), size);
}

ErrorCode data_range_error(std::int32_t value, int size) {
    if (size == 1 && (value < -128 || value > 255)) return errors::out_of_range_ff;
    if (size == 2 && (value < -32768 || value > 65535)) return errors::out_of_range_ffff;
    return 0;
}

// An element of size bytes of that value; one out of the element's range is reported.
void append_value(AsmState& state, std::int32_t value, int size, ErrorCode& status) {
    if (ErrorCode code = data_range_error(value, size)) diagnose(state, code, status);
    put_element(append_room(state.statement, static_cast<std::size_t>(size)),
                static_cast<std::uint32_t>(value), size);
}

// A reserved area of count elements of size bytes.
ErrorCode reserve_elements(AsmState& state, std::int32_t count, int element_size) {
    return reserve_bytes(state, static_cast<std::int64_t>(count) * element_size);
}

} // namespace

ErrorCode reserve_bytes(AsmState& state, std::int64_t length) {
    ErrorCode status = 0;
    // A negative or overflowing length would move the program counter back.
    if (length < 0 || length > INT32_MAX) {
        diagnose(state, errors::operand_out_of_range, status);
        return status;
    }
    state.statement.length = static_cast<std::int32_t>(length);
    state.statement.reserve_pending = true;
    return status;
}

ErrorCode define_data(AsmState& state, std::string_view operand, int element_size) {
    ErrorCode status = 0;
    // While the statement's plan is made: its items, as long as each one can
    // be kept (a quoted text, or one reading of an entry, number or name).
    PlanState& plans = state.plans;
    bool planned = plans.recording;
    // Room for the items of a program's lists at once, by its statements:
    // the pages are written only as the items are, and none is copied.
    if (planned && plans.items.capacity() == 0)
        plans.items.reserve(static_cast<std::size_t>(std::max(state.options.statements_stored, 0)) / 2 + 64);
    const std::size_t first_item = plans.items.size();
    std::string_view rest = operand;
    while (!(rest = trim_left_view(rest)).empty()) {
        std::size_t length = item_length(rest);
        std::string_view item = trim_right_view(rest.substr(0, length));
        rest.remove_prefix(length < rest.size() ? length + 1 : length);
        if (is_quote(item.front())) {
            std::size_t count = append_string(state.statement, item, element_size);
            if (planned) keep_text_item(state, item.substr(1, count));
            continue;
        }
        const std::uint32_t uses_before = state.eval_cache.entry_uses;
        EvalResult result = evaluate_expression(state, item);
        if (planned) {
            PlannedItem& kept = plans.items.emplace_back();
            planned = take_reading(state, uses_before, kept.entry, kept.term, kept.prefixes);
        }
        if (result.code != 0) status = result.code;
        std::int32_t value = result.code != 0 ? 0 : result.value;
        append_value(state, value, element_size, status);
    }
    const std::size_t count = plans.items.size() - first_item;
    if (planned && count <= 0xFF) {
        StatementPlan& plan = *plans.making;
        plan.kind = static_cast<std::uint8_t>(PlanKind::data);
        plan.value = static_cast<std::int32_t>(first_item);
        plan.length = static_cast<std::uint8_t>(count);
        plan.opcode = static_cast<std::uint8_t>(element_size);
    } else if (plans.recording) {
        plans.items.resize(first_item);
    }
    return status;
}

void replay_data(AsmState& state, StatementPlan& plan) {
    const int size = plan.opcode;
    const auto first = static_cast<std::size_t>(plan.value);
    for (std::size_t k = 0; k < plan.length; ++k) {
        PlannedItem& item = state.plans.items[first + k];
        if (static_cast<PlanTerm>(item.term) == PlanTerm::text) {
            append_characters(state.statement, kept_text(state, item), size);
            continue;
        }
        std::int32_t value = planned_term_value(state, item.entry, item.term, item.prefixes);
        ErrorCode status = 0;
        append_value(state, value, size, status);
    }
}

ErrorCode reserve_space(AsmState& state, std::string_view operand, int element_size) {
    const std::uint32_t uses_before = state.eval_cache.entry_uses;
    EvalResult result = evaluate_expression(state, operand);
    if (result.code != 0) return result.code;
    if (state.plans.recording) {
        StatementPlan& plan = *state.plans.making;
        if (take_reading(state, uses_before, plan.entry, plan.term, plan.term_prefixes)) {
            plan.kind = static_cast<std::uint8_t>(PlanKind::storage);
            plan.opcode = static_cast<std::uint8_t>(element_size);
        }
    }
    return reserve_elements(state, result.value, element_size);
}

void replay_storage(AsmState& state, StatementPlan& plan) {
    reserve_elements(state, planned_term_value(state, plan.entry, plan.term, plan.term_prefixes),
                     plan.opcode);
}

} // namespace vorn
