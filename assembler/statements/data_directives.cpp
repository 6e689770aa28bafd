#include "statements/data_directives.hpp"

#include <cstdint>

#include "base/asm_state.hpp"
#include "base/little_endian.hpp"
#include "base/quoted_text.hpp"
#include "base/text_format.hpp"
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

// Each character up to the closing quote (or the item's end) is one element.
void append_string(StatementState& statement, std::string_view item, int size) {
    std::string_view body = item.substr(1);
    body = body.substr(0, body.find(item.front()));
    std::uint8_t* out = append_room(statement, body.size() * static_cast<std::size_t>(size));
    for (char c : body) {
        put_element(out, static_cast<unsigned char>(c), size);
        out += size;
    }
}

ErrorCode data_range_error(std::int32_t value, int size) {
    if (size == 1 && (value < -128 || value > 255)) return errors::out_of_range_ff;
    if (size == 2 && (value < -32768 || value > 65535)) return errors::out_of_range_ffff;
    return 0;
}

} // namespace

ErrorCode define_data(AsmState& state, std::string_view operand, int element_size) {
    ErrorCode status = 0;
    std::string_view rest = operand;
    while (!(rest = trim_left_view(rest)).empty()) {
        std::size_t length = item_length(rest);
        std::string_view item = trim_right_view(rest.substr(0, length));
        rest.remove_prefix(length < rest.size() ? length + 1 : length);
        if (is_quote(item.front())) {
            append_string(state.statement, item, element_size);
            continue;
        }
        EvalResult result = evaluate_expression(state, item);
        if (result.code != 0) status = result.code;
        std::int32_t value = result.code != 0 ? 0 : result.value;
        if (ErrorCode code = data_range_error(value, element_size)) diagnose(state, code, status);
        put_element(append_room(state.statement, static_cast<std::size_t>(element_size)),
                    static_cast<std::uint32_t>(value), element_size);
    }
    return status;
}

ErrorCode reserve_space(AsmState& state, std::string_view operand, int element_size) {
    EvalResult result = evaluate_expression(state, operand);
    if (result.code != 0) return result.code;
    std::int64_t length = static_cast<std::int64_t>(result.value) * element_size;
    ErrorCode status = 0;
    // A negative or overflowing count would move the program counter back.
    if (length < 0 || length > INT32_MAX) {
        diagnose(state, errors::operand_out_of_range, status);
        return status;
    }
    state.statement.length = static_cast<std::int32_t>(length);
    state.statement.reserve_pending = true;
    return status;
}

} // namespace vorn
