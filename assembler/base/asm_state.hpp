// The one assembler-wide state record, grouped by the subsystem that owns each
// field. Passed explicitly; two assemblies never share one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/block_modes.hpp"
#include "base/diagnostics.hpp"
#include "base/ext_store.hpp"
#include "base/file_name.hpp"
#include "base/file_system.hpp"
#include "base/output_file.hpp"
#include "base/short_text.hpp"
#include "base/work_limits.hpp"
#include "base/zeroed_memory.hpp"

namespace vorn {

// A hash of texts that finds std::string keys by std::string_view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

// Time of day in hundredths of a second since midnight.
using Clock = std::function<std::int32_t()>;

// An equate the command line defines before the first statement of every
// pass: NAME upper-cased as the line splitter does, VALUE an expression.
struct CommandLineDefine {
    std::string name;
    std::string value;
};

// From this many statements on, pass 1 asks ahead (measured on the project's
// bench programs): below it the tables it searches fit in the processor's
// caches, and the guesses cost more than the waits they spare.
inline constexpr std::int32_t default_lookahead_from = std::int32_t{1} << 17;

struct OptionState {
    bool symbols_on = false;
    bool display_on = false;
    bool listing_on = false;
    bool smc_on = false;
    FileName source_name;
    FileName object_name;
    FileName smc_name;
    FileName symbol_name;
    FileName listing_name;
    FileName mlb_name;        // with --debug-symbols: base + ".mlb"
    FileName cpu_symbol_name; // and base + ".cpu.sym"
    std::int32_t start_time = 0;
    std::int32_t end_time = 0;
    std::int32_t lines_read = 0;
    std::int32_t statements_stored = 0;
    std::int32_t lookahead_from = default_lookahead_from; // see RunOptions
    // Long options; none of them changes what the letter options write.
    bool no_warnings = false;               // --no-warnings
    bool werror = false;                    // --werror: warnings count as errors
    bool debug_symbols = false;             // --debug-symbols
    bool fix_checksum = false;              // --fix-checksum
    std::vector<std::string> include_dirs;  // -I DIR, in the order given
    std::vector<CommandLineDefine> defines; // --define NAME=VALUE, in the order given
};

struct DiagnosticState {
    std::int16_t error_count = 0;
    std::int32_t line_number = 0;
    std::uint8_t subline_number = 0;
    // The number the loader gave the statement being handled (from 1; 0 none):
    // the key of its position in SourceMapState::positions.
    std::int32_t statement = 0;
    std::int32_t warning_count = 0; // warnings written in pass 3
};

// Where a stored statement stands in its own file.
struct SourcePosition {
    std::int32_t line;  // physical line of its file, from 1
    std::uint16_t file; // index into SourceMapState::files
    // Where the statement starts, from 1, with indented_label_mark when its
    // label word stands after the first column without a ':'.
    std::uint16_t column;
};
inline constexpr std::uint16_t indented_label_mark = 0x8000;

struct SourceMapState {
    std::vector<std::string> files; // each source file as it was opened
    // By statement number, entries 1 to count; not cleared, as every entry is
    // written before it is read.
    ZeroedArray<SourcePosition> positions;
    std::size_t capacity = 0;
    std::size_t count = 0;
    // While loading: the file being read and its current physical line.
    std::uint16_t file = 0;
    std::int32_t line = 0;

