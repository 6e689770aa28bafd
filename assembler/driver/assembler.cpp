/*
 * Takes an argument list through to an exit status. run_assembler answers help, version and
 * mistakes before any AsmState exists; for an assembly it builds the state, lets
 * parse_command_line fill the options, and calls run_assembly when a source name came out of that.
 * run_assembly allocates the line store, then the symbol and module tables, loads the source and
 * runs the passes. It returns early on failure without freeing anything: its caller does that
 * through release_all.
 */
#include "driver/assembler.hpp"

#include "driver/command_line.hpp"
#include "driver/pass_driver.hpp"
#include "source/loader.hpp"
#include "symbols/module_table.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

constexpr std::uint32_t max_line_store = 2097152;
constexpr std::uint32_t min_line_store = 1048576;

// Takes the largest free block, cut to 2 MB, and fails below 1 MB. With 3000 KB free the capacity
// is 2097152 bytes and 2048 KB are allocated; with 900 KB free it is 921600 bytes, too little, and
// nothing is allocated.
bool allocate_line_store(AsmState& state) {
    std::uint32_t capacity = static_cast<std::uint32_t>(state.store.largest_free_kb()) * 1024;
    if (capacity > max_line_store) capacity = max_line_store;
    state.lines.capacity = capacity;
    if (capacity < min_line_store) return false;
    std::uint16_t kilobytes = static_cast<std::uint16_t>(capacity / 1024);
    if (state.store.largest_free_kb() < kilobytes) return false;
    return state.store.alloc(kilobytes, state.lines.handle);
}

// Releases the stores in reverse order of allocation. Output files still open
// belong to a run that failed: they are dropped, and the files they were to
// replace stay as they were.
void release_all(AsmState& state) {
    release_module_table(state);
    release_symbol_table(state);
    // A handle of 0 means no line store is held, which is so when run_assembly failed at its first
    // step.
    if (state.lines.handle != 0) {
        state.store.free(state.lines.handle);
        state.lines.handle = 0;
    }
    state.listing_file.reset();
    state.object_file.reset();
}

} // namespace

int run_assembly(AsmState& state) {
    if (!allocate_line_store(state)) {
        state.console << "not enough memory.\n";
        return 1;
    }
    if (!init_symbol_table(state) || !init_module_table(state)) {
        state.console << "not enough memory.\n";
        return 1;
    }
    if (load_source(state, state.options.source_name) != 0) return 1;
    state.console << '\n';
    state.options.lines_read = state.diagnostics.line_number;
    state.options.statements_stored = state.lines.statement_number;
    prefer_huge_symbol_records(state);
    // The position reached by loading becomes the end of the stored lines, so this has to follow
    // load_source and precede the passes.
    state.lines.end = state.lines.position;
    state.control.start_address = -1;
    state.control.start_line = -1;
    run_passes(state);
    state.options.end_time = state.clock();
    print_elapsed(state);
    // With no errors and two warnings the status is 0, or 1 under --werror.
    bool failed = state.diagnostics.error_count != 0 ||
                  (state.options.werror && state.diagnostics.warning_count != 0);
    return failed ? 1 : 0;
}

int run_assembler(const std::vector<std::string>& arguments, std::ostream& console,
                  FileSystem& files, const RunOptions& options) {
    CommandLine line = read_command_line(arguments);
    switch (line.request) {
    case CommandLine::Request::help:
        console << help_text();
        return 0;
    case CommandLine::Request::version:
        console << version_text();
        return 0;
    case CommandLine::Request::mistake:
        if (options.errors != nullptr) *options.errors << mistake_text(line.mistake);
        return 1;
    case CommandLine::Request::assemble:
        break;
    }
    auto state = std::make_unique<AsmState>(console, files, options.store_budget_kb);
    state->clock = options.clock ? options.clock : Clock(system_time_stamp);
    state->errors = options.errors;
    state->store.detect();
    state->store.allow_growth(options.grow_stores);
    state->plans.enabled = options.plan_statements;
    state->options.lookahead_from = options.lookahead_from;
    console << "\nVORN assembler v" << vorn_version
            << "\n65C816 cross-assembler for SNES programs\n\n";
    bool names_usable = parse_command_line(*state, line);
    state->options.start_time = state->clock();
    // Without arguments the usage text is a normal answer, status 0. With arguments, 1 stands
    // unless run_assembly replaces it, as when the source was not found.
    int status = arguments.empty() ? 0 : 1;
    // No store has been allocated yet, so this return has nothing to release.
    if (!names_usable) {
        console << '\n';
        return 1;
    }
    if (!state->options.source_name.empty()) {
        try {
            status = run_assembly(*state);
        } catch (const IoFailure& failure) {
            // A failure not yet reported is printed here and ends with status 2, leaving
            // planned_statements unwritten. A reported one adds no message and ends with 1.
            if (!failure.reported()) {
                console << "Runtime error " << failure.code() << ": " << failure.what() << '\n';
                release_all(*state);
                return 2;
            }
            status = 1;
        }
        release_all(*state);
    }
    if (options.planned_statements) *options.planned_statements = state->plans.replayed;
    console << '\n';
    return status;
}

} // namespace vorn
