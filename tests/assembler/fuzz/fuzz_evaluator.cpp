// The evaluator's shortcuts against the step-by-step rewriting: the same value,
// code and console output for any text, flat or whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string_view>

#include "base/asm_state.hpp"
#include "symbols/expression.hpp"
#include "symbols/module_table.hpp"
#include "symbols/symbol_table.hpp"

using namespace vorn;

namespace {

// One complete assembler state with its own console. The state member is built from console and
// files, so it must stay declared after them, because members are initialised in declaration
// order.
struct Context {
    std::ostringstream console;
    MemoryFileSystem files;
    AsmState state{console, files};

    Context() {
        state.store.detect();
        state.store.alloc(64, state.lines.handle);
        init_symbol_table(state);
        init_module_table(state);
        state.pass = 3;
        state.pc = 0x8000;
        state.options.display_on = true;
        // Gives the text some names to hit: a positive value, a negative one and a name that
        // begins with "@".
        for (auto [name, value] : {std::pair{"X", 0x20}, {"Y", -7}, {"@L", 3}}) {
            SymbolRecord record;
            record.name = name;
            record.value = value;
            define_symbol(state, record);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 255) return 0;
    // Both contexts are built once and kept between inputs. They are separate so that a change one
    // evaluator makes to its state cannot reach the other, and their consoles must be emptied
    // before each comparison.
    static Context fast;
    static Context reference;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fast.console.str("");
    reference.console.str("");
    if (evaluate_flat(fast.state, text) != evaluate_flat_by_rewriting(reference.state, text) ||
        fast.console.str() != reference.console.str())
        std::abort();
    // Cleared again so that the second comparison sees only the output of the whole-expression
    // evaluators.
    fast.console.str("");
    reference.console.str("");
    EvalResult shortcut = evaluate_expression(fast.state, text);
    EvalResult rewritten = evaluate_expression_by_rewriting(reference.state, text);
    if (shortcut.value != rewritten.value || shortcut.code != rewritten.code ||
        fast.console.str() != reference.console.str())
        std::abort();
    return 0;
}
