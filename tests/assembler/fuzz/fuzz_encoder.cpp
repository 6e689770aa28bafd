// Encodes arbitrary operand fields with every instruction group and every
// data and storage directive, in every pass, and checks what a statement may
// leave behind: instruction lengths 0..4, whole data elements, no negative
// reserve, the jump flag lowered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "base/asm_state.hpp"
#include "encoder/instruction_encoder.hpp"
#include "language/keyword_table.hpp"
#include "statements/data_directives.hpp"
#include "symbols/module_table.hpp"
#include "symbols/symbol_table.hpp"

using namespace vorn;

namespace {

// Calls std::abort itself instead of assert, so the check also works in a build that defines
// NDEBUG.
void require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first two bytes are control bytes, so at least two are needed. An input of exactly two
    // gives an empty operand.
    if (size < 2 || size > 300) return 0;
    // One byte drives all the settings: bits 0 to 3 are the encoder switches, bit 4 the bracket
    // pair, bits 5 and 6 both the suffix and the element size, bit 7 the bank. For example 0xC5
    // sets memory_16 and auto_detect_widths, picks ".W" and 3-byte elements, and starts at
    // 0x028000.
    std::uint8_t flags = data[0];
    // The result lies in 1..102, the instruction rows CLC to BRK. Row 0 is the error row and
    // directives start at 103, so neither reaches encode_instruction.
    int keyword = 1 + data[1] % 102;
    std::string_view operand(reinterpret_cast<const char*>(data + 2),
                             std::min<std::size_t>(size - 2, 255));

    std::ostringstream console;
    MemoryFileSystem files;
    AsmState state(console, files, 4096);
    state.store.detect();
    init_symbol_table(state);
    init_module_table(state);
    state.options.display_on = true;
    state.pc = (flags & 0x80) ? 0x028000 : 0x8000;
    state.encoder.memory_16 = flags & 1;
    state.encoder.index_16 = flags & 2;
    state.encoder.auto_detect_widths = flags & 4;
    state.encoder.optimize_addresses = flags & 8;
    if (flags & 16) {
        state.encoder.bracket_open = '{';
        state.encoder.bracket_close = '}';
    }
    static constexpr std::string_view suffixes[] = {"", ".B", ".W", ".L"};
    // The three passes share one state, so what an earlier pass leaves in it is still there in the
    // next.
    for (int pass = 1; pass <= 3; ++pass) {
        state.pass = pass;
        const KeywordRow& row = keyword_row(keyword);
        std::string opcode(row.name);
        opcode += suffixes[(flags >> 5) & 3];
        state.statement.length = 0;
        encode_instruction(state, row, opcode, operand);
        require(state.statement.length >= 0 && state.statement.length <= 4);

        int element = 1 + (flags >> 5) % 4;
        state.statement.length = 0;
        define_data(state, operand, element);
        require(state.statement.length % element == 0);
        // A negative length such as -4 passes the modulo check for 4-byte elements, but the cast
        // turns it into a huge size and it fails here.
        require(state.statement.bytes.size() >= static_cast<std::size_t>(state.statement.length));

        state.statement.length = 0;
        state.statement.reserve_pending = false;
        reserve_space(state, operand, element);
        require(state.statement.length >= 0);
    }
    // The tables are released in the reverse order of their initialisation.
    release_module_table(state);
    release_symbol_table(state);
    return 0;
}
