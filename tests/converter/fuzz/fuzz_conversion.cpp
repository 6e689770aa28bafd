// A whole run from memory: the first bytes choose the mode, width and depth; the rest is split
// into the input files (and the replies of a font run).
#include "pelkor.hpp"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

std::vector<std::uint8_t> take(const std::uint8_t*& data, std::size_t& size, std::size_t wanted) {
    const std::size_t count = std::min(size, wanted);
    std::vector<std::uint8_t> part(data, data + count);
    data += count;
    size -= count;
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const int mode = data[0] % 4;
    const int width = data[1] | (data[2] & 0x01) << 8; // 0..511: around the canvas width
    const int bitplanes = data[3] % 10;
    const std::size_t first_part = data[4] * 4u;
    const std::size_t second_part = data[5] * 16u;
    data += 6;
    size -= 6;

    pelkor::MemoryFiles files;
    std::vector<std::string> arguments{"img", std::to_string(width), std::to_string(bitplanes)};
    std::string replies;
    switch (mode) {
    case 0: // normal
        files.files["img.pal"] = take(data, size, first_part);
        files.files["img.raw"] = take(data, size, size);
        break;
    case 1: { // font, 8 or 16 pixel cells
        arguments.insert(arguments.begin(), width % 2 ? "-f16" : "-f8");
        files.files["img.pal"] = take(data, size, first_part);
        files.files["img.raw"] = take(data, size, second_part);
        const std::vector<std::uint8_t> rest = take(data, size, size);
        replies.assign(rest.begin(), rest.end());
        break;
    }
    case 2: // redraw
        arguments.insert(arguments.begin(), "-r");
        files.files["img.rgb"] = take(data, size, first_part);
        files.files["img.chr"] = take(data, size, second_part);
        files.files["img.map"] = take(data, size, size);
        break;
    default: // palette only
        arguments.insert(arguments.begin(), "-p" + std::to_string(width));
        files.files["img.pal"] = take(data, size, size);
        break;
    }
    std::istringstream in(replies);
    std::ostringstream out;
    std::ostream errors(nullptr);
    pelkor::HeadlessDisplay display(in, out);
    const int status = pelkor::run_pelkor(arguments, {out, display, files, errors});
    const bool known = status == 0 || status == 1 || status == 2 || status == 100;
    if (!known) std::abort();
    return 0;
}
