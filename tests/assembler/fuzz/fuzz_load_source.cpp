// Loads an arbitrary source, which may include itself and a second file, into
// the line store, then reads every record back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "base/asm_state.hpp"
#include "source/line_record.hpp"
#include "source/loader.hpp"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first 0x01 byte divides the input: "A\x01B" puts "A" in main.s and "B" in INC.S. Without
    // that byte find returns npos, main.s gets the whole input and INC.S is empty.
    std::size_t split = text.find('\x01');
    MemoryFileSystem files;
    files.put("main.s", text.substr(0, split));
    files.put("INC.S", split == std::string_view::npos ? "" : text.substr(split + 1));
    std::ostringstream console;
    AsmState state(console, files);
    state.store.detect();
    state.lines.capacity = 1 << 20;
    if (!state.store.alloc(1024, state.lines.handle)) std::abort();
    // A refused source and a StoreFailure are both accepted outcomes and end the run quietly. An
    // exception of another type leaves the function and counts as a crash.
    try {
        if (load_source(state, "main.s") != 0) return 0;
    } catch (const StoreFailure&) {
        return 0;
    }
    // After loading, position stands behind the last record. It becomes the end mark before the
    // rewind to 0, so these two lines cannot be swapped.
    state.lines.end = state.lines.position;
    state.lines.position = 0;
    StatementFields fields;
    std::int32_t count = 0;
    while (state.lines.position < state.lines.end) {
        fetch_statement(state, fields);
        ++count;
    }
    // Reading must stop exactly at the end, not beyond it, and must give as many statements as the
    // loader counted.
    if (state.lines.position != state.lines.end || count != state.lines.statement_number)
        std::abort();
    return 0;
}
