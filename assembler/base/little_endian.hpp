// Little-endian reads and writes of 16-, 24- and 32-bit values: the byte order
// of the object file, the stored records and the ROM header fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

inline std::uint32_t read_le(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

inline void write_le(std::uint8_t* bytes, std::uint32_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The fixed sizes are written as one expression each, which the compiler
// turns into a single load.
inline std::uint16_t read_le16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}
inline std::uint32_t read_le24(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16;
}
inline std::uint32_t read_le32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}
inline void write_le16(std::uint8_t* bytes, std::uint32_t value) {
    write_le(bytes, value, 2);
}
inline void write_le24(std::uint8_t* bytes, std::uint32_t value) {
    write_le(bytes, value, 3);
}
inline void write_le32(std::uint8_t* bytes, std::uint32_t value) {
    write_le(bytes, value, 4);
}

} // namespace vorn
