#pragma once

#include <cstdint>
#include <string_view>

namespace pelkor {

// The value of a decimal integer with an optional sign that makes up the whole text; 0 when the
// text is empty, is not such a number or lies outside the signed 32-bit range.
std::int32_t integer_value(std::string_view text);

} // namespace pelkor