    const SourcePosition* find(std::int32_t statement) const {
        auto index = static_cast<std::size_t>(statement);
        return statement > 0 && index <= count ? &positions[index] : nullptr;
    }
};

struct LineStoreState {
    ExtHandle handle = 0;
    std::uint32_t capacity = 0;
    std::int32_t position = 0;        // next record to write (loading) or read (passes)
    std::int32_t end = 0;             // after the last record
    std::int32_t record_position = 0; // the record most recently fetched
    std::int32_t statement_number = 0;
    // Position within its physical line of each stored statement, indexed by
    // the statement number stored in the record (from 1).
    std::vector<std::uint8_t> sublines;
    std::uint8_t include_depth = 0;
    // The block of handle as a checked store access last found it, used
    // directly while the store's generation stays the same (0: none yet).
    std::uint8_t* block = nullptr;
    std::uint32_t block_size = 0;
    std::uint32_t block_generation = 0;
    ExtHandle block_handle = 0;
};

// A record's value, pass, name length and module, and its name's first 8
// bytes (zero-padded, as the record keeps them).
struct SymbolSummary {
    std::uint64_t packed = 0; // value (bits 0-31), pass (32-39), name length (40-47), module (48-)
    std::uint64_t head = 0;
};

struct SymbolState {
    ExtHandle handle = 0;
    bool allocated = false;
    std::uint32_t capacity = 0;
    std::uint32_t block_bytes = 0;
    std::uint32_t count = 0;
    // Record numbers in key order. Every relative label is in the index at
    // once; the records of other names defined since the last merge wait in
    // pending and join the index only when positions are first needed, so a
    // pass-1 definition costs no search.
    // The index holds one entry per record that is not pending.
    std::vector<std::uint32_t> index;
    std::vector<std::uint32_t> pending;
    // Pending records whose keys sort before every '+' key, and before every
    // '-' key: what the positions of relative labels count beyond the index.
    std::uint32_t pending_before_plus = 0;
    std::uint32_t pending_before_minus = 0;
    // The position the last relative-label lookup gave and its record number,
    // valid while count is still label_lookup_count.
    std::uint32_t label_lookup_position = 0;
    std::uint32_t label_lookup_number = 0;
    std::uint32_t label_lookup_count = 0;
    // By the first byte and the length (3 for any longer) of the name: where
    // the last search for such a name ended, where the next one starts.
    std::array<std::uint32_t, 1024> search_ends{};
    // Open-addressing hash of record numbers by name and module, for the
    // names that are not relative labels; lookups then need no search. A
    // power of two in size, at most half full: it doubles as symbols come.
    std::vector<std::uint32_t> hash_slots;
    // Pass 3 only: the value a statement read for a record before the record
    // was defined in pass 3, for the phase-error check; by record number,
    // sized on first use in pass 3.
    std::vector<std::int32_t> pass3_read_value;
    std::vector<std::uint8_t> pass3_read;
    // The record a later pass expects to define next. Pass 1 numbers the
    // records in the order it defines them, and each later pass defines them
    // again in that order, at the same statement numbers: the record after
    // the one last defined again is tried first, before the hash or a search.
    std::uint32_t next_definition = 0;
    std::uint8_t next_definition_pass = 0;
    // By record number, what the reads of a record need, kept beside the
    // records as they are written: the cached terms read a record's value by
    // its number, and the hash compares a name's length, module and first 8
    // bytes here. These 16 bytes a record stay in the processor's caches where
    // the 46-byte records of a large program do not.
    ZeroedArray<SymbolSummary> summaries;
};

// Expressions already read, by their text: the terms and operators of each,
// with the constant values and symbol record numbers found, so that a later
// pass evaluates them without reading the text again.
struct EvalCacheState {
    // Offset + 1 of an entry in the pool; 0 = empty. A power of two in size,
    // at most half full: it doubles as entries come.
    ZeroedArray<std::uint32_t> slots;
    bool huge_slots = false; // the slots take huge pages (a large program)
    // Entries one after the other in pool_size bytes, kept in chunks of a
    // fixed size that are added as needed, so that entries never move. A
    // chunk is not cleared: an entry's bytes are all written before they are
    // read.
    std::vector<ZeroedMemory> pool;
    std::size_t pool_size = 0;
    std::uint32_t entries = 0;
    // Each pass reads the texts in the order of the one before: the entry after
    // the last one used in that order is tried first, which keeps the reading
    // sequential (a text read again from an earlier entry leaves it in place).
    std::size_t cursor = 0;
    int cursor_pass = 0;
    // By character, the rewriting steps it can call for and whether the token
    // reader looks at it further; built for the local-symbol character and
    // closing bracket in classes_built_for (local * 256 + bracket, -1 before
    // the first use).
    std::array<std::uint8_t, 256> char_classes{};
    int classes_built_for = -1;
    // The entry (offset + 1) a reading last found or added, and how many
    // such uses there were: a statement plan keeps the entry of its one reading.
    std::uint32_t last_entry = 0;
    std::uint32_t entry_uses = 0;
    // The last such reading was read without an entry (0: it used one): of a
    // plain number (1; last_term its value) or of one symbol's name (2;
    // last_term its record number).
    std::uint8_t last_without_entry = 0;
    std::uint32_t last_term = 0;
    // While a planned instruction's operand is read: its text may have one
    // entry for all modules (see CacheKey).
    bool across_modules = false;
};

// What a pass worked out for a stored statement read as itself (not through
// a macro call), so that a later pass takes it over where the state it
// depends on is the same; the rest is worked out anew. Encoder values are
// kept as their bytes.
struct StatementPlan {
    // The expression-cache entry (offset + 1; 0 none); for a settled entry of
    // one term (see term), what that term is instead.
    std::uint32_t entry = 0;
    std::uint32_t label = 0;    // record number + 1 of the label defined (0 none)
    std::int32_t statement = 0; // lines.statement_number when it was made
    // The last encoding of a table group's instruction that reported nothing:
    // from this value, in this encoder state, came these bytes. Of a data
    // list: its first item in PlanState::items, length the count of them and
    // opcode the element size (of a reserved area too).
    std::int32_t value = 0;
    std::uint16_t module = 0;       // the current module when it was made
    char local_symbol_char = 0;     // and the local-symbol character
    std::uint8_t kind = 0;          // PlanKind; 0: no plan
    std::uint8_t keyword = 0;       // the record's keyword row
    std::uint8_t shape = 0;         // OperandShape widths, mnemonic class, '#' (packed)
    std::uint8_t form = 0;          // OperandForm
    std::uint8_t length = 0;        // of the last encoding; 0: none kept
    std::uint8_t opcode = 0;        // its first byte (the others are the value's)
    std::uint8_t pc_bank = 0;       // the program bank then
    std::uint8_t encoder = 0;       // the widths, optimisation; parsed width, shortening (packed)
    std::uint8_t mode = 0;          // the addressing mode it had
    std::uint16_t brackets = 0;     // the opening and closing brackets when it was made
    std::uint8_t term = 0;          // PlanTerm: what entry holds
    std::uint8_t term_prefixes = 0; // of a symbol term
};

// An item of a data list's plan: as StatementPlan::entry, term and
// term_prefixes keep an instruction's operand, or the characters of a quoted
// item (term text: offset in PlanState::item_texts, and length).
struct PlannedItem {
    std::uint32_t entry = 0;
    std::uint8_t term = 0;
    std::uint8_t prefixes = 0;
    std::uint16_t length = 0;
};

struct AsmState;
struct StatementFields;

// The plan of a statement a macro call expanded, found by its place among the
// pass's expanded statements: it holds for the statement of that record in
// the call of that place, where the call's arguments are those it was made with.
struct ExpansionPlan {
    StatementPlan plan;
    std::int32_t record = 0; // diagnostics.statement of the body record
    std::uint32_t call = 0;  // MacroFrame::call_index
};

struct PlanState {
    // By the statement number the loader gave (from 1), count of them; all
    // zero bytes (no plan) until made, since a plan of zero bytes is none.
    ZeroedMemory memory;
    std::size_t count = 0;
    StatementPlan* plans() { return reinterpret_cast<StatementPlan*>(memory.data()); }
    static_assert(sizeof(StatementPlan) == 32); // one for every statement stored
    static_assert(std::is_trivially_copyable_v<StatementPlan>);
    // The plan being made while a statement is handled (in place, or in
    // spare where it has none), and whether one is.
    StatementPlan* making = nullptr;
    StatementPlan spare;
    bool recording = false;
    // The items of data lists' plans: a plan of kind data has length of them
    // from its value on. A list planned again appends its items anew.
    std::vector<PlannedItem> items;
    std::string item_texts;
    // The plans of expanded statements, and by each place among a pass's
    // expanded statements the number + 1 of its plan (0: none); only the
    // statements a plan can stand for take the room of one.
    std::vector<ExpansionPlan> expansions;
    std::vector<std::uint32_t> expansion_at;
    // Replaces the parameters of a statement read inside a macro call, for
    // an encoding from a plan that reads the texts after all.
    void (*replace_parameters)(AsmState& state, StatementFields& fields) = nullptr;
    bool enabled = true;
    std::uint64_t replayed = 0; // statements handled by their plans
};

struct ModuleState {
    ExtHandle handle = 0;
    bool allocated = false;
    std::uint32_t capacity = 0;
    std::uint32_t block_bytes = 0;
    std::uint32_t count = 0;
    std::uint32_t current = 0;
    char local_symbol_char = '@';
    // Module numbers by name, for the records in the store.
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> numbers;
};

struct EncoderState {
    bool memory_16 = true;
    bool index_16 = true;
    bool auto_detect_widths = false;
    bool optimize_addresses = false;
    // The widths the last REP and SEP asked for, followed whatever the
    // detection, with the statements that asked (0: the width at the start).
    bool asked_memory_16 = true;
    bool asked_index_16 = true;
    std::int32_t asked_memory_at = 0;
    std::int32_t asked_index_at = 0;
    char bracket_open = '(';
    char bracket_close = ')';
};

struct StatementState {
    // The statement's bytes; holds 256 and grows only for long data lists.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(256, 0);
    std::int32_t length = 0;
    bool reserve_pending = false;
    bool binary_pending = false;
    bool show_value_pending = false;
    std::int32_t shown_value = 0;
    bool force_list = false;
    FileName binary_file_name;
};

struct ConditionalState {
    std::int32_t depth = 0;
    // State byte of each open level (index = level - 1); grows as needed.
    std::vector<std::uint8_t> levels;
    std::vector<std::int32_t> opened_at; // the statement that opened each level
};

struct BaseEntry {
    std::int32_t base = 0;
    std::int32_t saved_pc = 0;
};

struct ControlState {
    std::int32_t start_address = -1;
    std::int32_t start_line = -1;
    bool hirom = false;
    std::array<BaseEntry, 16> base_stack{};
    std::int16_t base_depth = 1;
};

struct MacroDefinition;

struct MacroFrame {
    std::int32_t return_position = 0;
    std::uint8_t parameter_count = 0;
    std::array<ShortText, 32> argument_texts;
    // The definition called, which holds the parameter names.
    const MacroDefinition* definition = nullptr;
    std::int32_t call_statement = 0;      // the statement that called
    std::int32_t definition_position = 0; // record position of the ".MACRO"
    ShortText name;
    // The call's place among the pass's calls, and whether the call at that
    // place in the pass before had the same statement number and argument
    // texts: then the statements it expands read as they read then.
    std::uint32_t call_index = 0;
    bool same_arguments = false;
};

// A call as the last pass that made it had it: its statement number (of the
// pass's count) and its argument texts (in MacroState::call_texts).
struct LoggedCall {
    std::int32_t statement = 0;
    std::uint32_t texts = 0; // offset in call_texts
    std::uint32_t length = 0;
};

// A ".MACRO" record as a call reads it: where reading it leaves the line
// store and the line number, and its parameter names, so that later calls
// need not read and split it again. The calls' frames point to it.
struct MacroDefinition {
    std::int32_t next_position = 0;
    std::int32_t line_number = 0;
    std::uint8_t subline_number = 0;
    std::int32_t statement = 0;
    bool usable = false; // a ".MACRO" record with a list of at most 32 names
    std::uint8_t name_count = 0;
    std::vector<ShortText> parameter_names;
    // The first characters of the non-empty parameter names: a field holding
    // none of them is left as it is.
    std::array<bool, 256> name_starts{};
};

struct MacroState {
    std::int16_t depth = 0;
    // One for each open call level, up to 15; each holds 17 KB and is added
    // by the first call that reaches its level.
    std::vector<MacroFrame> frames;
    // The arguments of a call made at the deepest level, which opens no frame.
    std::array<ShortText, 32> arguments_too_deep;
    // By the record position of the definition.
    std::unordered_map<std::int32_t, MacroDefinition> definitions;
    // The label, opcode and operand of the statement read last, where
    // parameters were replaced in them.
    std::array<ShortText, 3> substituted;
    // A call being set up: its statement, named by a note when its
    // definition is reported (0 otherwise).
    std::int32_t pending_call = 0;
    ShortText pending_name;
    // (definition position, parameter index) pairs already warned about.
    std::unordered_set<std::uint64_t> warned_parameters;
    // The calls by their place in a pass, and the statements expanded so far
    // in this pass (the place of the next one among them).
    std::vector<LoggedCall> calls;
    std::string call_texts;
    std::uint32_t calls_made = 0;
    std::uint32_t expanded = 0;
};

struct InterruptVectors {
    std::uint16_t nmi = 0;
    std::uint16_t reset = 0;
    std::uint16_t brk = 0;
    std::uint16_t abort = 0;
    std::uint16_t cop = 0;
    std::uint16_t irq = 0;
};

struct CartridgeInfo {
    static constexpr std::size_t title_length = 21; // the header's title field
    ShortText title;
    std::uint8_t makeup = 0;
    std::uint8_t type = 0;
    std::uint8_t rom_size = 0;
    std::uint8_t sram_size = 0;
    std::uint8_t country = 0;
    std::uint8_t license = 0;
    std::uint8_t version = 0;
};

// The key of a symbol by its name (as stored, at most 32 characters) and module.
inline std::string debug_label_key(std::string_view name, std::uint32_t module) {
    return std::to_string(module) + ':' + std::string(name);
}

struct OutputState {
    InterruptVectors vectors;
    bool vectors_defined = false;
    CartridgeInfo cartridge;
    bool cartridge_defined = false;
    // With --debug-symbols, pass 3: the object offset of each label (where
    // its first byte goes), by debug_label_key of its name and module.
    std::unordered_map<std::string, std::uint64_t> label_offsets;
};

// Object bytes of pass 3 that lie where a vector table or cartridge header
// may be written afterwards.
struct ObjectAreaWrite {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::int32_t statement = 0;
};

// What the checks behind the warnings remember during a pass.
struct CheckState {
    // The statement that entered the block mode in force (not normal).
    std::int32_t block_statement = 0;
    std::int32_t block_line_number = 0;
    std::uint8_t block_subline = 0;
    std::vector<ObjectAreaWrite> area_writes;
};

struct AsmState {
    AsmState(std::ostream& console_stream, FileSystem& file_system,
             std::uint32_t store_budget_kb = ExtStore::default_budget_kb)
        : console(console_stream), files(file_system), store(store_budget_kb) {}

    std::ostream& console;
    std::ostream* errors = nullptr; // standard error: diagnostics in file:line:column form
    FileSystem& files;
    Clock clock;

    int pass = 0;
    std::int32_t pc = 0;
    std::uint8_t block_mode = 0;

    OptionState options;
    DiagnosticState diagnostics;
    ExtStore store;
    LineStoreState lines;
    SymbolState symbols;
    EvalCacheState eval_cache;
    PlanState plans;
    ModuleState modules;
    EncoderState encoder;
    StatementState statement;
    ConditionalState conditional;
    ControlState control;
    MacroState macros;
    OutputState output;
    SourceMapState sources;
    CheckState checks;
    WorkState work;

    std::unique_ptr<OutputFile> listing_file; // pass 3, when listing_on
    std::unique_ptr<OutputFile> object_file;  // from the start of pass 3
};

} // namespace vorn
