// The 22 instruction-group encoders: fill the statement's bytes and length.
#pragma once

#include <string_view>

#include "base/diagnostics.hpp"
#include "language/keyword_table.hpp"

namespace vorn {

struct AsmState;
struct StatementPlan;
struct PlannedItem;
struct StatementFields;

// Encodes an instruction of the row's group with the row's base opcode; the
// mnemonic (of the row that names the opcode field) picks among the mode rows
// that are limited to some mnemonics, and the field's suffix sets the width.
ErrorCode encode_instruction(AsmState& state, const KeywordRow& row, std::string_view opcode,
                             std::string_view operand, Mnemonic mnemonic);

inline ErrorCode encode_instruction(AsmState& state, const KeywordRow& row, std::string_view opcode,
                                    std::string_view operand) {
    return encode_instruction(state, row, opcode, operand, row.mnemonic);
}

// What a statement plan holds.
enum class PlanKind : std::uint8_t {
    none,
    table_instruction, // an instruction of a table group: its operand's shape and entry
    implied,           // encoded as always, without its texts
    branch,            // an 8-bit branch: its texts are read in pass 3 only
    other_instruction, // a 16-bit branch: encoded as always
    label_only,        // a label and nothing else
    data,              // a data list: its items (PlanState::items)
    storage,           // a reserved area: its count's term
    assignment,        // a symbol given a value: the label record and the value's term
    macro_call,        // a stored statement's macro call: the macro's record, its arguments' items
};

// What a table instruction's plan keeps of its expression: the cache entry,
// or, once the entry is settled and of one term (which then never changes),
// that term itself, so that the later passes read no entry.
enum class PlanTerm : std::uint8_t {
    entry,    // entry: the expression-cache entry
    constant, // entry: the value
    symbol,   // entry: the symbol's record number, with term_prefixes
    text,     // of a data item: its characters in PlanState::item_texts
};

// The value of a term a plan keeps, as the reading of its text gives it; an
// entry found settled and of one term is kept as that term from then on.
std::int32_t planned_term_value(AsmState& state, std::uint32_t& entry, std::uint8_t& term,
                                std::uint8_t& prefixes);
// After reading an expression that began at uses_before entry uses: the term
// a plan keeps of it; false where the reading was not of one entry, plain
// number or name (nothing is kept then).
bool take_reading(AsmState& state, std::uint32_t uses_before, std::uint32_t& entry,
                  std::uint8_t& term, std::uint8_t& prefixes);
// A quoted item of a list kept in the plan being made: its characters.
void keep_text_item(AsmState& state, std::string_view text);
// The characters of an item of term text, as keep_text_item kept them.
std::string_view kept_text(const AsmState& state, const PlannedItem& item);

// A table group's instruction encoded from the plan a former pass made of
// it, as encode_instruction would encode it. The plan's expression entry is
// the one the reading of the operand's text finds: the state its key holds
// besides the text (local-symbol character, brackets, module) is as it was.
// The plan keeps the bytes of its last encoding that reported nothing, and
// gives them again for the same value in the same state.
// fields: the statement's, or null after skip_statement (then they are read
// only where needed).
void encode_planned(AsmState& state, const KeywordRow& row, Mnemonic mnemonic, StatementPlan& plan,
                    const StatementFields* fields);

} // namespace vorn
