/*
 * Drives the assembly as three passes over one shared AsmState, then reports statistics and
 * finishes the outputs. The listing and object files are opened only for pass 3 and stay open
 * until the ROM outputs are written. The timing helpers stand apart from the passes: print_elapsed
 * needs both time stamps already stored in the options.
 */
#include "driver/pass_driver.hpp"

#include <ctime>

#include "base/asm_state.hpp"
#include "base/atomic_file.hpp"
#include "base/text_format.hpp"
#include "output/rom_output.hpp"
#include "statements/statement_processor.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

constexpr std::int32_t hundredths_per_day = 8640000;

std::unique_ptr<OutputFile> create_output(AsmState& state, const FileName& name) {
    return std::make_unique<OutputFile>(create_replacing(state.files, name.str()), name.str());
}

} // namespace

// The address range ends at the current pc, so the figures are final only after the last pass.
std::vector<std::string> statistics_lines(const AsmState& state) {
    auto number = [](std::int64_t value) {
        return std::string(int_text(static_cast<std::int32_t>(value)).view());
    };
    return {
        "",
        std::string(hex_text(state.control.start_address, 6).view()) + "-" +
            std::string(hex_text(state.pc, 6).view()),
        "errors=" + number(state.diagnostics.error_count),
        "lines=" + number(state.options.lines_read),
        "statements=" + number(state.options.statements_stored),
        // The capacity of a store grown past its start-up size is the grown one.
        "symbols=" + number(state.symbols.count) + "/" +
            number(state.symbols.count > max_symbols ? state.symbols.capacity : max_symbols),
        "modules=" + number(state.modules.count) + "/" + number(state.modules.capacity),
        "source=" + number(state.lines.end) + "/" + number(state.lines.capacity),
    };
}

void run_passes(AsmState& state) {
    for (int pass = 1; pass <= 3; ++pass) {
        state.pass = pass;
        state.console << "pass " << pass << '\n';
        if (pass == 3) {
            if (state.options.listing_on)
                state.listing_file = create_output(state, state.options.listing_name);
            state.object_file = create_output(state, state.options.object_name);
        }
        process_pass(state);
    }
    // Set only after the last pass, so the statistics go out with display on whatever the source
    // or options chose.
    state.options.display_on = true;
    for (const std::string& line : statistics_lines(state))
        emit_message(state, line);
    write_rom_outputs(state);
    state.object_file->close();
    state.object_file.reset();
    if (state.listing_file) {
        state.listing_file->close();
        state.listing_file.reset();
    }
}

std::int32_t system_time_stamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // Local time 01:02:03.45 gives 3723 * 100 + 45 = 372345.
    return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
           static_cast<std::int32_t>(now.tv_nsec / 10000000);
}

std::string elapsed_line(std::int32_t start_time, std::int32_t end_time) {
    // An end before the start means midnight passed; one day is added, so the result holds for
    // runs shorter than a day.
    if (end_time < start_time) end_time += hundredths_per_day;
    // Adding 5 rounds to the nearest tenth: from 8639990 to 20 is 30 hundredths, 35 / 10 = 3,
    // printed as 0.3.
    std::int32_t tenths = (end_time - start_time + 5) / 10;
    return "assembled in " + std::string(int_text(tenths / 10).view()) + "." +
           std::string(int_text(tenths % 10).view()) + " seconds";
}

void print_elapsed(AsmState& state) {
    state.console << elapsed_line(state.options.start_time, state.options.end_time) << '\n';
}

} // namespace vorn
