/*
 * Turns a macro call into an open frame and then rewrites the records read while that frame is
 * innermost. Arguments are written into the frame at the current depth, either read from the
 * operand or refilled from a stored plan. Both ways end in open_call, which checks them against
 * the definition, moves the line store to the record after it and raises the depth last. From then
 * on substitute_parameters takes names from the definition and texts from the frame, and its
 * result tells whether a plan may stand for the replacing.
 */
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
// Frames use levels 0 to 14; a call made at depth 15 is reported and opens none.
constexpr std::int16_t max_macro_depth = 15;
// Checked before each parameter is tried, not once per field, so an overlong field is reported
// once for each parameter of the call.
constexpr std::size_t max_substituted_field = 192;

// An empty operand passes, so a call or definition without a list has zero elements. The size test
// rejects a lone bracket, and split_list relies on it when it cuts off both ends.
bool bracketed(std::string_view text) {
    return text.empty() || (text.size() >= 2 && text.front() == '(' && text.back() == ')');
}

// The size test keeps a single quote character from counting as both ends, so callers can take
// size minus 2 for the inside.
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
        // The blanks are cut from the rest of the list, not from each element: "(A ,B )" gives "A
        // " and "B". An empty rest ends the list, so "(A,)" has one element while "(A,,B)" has
        // three, the middle one empty.
        text = trim_right_view(text);
        if (text.empty()) return true;
        // Tested after the empty check, so exactly 32 elements still pass. On a 33rd the handler
        // has already run for the first 32.
        if (count == max_elements) return false;
        // Quotes are not considered here: a comma between them separates elements too.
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
    // The bound is a sum because the sizes are unsigned: subtracting a name longer than the field
    // would wrap round to a huge limit.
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
    // A known definition is returned without touching the line store or the diagnostics, so
    // open_call sets both itself from the values kept below.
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
    // The tests run in order, so the list is split only for a bracketed macro record. More than 32
    // names also leave the definition unusable.
    definition.usable =
        keyword_row(fields.keyword_index).directive == Directive::macro &&
        bracketed(fields.operand) &&
        split_list(fields.operand, [&](std::size_t index, std::string_view element) {
            ShortText name = element_text(
                double_quoted(element) ? element.substr(1, element.size() - 2) : element);
            // Marks the bytes a parameter can start with, which lets substitute_parameters pass
            // over fields that hold none of them. The cast keeps characters above 127 from giving
            // a negative index.
            if (!name.empty()) definition.name_starts[static_cast<unsigned char>(name[0])] = true;
            // Empty names are kept as well, so that name i stays paired with argument i.
            definition.parameter_names.push_back(name);
            definition.name_count = static_cast<std::uint8_t>(index + 1);
        });
    // Open frames keep a pointer to this entry, so it must stay in place while they are in use.
    return state.macros.definitions.emplace(position, std::move(definition)).first->second;
}

