/*
 * Parses a whole string as a signed decimal integer, with 0 for anything else.
 */
#include "integer_text.hpp"

#include <charconv>
#include <system_error>

namespace pelkor {

std::int32_t integer_value(std::string_view text) {
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    // from_chars takes a minus itself, so +-5 has to be refused here.
    if (text.empty() || (plus && text.front() == '-')) return 0;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return 0;
    return value;
}

} // namespace pelkor
