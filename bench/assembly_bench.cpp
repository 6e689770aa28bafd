// Times three passes over a generated program of labels, equates, expressions,
// instructions and data directives. Usage: assembly_bench [statements]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "driver/assembler.hpp"

using namespace vorn;

namespace {

std::string generate(int statements) {
    // HiROM first: the pc of a LoROM statement gets bit 15 set.
    std::string source = " .hirom on\n .org $C00000\n .detect on\n";
    int written = 3;
    for (int i = 0; written < statements; ++i) {
        std::string n = std::to_string(i);
        source += "VAL" + n + " = " + std::to_string(i % 200) + "*2+$10\n";
        source += "L" + n + ": lda #VAL" + n + " & $FF\n";
        source += " sta $" + std::to_string(1000 + i % 8000) + ",x\n";
        source += " .db <VAL" + n + ", <L" + n + ", >L" + n + ", \"ab\"\n";
        source += " bne L" + n + "\n";
        // Labels lie above $FFFF: a word holds their low 16 bits.
        source += " .dw (L" + n + "+2)&$FFFF, (VAL" + n + "+1)*3\n";
        written += 6;
    }
    return source;
}

} // namespace

int main(int argc, char** argv) {
    int statements = argc > 1 ? std::atoi(argv[1]) : 50000;
    std::string source = generate(statements);
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        MemoryFileSystem files;
        files.put("bench.asm", source);
        std::ostringstream console;
        auto start = std::chrono::steady_clock::now();
        int status = run_assembler({"bench.asm"}, console, files);
        auto stop = std::chrono::steady_clock::now();
        if (status != 0) {
            std::fputs(console.str().c_str(), stderr);
            return 1;
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::printf("%d statements, %zu bytes of source: best of 5 runs %.2f ms, %.0f statements/s "
                "(three passes)\n",
                statements, source.size(), best, statements / (best / 1000.0));
}