// Gives the call its place among the pass's calls and compares it with the
// call at that place in the pass before, which it then replaces. The argument
// texts are logged each after its length.
void log_call(AsmState& state, MacroFrame& frame) {
    MacroState& macros = state.macros;
    // Counted before the early return, so calls that are not logged still take a place and later
    // ones keep their numbers.
    const std::uint32_t index = macros.calls_made++;
    frame.call_index = index;
    frame.same_arguments = false;
    if (!state.plans.enabled || index >= expansions_kept(state)) return;
    const std::size_t count = frame.parameter_count;
    // One length byte for each argument, then the texts: "5" and "AB" take 2 + 1 + 2 = 5 bytes,
    // logged as 1, '5', 2, 'A', 'B'.
    std::size_t length = count;
    for (std::size_t i = 0; i < count; ++i)
        length += frame.argument_texts[i].size();
    const std::int32_t statement = state.lines.statement_number;
    if (index >= macros.calls.size()) macros.calls.resize(index + 1);
    LoggedCall& logged = macros.calls[index];
    // Equal totals keep the walk below inside the logged bytes, since it compares or passes a text
    // only once its length byte has matched.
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
    // Texts that need no more room than the last ones are written over them; longer ones go to the
    // end of the pool. An offset is kept because the resize may move the bytes.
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

namespace {

// Where a call reads its arguments into: the frame it would open (a call too
// deep reads them into a list of its own, which it then drops).
ShortText* argument_room(MacroState& macros) {
    // The depth is not raised until open_call succeeds, so this level lies just above the
    // innermost open frame, whose own arguments stay untouched.
    const auto level = static_cast<std::size_t>(macros.depth);
    if (macros.depth >= max_macro_depth) return macros.arguments_too_deep.data();
    // Growing the list may move the frames, so no reference to one may be held across this call.
    if (macros.frames.size() <= level) macros.frames.resize(level + 1);
    return macros.frames[level].argument_texts.data();
}

// An argument that is an expression: the decimal text of its value.
void assign_value(ShortText& argument, EvalResult result) {
    // Room for the longest 32-bit value, "-2147483648", which has 11 characters.
    char digits[11];
    // A failed expression becomes the text "0".
    argument.assign_inline(int_digits(result.code != 0 ? 0 : result.value, digits));
}

// The call of the macro defined at definition_position, its arguments read:
// the frame is opened and the records of the definition follow.
ErrorCode open_call(AsmState& state, std::int32_t definition_position, std::string_view name,
                    std::size_t argument_count, bool arguments_fit) {
    ErrorCode status = 0;
    MacroState& macros = state.macros;
    // The statement and the position are saved first, because reading the definition moves both.
    const std::int32_t call_statement = state.diagnostics.statement;
    std::int32_t return_position = state.lines.position;
    LineStoreState& lines = state.lines;
    const MacroDefinition* definition = nullptr;
    // A position outside the stored records leaves the definition null, which is then reported
    // like a mismatched list.
    if (definition_position >= 0 && definition_position < lines.end) {
        definition = &read_definition(state, definition_position);
        // Where reading the record leaves the store and the line number.
        lines.record_position = definition_position;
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
        // The pending call and name are set just for this one report; clearing the call afterwards
        // keeps the note off later ones.
        state.macros.pending_name.assign(name);
        diagnose(state, errors::bad_macro_call, status);
        state.macros.pending_call = 0;
        // Reading goes on after the call, and the depth was never raised, so the arguments already
        // written are simply overwritten by a later call.
        lines.position = return_position;
        return status;
    }
    // The same frame argument_room handed out, so callers must have gone through it at this depth.
    MacroFrame& frame = macros.frames[static_cast<std::size_t>(macros.depth)];
    frame.return_position = return_position;
    frame.parameter_count = static_cast<std::uint8_t>(name_count);
    frame.call_statement = call_statement;
    frame.definition_position = definition_position;
    if (state.pass == 3) frame.name.assign(name); // read only by the reports of pass 3
    frame.definition = definition;
    // Needs the parameter count and the argument texts in place, as it compares and logs both.
    log_call(state, frame);
    ++macros.depth;
    return 0;
}

} // namespace

ErrorCode call_macro(AsmState& state, std::string_view operand, const SymbolRecord& macro,
                     std::string_view name, std::int32_t record_number) {
    ErrorCode status = 0;
    if (!bracketed(operand)) {
        diagnose(state, errors::bad_macro_call, status);
        return status;
    }
    MacroState& macros = state.macros;
    ShortText* arguments = argument_room(macros);
    // A stored statement's call keeps in its plan how each argument was read.
    PlanState& plans = state.plans;
    // Only a call made outside any macro is planned here.
    bool planned = plans.recording && record_number >= 0 && macros.depth == 0;
    // Items are appended one after another, so the plan needs just this first index and a count.
    const std::size_t first_item = plans.items.size();
    std::size_t argument_count = 0;
    // Texts are copied by their length only: a whole ShortText is 256 bytes.
    bool arguments_fit = split_list(operand, [&](std::size_t index, std::string_view element) {
        ShortText& argument = arguments[index];
        if (double_quoted(element)) {
            std::string_view text = element.substr(1, element.size() - 2);
            argument.assign_inline(text);
            if (planned) keep_text_item(state, text);
        } else {
            const std::uint32_t uses_before = state.eval_cache.entry_uses;
            EvalResult result = evaluate_expression(state, element);
            if (planned) {
                PlannedItem& kept = plans.items.emplace_back();
                // Once a reading cannot be kept, the remaining arguments are still read for this
                // call but no longer recorded.
                planned = take_reading(state, uses_before, kept.entry, kept.term, kept.prefixes);
            }
            assign_value(argument, result);
        }
        argument.truncate(max_name_length);
        argument_count = index + 1;
    });
    status = open_call(state, macro.value, name, argument_count, arguments_fit);
    // Depth 1 confirms that the frame was opened from the outermost level, and the count has to
    // fit the plan's single byte.
    if (planned && status == 0 && macros.depth == 1 && argument_count <= 0xFF) {
        StatementPlan& plan = *plans.making;
        plan.kind = static_cast<std::uint8_t>(PlanKind::macro_call);
        plan.entry = static_cast<std::uint32_t>(record_number);
        plan.value = static_cast<std::int32_t>(first_item);
        plan.length = static_cast<std::uint8_t>(argument_count);
    } else if (plans.recording && record_number >= 0) {
        // Without a finished plan nothing refers to the items added above, so they are taken off
        // again.
        plans.items.resize(first_item);
    }
    return status;
}

ErrorCode replay_call(AsmState& state, const StatementPlan& plan, const SymbolRecord& macro,
                      std::string_view name) {
    MacroState& macros = state.macros;
    ShortText* arguments = argument_room(macros);
    const auto first = static_cast<std::size_t>(plan.value);
    for (std::size_t k = 0; k < plan.length; ++k) {
        PlannedItem& item = state.plans.items[first + k];
        ShortText& argument = arguments[k];
        if (static_cast<PlanTerm>(item.term) == PlanTerm::text) {
            argument.assign_inline(kept_text(state, item));
        } else {
            assign_value(argument,
                         {planned_term_value(state, item.entry, item.term, item.prefixes), 0});
        }
        argument.truncate(max_name_length);
    }
    // Only calls whose list fitted get a plan, hence true. The count is still compared with the
    // definition the macro's record names now.
    return open_call(state, macro.value, name, plan.length, true);
}

bool substitute_parameters(AsmState& state, StatementFields& fields) {
    // Needs at least one open frame, since depth 0 would index before the first.
    const MacroFrame& frame = state.macros.frames[static_cast<std::size_t>(state.macros.depth - 1)];
    const MacroDefinition& definition = *frame.definition;
    std::string_view* views[3] = {&fields.label, &fields.opcode, &fields.operand};
    bool rewritten = false;       // the opcode field
    bool label_rewritten = false; // and the label field
    bool quiet = true;            // nothing reported, nor to be in pass 3
    for (std::size_t f = 0; f < 3; ++f) {
        std::string_view& view = *views[f];
        bool may_match = false;
        for (char c : view)
            may_match |= definition.name_starts[static_cast<unsigned char>(c)];
        if (!may_match) {
            // No name can be found, so the field keeps its length throughout.
            if (view.size() > max_substituted_field) {
                // Reports as often as the replacing loop below would: a field of 200 characters in
                // a call with 3 parameters gives 3 reports.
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
        // Each parameter replaces its first occurrence only, in the text the earlier ones left.
        // With A standing for B and B for X, the field "A" becomes "B" and then "X"; with A
        // standing for 1, "A+A" becomes "1+A".
        for (std::size_t i = 0; i < frame.parameter_count; ++i) {
            if (field.size() > max_substituted_field) {
                ErrorCode status = 0;
                diagnose(state, errors::bad_macro_call, status);
                quiet = false;
            }
            const ShortText& name = definition.parameter_names[i];
            if (name.empty()) continue;
            std::size_t at = find_short(field.view(), name.view());
            if (at == std::string_view::npos) continue;
            if (parameter_in_word(field.view(), at, name.size())) {
                if (state.pass == 3) warn_parameter_in_word(state, field.view(), at, name.size(), i);
                // Cleared in every pass, though the warning comes in pass 3, so that no plan made
                // earlier skips the replacing there.
                quiet = false;
            }
            field.replace(at, name.size(), frame.argument_texts[i]);
            rewritten |= f == 1;
            label_rewritten |= f == 0;
        }
        // The view now points into the macro state and holds until the next substitution
        // overwrites that field's buffer.
        view = field.view();
    }
    if (rewritten)
        fields.opcode_row = static_cast<std::uint8_t>(
            keyword_of_rewritten_opcode(fields.keyword_index, fields.opcode));
    // A changed operand alone does not prevent true; a changed label or opcode does.
    return quiet && !rewritten && !label_rewritten;
}

} // namespace vorn
