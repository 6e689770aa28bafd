/*
 * Keeps a table of named modules as fixed-size records in the state's store and tracks which one
 * is current. The table starts with an unnamed module as number 0; a directive then adds a new
 * module or, in a later pass, selects the recorded one again. Lookups go through a map from name
 * to number held beside the store, so each new record needs its map entry too. A capacity of 0
 * means the table is off: lookups find nothing, reads give an empty record and definitions are
 * refused.
 */
#include "symbols/module_table.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/asm_state.hpp"
#include "base/little_endian.hpp"
#include "base/quoted_text.hpp"
#include "base/text_format.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

// A capacity of exactly 16 still counts as too small, since init_module_table tests with <=.
constexpr std::uint32_t min_useful_capacity = 16;
// Module numbers are stored in 16 bits with each local symbol.
constexpr std::uint32_t max_grown_modules = 65536;

// Room for one more record past a full store, where the store may grow.
void grow_for_one_more(AsmState& state) {
    ModuleState& modules = state.modules;
    // With 65536 records the highest number is 65535, the last one that fits in 16 bits.
    if (!modules.allocated || modules.count >= max_grown_modules) return;
    std::size_t end = (static_cast<std::size_t>(modules.count) + 1) * module_record_size;
    // On failure the capacity stays as it was, which define_module then takes as a full table.
    if (!state.store.grow(modules.handle, end)) return;
    modules.block_bytes = state.store.block_size(modules.handle);
    // Only whole records count: a block of 2048 bytes gives 53, with 34 bytes left over. The
    // capacity never drops below its old value here.
    modules.capacity =
        std::max(modules.capacity,
                 std::min(max_grown_modules,
                          modules.block_bytes / static_cast<std::uint32_t>(module_record_size)));
}

// Where each field of a stored module record lies (little-endian).
struct ModuleLayout {
    static constexpr std::size_t name_length = 0; // 8-bit
    static constexpr std::size_t name_bytes = 1;  // 32 bytes
    static constexpr std::size_t pass = 33;       // 8-bit
    static constexpr std::size_t statement = 34;  // 32-bit signed
};
// The fields are packed without padding, 1 + 32 + 1 + 4 = 38 bytes, so a change to one field moves
// those after it and the record size.
static_assert(ModuleLayout::statement + 4 == module_record_size);

// The name of a stored record, in place.
std::string_view stored_module_name(const std::uint8_t* bytes) {
    // The view points into the caller's buffer and is valid only as long as that is. The length is
    // limited to the name field, so a larger length byte cannot pull in the bytes after it.
    return std::string_view(
        reinterpret_cast<const char*>(bytes + ModuleLayout::name_bytes),
        std::min<std::size_t>(bytes[ModuleLayout::name_length], max_name_length));
}

std::array<std::uint8_t, module_record_size> encode(const ModuleRecord& record) {
    // Zero-filled, so the bytes after a short name have a fixed value.
    std::array<std::uint8_t, module_record_size> bytes{};
    std::size_t length = std::min(record.name.size(), max_name_length);
    bytes[ModuleLayout::name_length] = static_cast<std::uint8_t>(length);
    if (length > 0)
        std::memcpy(bytes.data() + ModuleLayout::name_bytes, record.name.data(), length);
    bytes[ModuleLayout::pass] = record.pass;
    write_le32(bytes.data() + ModuleLayout::statement,
               static_cast<std::uint32_t>(record.statement));
    return bytes;
}

void write_module(AsmState& state, std::uint32_t number, const ModuleRecord& record) {
    ModuleState& modules = state.modules;
    auto bytes = encode(record);
    std::uint32_t offset = number * static_cast<std::uint32_t>(module_record_size);
    // The bounds are tested first, so a record that does not fit in the block never reaches the
    // store's write.
    if (!modules.allocated || offset + module_record_size > modules.block_bytes ||
        !state.store.write(module_record_size, bytes.data(), modules.handle, offset))
        store_failure(state);
}

} // namespace

bool init_module_table(AsmState& state) {
    ModuleState& modules = state.modules;
    std::uint32_t capacity = static_cast<std::uint32_t>(state.store.largest_free_kb()) * 1024 /
                             static_cast<std::uint32_t>(module_record_size);
    // This limits only the initial size; grow_for_one_more can later go up to 65536 records.
    capacity = std::min(capacity, max_modules);
    capacity = capacity * module_record_size / 1024 * 1024 / module_record_size;
    modules.capacity = capacity;
    auto kilobytes = static_cast<std::uint16_t>(capacity * module_record_size / 1024);
    if (capacity <= min_useful_capacity || kilobytes == 0) {
        // Too little memory for modules: the assembly runs without them.
        modules.capacity = 0;
        return true;
    }
    if (state.store.largest_free_kb() < kilobytes) {
        modules.capacity = 0;
        return false;
    }
    bool allocated = state.store.alloc(kilobytes, modules.handle);
    modules.allocated = allocated;
    modules.block_bytes = allocated ? static_cast<std::uint32_t>(kilobytes) * 1024 : 0;
    // The count and the map are reset before the unnamed module is defined, so that it is not
    // found and becomes record 0.
    modules.count = 0;
    modules.current = 0;
    modules.numbers.clear();
    define_module(state, "");
    return allocated;
}

