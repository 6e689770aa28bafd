// .pal text: any bytes, any limit and depth.
#include "palette.hpp"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int limit = data[0];
    // The remainder keeps the depth between 2 and 8 bitplanes.
    const int bitplanes = 2 + data[1] % 7;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const pelkor::PaletteConversion conversion =
        pelkor::convert_palette_text(text, limit, bitplanes);
    // At 4 bitplanes at most 16 colours are kept, two bytes each, so rgb_file ends at 32 bytes
    // however many colours were counted.
    const std::size_t kept = std::min(conversion.colours, 1 << bitplanes);
    if (conversion.colours < 1 || conversion.rgb_file.size() != 2 * kept) std::abort();
    if (limit > 0 && conversion.colours > limit) std::abort();
    return 0;
}
