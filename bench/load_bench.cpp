// Times loading a source of about 2 MB into the line store.
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

#include "base/asm_state.hpp"
#include "source/loader.hpp"

using namespace vorn;

int main() {
    std::string source;
    // The number after "sta $" has four digits, 1000 to 9999: i = 8999 gives 9999 and i = 9000
    // starts again at 1000. The loop ends with the first line that takes the source to 2,000,000
    // bytes or more.
    for (int i = 0; source.size() < 2000000; ++i) {
        source.append("L").append(std::to_string(i)).append(": lda #$12 : sta $");
        source.append(std::to_string(1000 + i % 9000)).append(",x ; store\n");
    }
    MemoryFileSystem files;
    files.put("big.s", source);
    double best = 1e9;
    for (int run = 0; run < 10; ++run) {
        std::ostringstream console;
        // A new state for each run, so that no run adds to the lines the one before it stored.
        AsmState state(console, files, 65535);
        state.store.detect();
        state.store.alloc(16384, state.lines.handle);
        state.lines.capacity = 16384 * 1024;
        // The clock starts after the allocation, so the time covers load_source alone.
        auto start = std::chrono::steady_clock::now();
        load_source(state, "big.s");
        auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
        if (run == 0)
            std::printf("%zu bytes, %d lines, %d statements, %d bytes stored\n", source.size(),
                        state.diagnostics.line_number, state.lines.statement_number,
                        state.lines.position);
    }
    std::printf("load: best of 10 runs %.2f ms\n", best);
}
