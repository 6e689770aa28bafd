// Named modules: their records in the store, the current module and the
// local-symbol character that make local names module-private.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/diagnostics.hpp"
#include "base/short_text.hpp"

namespace vorn {

struct AsmState;

inline constexpr std::uint32_t max_modules = 32768;
inline constexpr std::size_t module_record_size = 38;

struct ModuleRecord {
    ShortText name; // at most 32 characters
    std::uint8_t pass = 0;
    std::int32_t statement = 0;
};

bool init_module_table(AsmState& state);
void release_module_table(AsmState& state);
ModuleRecord read_module(AsmState& state, std::uint32_t number);
std::int32_t find_module(AsmState& state, std::string_view name);
ErrorCode define_module(AsmState& state, std::string_view name);
void module_directive(AsmState& state, std::string_view operand);
void local_char_directive(AsmState& state, std::string_view operand);

} // namespace vorn
