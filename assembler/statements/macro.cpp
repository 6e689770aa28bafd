#include "statements/macro.hpp"

#include <array>
#include <cstring>

#include "base/asm_state.hpp"
#include "base/text_format.hpp"
#include "language/keyword_table.hpp"
#include "statements/statement_plans.hpp"
#include "statements/warnings.hpp"
#include "symbols/expression.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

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

// The first occurrence of a non-empty name in a field, or npos: both are
// short, so a plain walk beats the library search.
std::size_t find_short(std::string_view field, std::string_view name) {
    char first = name[0];
    for (std::size_t at = 0; at + name.size() <= field.size(); ++at) {
        if (field[at] != first) continue;
        std::size_t k = 1;
        while (k < name.size() && field[at + k] == name[k])
            ++k;
        if (k == name.size()) return at;
    }
    return std::string_view::npos;
}

// The definition record at position, read and split on its first call.
const MacroDefinition& read_definition(AsmState& state, std::int32_t position) {
    auto known = state.macros.definitions.find(position);
    if (known != state.macros.definitions.end()) return known->second;
    LineStoreState& lines = state.lines;
    lines.position = position;
    StatementFields fields;
    fetch_statement(state, fields);
    MacroDefinition definition;
    definition.next_position = lines.position;
    definition.line_number = state.diagnostics.line_number;
    definition.subline_number = state.diagnostics.subline_number;
    definition.statement = state.diagnostics.statement;
    definition.usable =
        keyword_row(fields.keyword_index).directive == Directive::macro &&
        bracketed(fields.operand) &&
        split_list(fields.operand, [&](std::size_t index, std::string_view element) {
            ShortText name = element_text(
                double_quoted(element) ? element.substr(1, element.size() - 2) : element);
            definition.names.push_back(static_cast<char>(name.size()));
            definition.names.append(name.view());
            definition.name_count = static_cast<std::uint8_t>(index + 1);
        });
    return state.macros.definitions.emplace(position, std::move(definition)).first->second;
}

// Gives the call its place among the pass's calls and compares it with the
// call at that place in the pass before, which it then replaces. The argument
// texts are logged each after its length.
void log_call(AsmState& state, MacroFrame& frame) {
    MacroState& macros = state.macros;
    const std::uint32_t index = macros.calls_made++;
    frame.call_index = index;
    frame.same_arguments = false;
    if (!state.plans.enabled || index >= expansions_kept(state)) return;
    const std::size_t count = frame.parameter_count;
    std::size_t length = count;
    for (std::size_t i = 0; i < count; ++i)
        length += frame.argument_texts[i].size();
    const std::int32_t statement = state.lines.statement_number;
    if (index >= macros.calls.size()) macros.calls.resize(index + 1);
    LoggedCall& logged = macros.calls[index];
    if (logged.statement == statement && logged.length == length) {
        const char* texts = macros.call_texts.data() + logged.texts;
        bool same = true;
        for (std::size_t i = 0; same && i < count; ++i) {
            std::string_view text = frame.argument_texts[i].view();
            same = static_cast<unsigned char>(*texts) == text.size() &&
                   std::memcmp(texts + 1, text.data(), text.size()) == 0;
            texts += 1 + text.size();
        }
        if (same) {
            frame.same_arguments = true;
            return;
        }
    }
    if (length > logged.length) {
        logged.texts = static_cast<std::uint32_t>(macros.call_texts.size());
        macros.call_texts.resize(macros.call_texts.size() + length);
    }
    logged.statement = statement;
    logged.length = static_cast<std::uint32_t>(length);
    char* out = macros.call_texts.data() + logged.texts;
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view text = frame.argument_texts[i].view();
        *out++ = static_cast<char>(text.size());
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    }
}

} // namespace

