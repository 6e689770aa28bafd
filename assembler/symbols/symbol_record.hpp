// The symbol record: its fields, and its 46-byte stored form read and
// written in place through a view with named fields.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/little_endian.hpp"
#include "base/short_text.hpp"

namespace vorn {

inline constexpr std::uint32_t max_symbols = 40960;
inline constexpr std::size_t symbol_record_size = 46;
inline constexpr std::size_t max_name_length = 32;
inline constexpr std::uint8_t macro_size_code = 255;

struct SymbolRecord {
    std::uint16_t module = 0;
    ShortText name; // at most 32 characters
    std::int32_t value = 0;
    std::uint8_t size_code = 0;
    std::uint8_t pass = 0;
    std::int32_t statement = 0;

    // The 46-byte stored form (little-endian; the reserved byte is 0).
    std::array<std::uint8_t, symbol_record_size> encode() const;
    static SymbolRecord decode(const std::uint8_t* bytes);
};

// Where each field lies in the stored form. The name is a length byte and 32
// bytes, of which those past the length are undefined.
struct SymbolLayout {
    static constexpr std::size_t module = 0;      // 16-bit
    static constexpr std::size_t name_length = 2; // 8-bit
    static constexpr std::size_t name_bytes = 3;  // 32 bytes
    static constexpr std::size_t value = 35;      // 32-bit signed
    static constexpr std::size_t size_code = 39;  // 8-bit
    static constexpr std::size_t pass = 40;       // 8-bit
    static constexpr std::size_t statement = 41;  // 32-bit signed
    static constexpr std::size_t reserved = 45;
};
static_assert(SymbolLayout::name_bytes + max_name_length == SymbolLayout::value);
static_assert(SymbolLayout::reserved + 1 == symbol_record_size);

// A stored record, read in place.
class StoredSymbol {
  public:
    explicit StoredSymbol(const std::uint8_t* bytes) : bytes_(bytes) {}

    std::uint16_t module() const { return read_le16(bytes_ + SymbolLayout::module); }
    std::size_t name_length() const { return bytes_[SymbolLayout::name_length]; }
    // All 32 name bytes, for word-wise compares.
    const char* name_bytes() const {
        return reinterpret_cast<const char*>(bytes_ + SymbolLayout::name_bytes);
    }
    std::string_view name() const {
        return std::string_view(name_bytes(), std::min(name_length(), max_name_length));
    }
    std::int32_t value() const { return read_signed32(bytes_ + SymbolLayout::value); }
    std::uint8_t size_code() const { return bytes_[SymbolLayout::size_code]; }
    std::uint8_t pass() const { return bytes_[SymbolLayout::pass]; }
    std::int32_t statement() const { return read_signed32(bytes_ + SymbolLayout::statement); }

    // Into record, without a temporary; the 32 name bytes are copied whole
    // and cut to the stored length.
    void decode_into(SymbolRecord& record) const {
        record.module = module();
        record.name.assign(std::string_view(name_bytes(), max_name_length));
        record.name.truncate(name_length());
        record.value = value();
        record.size_code = size_code();
        record.pass = pass();
        record.statement = statement();
    }

  private:
    // As two 16-bit halves: the compiler joins these into one load, which it
    // does not do for the byte loop of read_le32, and the fields are read on
    // every search probe.
    static std::int32_t read_signed32(const std::uint8_t* at) {
        return static_cast<std::int32_t>(read_le16(at) | std::uint32_t{read_le16(at + 2)} << 16);
    }

    const std::uint8_t* bytes_;
};

// A stored record, written in place.
class SymbolSlot {
  public:
    explicit SymbolSlot(std::uint8_t* bytes) : bytes_(bytes) {}

    // Every field; name is at most 32 bytes, the bytes after it and the
    // reserved byte become 0.
    void write(std::uint16_t module, std::string_view name, std::int32_t value,
               std::uint8_t size_code, std::uint8_t pass, std::int32_t statement) const {
        std::memset(bytes_, 0, symbol_record_size);
        write_le16(bytes_ + SymbolLayout::module, module);
        bytes_[SymbolLayout::name_length] = static_cast<std::uint8_t>(name.size());
        if (!name.empty()) std::memcpy(bytes_ + SymbolLayout::name_bytes, name.data(), name.size());
        set_value(value);
        bytes_[SymbolLayout::size_code] = size_code;
        set_pass(pass);
        write_le32(bytes_ + SymbolLayout::statement, static_cast<std::uint32_t>(statement));
    }
    void set_value(std::int32_t value) const {
        write_le32(bytes_ + SymbolLayout::value, static_cast<std::uint32_t>(value));
    }
    void set_pass(std::uint8_t pass) const { bytes_[SymbolLayout::pass] = pass; }

  private:
    std::uint8_t* bytes_;
};

} // namespace vorn
