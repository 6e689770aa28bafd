/*
 * Compares the byte ranges recorded in state.checks.area_writes with the places that the cartridge
 * header and the interrupt vectors take at the end of the first bank. warn_area does the walk for
 * both tables and receives the matching test as a function; a write that touches both areas is
 * reported once for each.
 */
#include "output/overwritten_bytes.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "base/asm_state.hpp"
#include "base/diagnostic_sink.hpp"
#include "base/text_format.hpp"
#include "output/rom_layout.hpp"

namespace vorn {

namespace {

// Byte ranges before the end of the first bank; the vector slots that the
// table leaves unchanged are not among them.
struct Area {
    // Distance back from the bank's end, so one constant serves both bank sizes: 64 means 0x7FC0
    // in LoROM and 0xFFC0 in HiROM.
    std::uint64_t from_end;
    std::uint64_t length;
};
constexpr Area header_area{64, 32};
constexpr std::array<Area, 4> vector_areas{{{28, 8}, {18, 2}, {12, 2}, {8, 8}}};

// Both ranges are half-open. For the LoROM header, 0x7FC0 up to 0x7FE0, two bytes at 0x7FBF
// overlap, but bytes starting at 0x7FE0 do not.
bool overlaps(const ObjectAreaWrite& write, std::uint64_t bank_end, Area area) {
    std::uint64_t begin = bank_end - area.from_end;
    return write.offset < begin + area.length && begin < write.offset + write.length;
}

void warn_area(AsmState& state, std::uint64_t bank_end, std::string_view what,
               bool (*hits)(const ObjectAreaWrite&, std::uint64_t)) {
    for (const ObjectAreaWrite& write : state.checks.area_writes) {
        if (!hits(write, bank_end)) continue;
        std::string text = "bytes at object offset $";
        text += hex_text(static_cast<std::int32_t>(write.offset), 6).view();
        text += " lie in the ";
        text += what;
        text += " area and are overwritten by it";
        warn_at(state, write.statement, Warning::overwritten_bytes, text);
    }
}

bool hits_header(const ObjectAreaWrite& write, std::uint64_t bank_end) {
    return overlaps(write, bank_end, header_area);
}

bool hits_vectors(const ObjectAreaWrite& write, std::uint64_t bank_end) {
    for (Area area : vector_areas)
        if (overlaps(write, bank_end, area)) return true;
    return false;
}

} // namespace

void warn_overwritten_bytes(AsmState& state) {
    if (!warnings_wanted(state) || !is_bank_start(state.control.start_address)) return;
    std::uint64_t bank_end = first_bank_size(state.control.hirom);
    if (state.output.cartridge_defined) warn_area(state, bank_end, "cartridge header", hits_header);
    if (state.output.vectors_defined) warn_area(state, bank_end, "interrupt vector", hits_vectors);
}

} // namespace vorn