// Clearing the allocated flag makes a second call free nothing.
void release_module_table(AsmState& state) {
    ModuleState& modules = state.modules;
    if (modules.allocated) state.store.free(modules.handle);
    modules.allocated = false;
    modules.handle = 0;
    modules.block_bytes = 0;
    modules.numbers.clear();
}

ModuleRecord read_module(AsmState& state, std::uint32_t number) {
    ModuleRecord record;
    ModuleState& modules = state.modules;
    if (modules.capacity == 0) return record;
    std::array<std::uint8_t, module_record_size> bytes;
    std::uint32_t offset = number * static_cast<std::uint32_t>(module_record_size);
    if (!modules.allocated || offset + module_record_size > modules.block_bytes ||
        !state.store.read(module_record_size, bytes.data(), modules.handle, offset))
        store_failure(state);
    record.name.assign(stored_module_name(bytes.data()));
    record.pass = bytes[ModuleLayout::pass];
    record.statement = static_cast<std::int32_t>(read_le32(bytes.data() + ModuleLayout::statement));
    return record;
}

std::int32_t find_module(AsmState& state, std::string_view name) {
    ModuleState& modules = state.modules;
    if (modules.capacity == 0) return -1;
    // Names are unique in the store: a name is recorded only when not found.
    auto found = modules.numbers.find(name);
    return found == modules.numbers.end() ? -1 : static_cast<std::int32_t>(found->second);
}

// Adds or reselects a module by name; the pass in its record tells the two uses apart. If "A" is
// recorded in pass 1, its first use in pass 2 finds pass 1 there, stamps 2 and makes it current
// under the same number. Another "A" in pass 2 then finds 2 and is a duplicate. A refused
// definition leaves the current module unchanged.
ErrorCode define_module(AsmState& state, std::string_view name) {
    ModuleState& modules = state.modules;
    ErrorCode status = 0;
    // Cut first, so a long name is found again in every pass.
    name = name.substr(0, std::min(name.size(), max_name_length));
    std::int32_t found = modules.capacity == 0 ? -1 : find_module(state, name);
    if (found < 0) {
        // A full store refuses only names it has not recorded yet.
        if (modules.capacity != 0 && modules.count >= modules.capacity) grow_for_one_more(state);
        // Tested again because growing may have failed or reached its limit.
        if (modules.capacity == 0 || modules.count >= modules.capacity) {
            diagnose(state, errors::too_many_modules, status);
            return status;
        }
        ModuleRecord record;
        record.name.assign(name);
        record.pass = static_cast<std::uint8_t>(state.pass);
        record.statement = state.lines.statement_number;
        write_module(state, modules.count, record);
        // The key is a string of its own, as the name is only a view of the caller's text.
        modules.numbers.emplace(std::string(name), modules.count);
        modules.current = modules.count;
        ++modules.count;
        return status;
    }
    auto number = static_cast<std::uint32_t>(found);
    ModuleRecord record = read_module(state, number);
    if (record.pass == state.pass) {
        diagnose(state, errors::duplicate_module, status);
        return status;
    }
    // Only the pass is updated; the statement number stays that of the first definition.
    record.pass = static_cast<std::uint8_t>(state.pass);
    write_module(state, number, record);
    modules.current = number;
    return status;
}

void module_directive(AsmState& state, std::string_view operand) {
    if (operand.empty() || !(is_upper_letter(operand[0]) || operand[0] == '_')) {
        ErrorCode status = 0;
        diagnose(state, errors::invalid_character, status);
        return;
    }
    // Holds the operand for the closing message, unless the definition is refused.
    ShortText name(operand);
    if (define_module(state, operand) != 0) {
        ShortText message("module ");
        message.append(operand);
        message.append(" ignored");
        emit_message(state, message.view());
        // The previous module stays in force, so the closing message names that one.
        name = read_module(state, state.modules.current).name;
    }
    ShortText message("module set as ");
    message.append(name.view());
    emit_message(state, message.view());
}

// Expects one character between two equal quotes, such as '@'.
void local_char_directive(AsmState& state, std::string_view operand) {
    bool valid = operand.size() == 3 && is_quote(operand[0]) && operand[2] == operand[0];
    if (valid) {
        char c = operand[1];
        // Digits and capital letters are ordinary name characters, while '+', '-' and '.' belong
        // to operators and relative labels. Others with a meaning in expressions, such as '*', are
        // accepted; shortcuts_apply then leaves the reading to the rewriting alone.
        valid = c != '+' && c != '-' && c != '.' && !is_digit(c) && !is_upper_letter(c);
    }
    if (!valid) {
        ErrorCode status = 0;
        diagnose(state, errors::invalid_character, status);
        return;
    }
    state.modules.local_symbol_char = operand[1];
    ShortText message("local symbol character set to \"");
    message.push_back(operand[1]);
    message.push_back('"');
    emit_message(state, message.view());
}

} // namespace vorn