ErrorCode call_macro(AsmState& state, std::string_view operand, const SymbolRecord& macro,
                     std::string_view name) {
    ErrorCode status = 0;
    const std::int32_t call_statement = state.diagnostics.statement;
    if (!bracketed(operand)) {
        diagnose(state, errors::bad_macro_call, status);
        return status;
    }
    // The arguments go straight to the frame the call would open (a call
    // too deep reads them into a list of its own, which it then drops).
    MacroState& macros = state.macros;
    const auto level = static_cast<std::size_t>(macros.depth);
    ShortText* arguments = macros.arguments_too_deep.data();
    if (macros.depth < max_macro_depth) {
        if (macros.frames.size() <= level) macros.frames.resize(level + 1);
        arguments = macros.frames[level].argument_texts.data();
    }
    std::size_t argument_count = 0;
    // Texts are copied by their length only: a whole ShortText is 256 bytes.
    bool arguments_fit = split_list(operand, [&](std::size_t index, std::string_view element) {
        ShortText& argument = arguments[index];
        if (double_quoted(element)) {
            argument.assign_inline(element.substr(1, element.size() - 2));
        } else {
            EvalResult result = evaluate_expression(state, element);
            argument.assign_inline(int_text(result.code != 0 ? 0 : result.value).view());
        }
        argument.truncate(max_name_length);
        argument_count = index + 1;
    });

    std::int32_t return_position = state.lines.position;
    LineStoreState& lines = state.lines;
    const MacroDefinition* definition = nullptr;
    if (macro.value >= 0 && macro.value < lines.end) {
        definition = &read_definition(state, macro.value);
        // Where reading the record leaves the store and the line number.
        lines.record_position = macro.value;
        lines.position = definition->next_position;
        state.diagnostics.line_number = definition->line_number;
        state.diagnostics.subline_number = definition->subline_number;
        state.diagnostics.statement = definition->statement;
    }
    bool names_fit = definition != nullptr && definition->usable;
    std::size_t name_count = names_fit ? definition->name_count : 0;

    if (!arguments_fit || !names_fit || name_count != argument_count ||
        state.macros.depth >= max_macro_depth) {
        // Reported at the definition, with a note naming this call.
        state.macros.pending_call = definition != nullptr ? call_statement : 0;
        state.macros.pending_name.assign(name);
        diagnose(state, errors::bad_macro_call, status);
        state.macros.pending_call = 0;
        lines.position = return_position;
        return status;
    }
    MacroFrame& frame = macros.frames[level];
    frame.return_position = return_position;
    frame.parameter_count = static_cast<std::uint8_t>(name_count);
    frame.call_statement = call_statement;
    frame.definition_position = macro.value;
    if (state.pass == 3) frame.name.assign(name); // read only by the reports of pass 3
    // The parameter names stay from the last call of the same macro at this level.
    if (frame.names_of != macro.value) {
        frame.names_of = macro.value;
        frame.name_starts.fill(false);
        std::string_view names = definition->names;
        for (std::size_t i = 0; i < name_count; ++i) {
            std::size_t length = static_cast<unsigned char>(names[0]);
            ShortText& parameter = frame.parameter_names[i];
            parameter.assign(names.substr(1, length));
            names.remove_prefix(1 + length);
            if (!parameter.empty())
                frame.name_starts[static_cast<unsigned char>(parameter[0])] = true;
        }
    }
    log_call(state, frame);
    ++macros.depth;
    return 0;
}

bool substitute_parameters(AsmState& state, StatementFields& fields) {
    const MacroFrame& frame = state.macros.frames[static_cast<std::size_t>(state.macros.depth - 1)];
    std::string_view* views[3] = {&fields.label, &fields.opcode, &fields.operand};
    bool rewritten = false;       // the opcode field
    bool label_rewritten = false; // and the label field
    bool quiet = true;            // nothing reported, nor to be in pass 3
    for (std::size_t f = 0; f < 3; ++f) {
        std::string_view& view = *views[f];
        bool may_match = false;
        for (char c : view)
            may_match |= frame.name_starts[static_cast<unsigned char>(c)];
        if (!may_match) {
            // No name can be found, so the field keeps its length throughout.
            if (view.size() > max_substituted_field) {
                for (std::size_t i = 0; i < frame.parameter_count; ++i) {
                    ErrorCode status = 0;
                    diagnose(state, errors::bad_macro_call, status);
                    quiet = false;
                }
            }
            continue;
        }
        ShortText& field = state.macros.substituted[f];
        field.assign(view);
        for (std::size_t i = 0; i < frame.parameter_count; ++i) {
            if (field.size() > max_substituted_field) {
                ErrorCode status = 0;
                diagnose(state, errors::bad_macro_call, status);
                quiet = false;
            }
            const ShortText& name = frame.parameter_names[i];
            if (name.empty()) continue;
            std::size_t at = find_short(field.view(), name.view());
            if (at == std::string_view::npos) continue;
            if (parameter_in_word(field.view(), at, name.size())) {
                if (state.pass == 3) warn_parameter_in_word(state, field.view(), at, name.size(), i);
                quiet = false;
            }
            field.replace(at, name.size(), frame.argument_texts[i]);
            rewritten |= f == 1;
            label_rewritten |= f == 0;
        }
        view = field.view();
    }
    if (rewritten)
        fields.opcode_row = static_cast<std::uint8_t>(
            keyword_of_rewritten_opcode(fields.keyword_index, fields.opcode));
    return quiet && !rewritten && !label_rewritten;
}

} // namespace vorn
