#include "statements/macro.hpp"

#include <array>

#include "driver/asm_state.hpp"
#include "driver/text_format.hpp"
#include "encoder/keyword_table.hpp"
#include "symbols/expression.hpp"
#include "symbols/symbol_table.hpp"

namespace {

constexpr std::size_t max_elements = 32;
constexpr std::int16_t max_macro_depth = 15;
constexpr std::size_t max_substituted_field = 192;

bool bracketed(std::string_view text) {
    return text.empty() || (text.size() >= 2 && text.front() == '(' && text.back() == ')');
}

bool double_quoted(std::string_view text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

ShortText element_text(std::string_view text) {
    ShortText element(text);
    element.truncate(max_name_length);
    return element;
}

// Splits a bracketed list at its commas (trailing blanks removed first); false
// when it holds more than 32 elements.
template <typename Handle> bool split_list(std::string_view list, Handle&& handle) {
    std::string_view text = list.empty() ? list : list.substr(1, list.size() - 2);
    std::size_t count = 0;
    while (true) {
        text = trim_right_view(text);
        if (text.empty()) return true;
        if (count == max_elements) return false;
        std::size_t comma = text.find(',');
        std::string_view element = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        handle(count++, element);
    }
}

} // namespace

ErrorCode call_macro(AsmState& state, std::string_view operand, const SymbolRecord& macro) {
    ErrorCode status = 0;
    if (!bracketed(operand)) {
        diagnose(state, errors::bad_macro_call, status);
        return status;
    }
    std::array<ShortText, max_elements> arguments;
    std::size_t argument_count = 0;
    bool arguments_fit = split_list(operand, [&](std::size_t index, std::string_view element) {
        if (double_quoted(element)) {
            arguments[index] = element_text(element.substr(1, element.size() - 2));
        } else {
            EvalResult result = evaluate_expression(state, element);
            arguments[index] = element_text(int_text(result.code != 0 ? 0 : result.value));
        }
        argument_count = index + 1;
    });

    std::int32_t return_position = state.lines.position;
    LineStoreState& lines = state.lines;
    bool definition_found = macro.value >= 0 && macro.value < lines.end;
    LineFields definition;
    if (definition_found) {
        lines.position = macro.value;
        fetch_line_record(state, definition);
        definition_found = keyword_row(definition.keyword_index).group == directive_class::macro &&
                           definition.opcode == ".MACRO";
    }

    std::array<ShortText, max_elements> names;
    std::size_t name_count = 0;
    bool names_fit =
        definition_found && bracketed(definition.operand) &&
        split_list(definition.operand, [&](std::size_t index, std::string_view element) {
            names[index] = element_text(
                double_quoted(element) ? element.substr(1, element.size() - 2) : element);
            name_count = index + 1;
        });

    if (!arguments_fit || !names_fit || name_count != argument_count ||
        state.macros.depth >= max_macro_depth) {
        diagnose(state, errors::bad_macro_call, status);
        lines.position = return_position;
        return status;
    }
    MacroFrame& frame = state.macros.frames[static_cast<std::size_t>(state.macros.depth)];
    frame.return_position = return_position;
    frame.parameter_count = static_cast<std::uint8_t>(name_count);
    frame.name_starts.fill(false);
    for (std::size_t i = 0; i < name_count; ++i) {
        frame.parameter_names[i] = names[i];
        frame.argument_texts[i] = arguments[i];
        if (!names[i].empty()) frame.name_starts[static_cast<unsigned char>(names[i][0])] = true;
    }
    ++state.macros.depth;
    return 0;
}

void substitute_parameters(AsmState& state, LineFields& fields) {
    const MacroFrame& frame = state.macros.frames[static_cast<std::size_t>(state.macros.depth - 1)];
    for (ShortText* field : {&fields.label, &fields.opcode, &fields.operand}) {
        bool may_match = false;
        for (char c : field->view())
            may_match |= frame.name_starts[static_cast<unsigned char>(c)];
        if (!may_match) {
            // No name can be found, so the field keeps its length throughout.
            if (field->size() > max_substituted_field) {
                for (std::size_t i = 0; i < frame.parameter_count; ++i) {
                    ErrorCode status = 0;
                    diagnose(state, errors::bad_macro_call, status);
                }
            }
            continue;
        }
        for (std::size_t i = 0; i < frame.parameter_count; ++i) {
            if (field->size() > max_substituted_field) {
                ErrorCode status = 0;
                diagnose(state, errors::bad_macro_call, status);
            }
            const ShortText& name = frame.parameter_names[i];
            if (name.empty()) continue;
            std::size_t at = field->view().find(name.view());
            if (at != std::string_view::npos)
                field->replace(at, name.size(), frame.argument_texts[i]);
        }
    }
}
