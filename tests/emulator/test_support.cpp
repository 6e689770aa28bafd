/*
 * Runs shell commands and example builds for the emulator tests, reads the files they produce and
 * compares screens with expected colours. The text readers go through read_bytes, and
 * build_example goes through shell_quoted and run_shell, so a missing file ends in an exception
 * while a failed build ends in a returned message. PNG input takes two separate paths:
 * decode_stored_png checks and unpacks the bytes by itself, and read_indexed_png leaves the
 * decoding to libpng. The functions share no state between calls; a ScratchDir owns its directory
 * and must outlive the use of the files in it.
 */
#include "test_support.hpp"

#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "png_writer.hpp"

namespace snes_emu::support {

ScratchDir::ScratchDir() {
    // mkdtemp replaces the six X characters in place, so the pattern must end with them and be a
    // writable string; path_ is taken from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "snes_demo_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch directory");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // Passing an error code keeps remove_all from throwing for a file it cannot delete, since an
    // exception leaving a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. An empty text becomes '', which the
// shell still sees as an argument.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int run_shell(const std::string& command, const std::filesystem::path& log) {
    // The redirection is appended to the command text, so in a list such as "a; b" it applies to b
    // alone. Standard error follows standard output into the log because 2>&1 comes after the
    // file.
    const int status = std::system((command + " >" + shell_quoted(log.string()) + " 2>&1").c_str());
    // The value from std::system is a wait status, not an exit code: exit 2 has to be extracted
    // with WEXITSTATUS. A shell ended by a signal and a failed std::system both give -1.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string read_text(const std::filesystem::path& path) {
    const auto bytes = read_bytes(path);
    return {bytes.begin(), bytes.end()};
}

std::map<std::string, std::uint32_t> read_symbol_file(const std::filesystem::path& path) {
    std::map<std::string, std::uint32_t> symbols;
    std::istringstream lines(read_text(path));
    std::string line;
    while (std::getline(lines, line)) {
        // A line counts only if it holds "= $"; the name is the text before the first space. For
        // example, "start = $7E0010" gives start the value 0x7E0010. Names beginning with @, + or
        // - are left out.
        const auto value = line.find("= $");
        const std::string name = line.substr(0, line.find(' '));
        if (value == std::string::npos || name.empty() || name[0] == '@' || name[0] == '+' ||
            name[0] == '-')
            continue;
        // Up to six hexadecimal digits are read, enough for a 24-bit address. A later line with
        // the same name replaces the earlier value, and std::stoul throws if no digit follows the
        // dollar sign.
        symbols[name] =
            static_cast<std::uint32_t>(std::stoul(line.substr(value + 3, 6), nullptr, 16));
    }
    return symbols;
}

std::string build_example(const std::string& script, const std::string& vorn,
                          const std::string& pelkor, const std::string& build_dir,
                          const std::filesystem::path& out_dir, const std::filesystem::path& log) {
    // The assignments before sh set the variables for this command only, and the empty SNES_SHOT
    // overrides a value inherited from the environment.
    const std::string command = "VORN=" + shell_quoted(vorn) + " PELKOR=" + shell_quoted(pelkor) +
                                " SNES_SHOT= sh " + shell_quoted(script) + " " +
                                shell_quoted(build_dir) + " " + shell_quoted(out_dir.string());
    if (run_shell(command, log) == 0) return {};
    return std::filesystem::path(script).filename().string() + " failed:\n" + read_text(log);
}

std::size_t work_ram_offset(std::uint32_t address) {
    const std::uint32_t bank = (address >> 16) & 0xFF;
    const std::uint32_t offset = address & 0xFFFF;
    // Bank $7F follows $7E directly, so $7F0010 gives 0x10010. Bits above the 24-bit address are
    // ignored.
    if (bank == 0x7E || bank == 0x7F) return (bank - 0x7E) << 16 | offset;
    // A clear bit 6 selects banks $00-$3F and $80-$BF together; they show the same first 8 KB, so
    // $001FFF and $801FFF both give 0x1FFF.
    if ((bank & 0x40) == 0 && offset < 0x2000) return offset;
    throw std::out_of_range("not a work RAM address");
}

std::uint32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t offset,
                            std::size_t size) {
    std::uint32_t value = 0;
    // Going from the last byte down puts the first byte lowest: 34 12 gives 0x1234. The caller
    // must keep offset + size within the span, and a size above 4 loses the upper bytes.
    for (std::size_t n = size; n-- > 0;)
        value = value << 8 | bytes[offset + n];
    return value;
}

unsigned tile_pixel(std::span<const std::uint8_t> tile, unsigned x, unsigned y) {
    const unsigned mask = 0x80u >> x;
    // Each row takes two bytes in each half of the 32-byte tile, so row 3 uses bytes 6, 7, 22 and
    // 23. x and y must be below 8.
    const unsigned planes[] = {tile[2 * y], tile[2 * y + 1], tile[16 + 2 * y], tile[17 + 2 * y]};
    unsigned index = 0;
    for (unsigned p = 0; p < 4; ++p)
        index |= (planes[p] & mask) ? 1u << p : 0u;
    return index;
}

std::vector<std::uint16_t> read_text_palette(const std::filesystem::path& path) {
    std::istringstream lines(read_text(path));
    std::string line;
    for (int header = 0; header < 3; ++header)
        std::getline(lines, line);
    std::vector<std::uint16_t> colours;
    unsigned red, green, blue;
    // Reading stops at the end or at the first thing that is not a number. With components up to
    // 255, the line "255 128 8" gives 31 | 16 << 5 | 1 << 10, which is 0x061F; a larger component
    // would spill into its neighbour's bits.
    while (lines >> red >> green >> blue)
        colours.push_back(
            static_cast<std::uint16_t>((red >> 3) | (green >> 3) << 5 | (blue >> 3) << 10));
    return colours;
}

namespace {

std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
}

void require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(std::string("PNG: ") + what);
}

std::vector<std::uint8_t> inflate_stored(std::span<const std::uint8_t> stream) {
    // Six bytes are the two of the zlib header and the four of the Adler-32. The header read as a
    // big-endian number must be divisible by 31, as 0x7801 is (31 x 991).
    require(stream.size() >= 6 && stream[0] == 0x78 && (stream[0] << 8 | stream[1]) % 31 == 0,
            "bad zlib header");
    std::vector<std::uint8_t> raw;
    std::size_t position = 2;
    bool last = false;
    while (!last) {
        require(position + 5 <= stream.size(), "truncated block header");
        // Bits 1 and 2 of the block's first byte hold its type, zero for stored; bit 0 marks the
        // last block.
        require((stream[position] & 0x06) == 0, "not a stored block");
        last = stream[position] & 1;
        const unsigned length = stream[position + 1] | stream[position + 2] << 8;
        const unsigned complement = stream[position + 3] | stream[position + 4] << 8;
        // The length is stored twice, the second time with its bits inverted, so the two must give
        // 0xFFFF when combined: 0x0005 pairs with 0xFFFA.
        require((length ^ complement) == 0xFFFF, "bad block length");
        position += 5;
        require(position + length <= stream.size(), "truncated block");
        raw.insert(raw.end(), stream.begin() + position, stream.begin() + position + length);
        position += length;
    }
    // Exactly the checksum may remain after the last block, so trailing bytes are rejected and the
    // read below stays within the stream.
    require(position + 4 == stream.size(), "bad stream end");
    require(big_endian(stream, position) == adler32(raw), "bad Adler-32");
    return raw;
}

} // namespace

Frame decode_stored_png(std::span<const std::uint8_t> png) {
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    require(png.size() > 8 && std::equal(signature, signature + 8, png.begin()), "bad signature");
    std::map<std::string, std::vector<std::uint8_t>> chunks;
    std::vector<std::string> order;
    for (std::size_t position = 8; position < png.size();) {
        // A chunk is four bytes each of length, type and CRC around its data, 12 + length in
        // total. The fixed part is checked first because the length must be readable before it can
        // be used.
        require(position + 12 <= png.size(), "truncated chunk");
        const std::uint32_t length = big_endian(png, position);
        require(position + 12 + length <= png.size(), "truncated chunk");
        // The CRC covers the type and the data but not the length field, so the span starts at the
        // type.
        const auto typed = png.subspan(position + 4, 4 + length);
        require(big_endian(png, position + 8 + length) == crc32(typed), "bad CRC");
        const std::string type(typed.begin(), typed.begin() + 4);
        order.push_back(type);
        auto& data = chunks[type];
        // Chunks of one type are joined in file order, because a zlib stream may be split over
        // several IDAT chunks.
        data.insert(data.end(), typed.begin() + 4, typed.end());
        position += 12 + length;
    }
    require(!order.empty() && order.front() == "IHDR" && order.back() == "IEND", "bad chunk order");

    const auto& header = chunks["IHDR"];
    // The tests require eight bits per sample and zero for the compression, filter and interlace
    // methods.
    require(header.size() == 13 && header[8] == 8 && header[10] == 0 && header[11] == 0 &&
                header[12] == 0,
            "unsupported header");
    const unsigned colour_type = header[9];
    require(colour_type == 2 || colour_type == 3, "unsupported colour type");
    Frame frame{big_endian(header, 0), big_endian(header, 4), {}};
    const std::size_t pixel_size = colour_type == 2 ? 3 : 1;
    // A missing PLTE yields an empty palette here, so an indexed picture without one fails at its
    // first pixel. Adding the entry leaves the header reference valid, since map elements do not
    // move.
    const auto& palette = chunks["PLTE"];

    const auto raw = inflate_stored(chunks["IDAT"]);
    // Each row has one filter byte before its pixels: 256 x 224 in RGB needs 224 x 769 = 172256
    // bytes. The pixel reads below rely on this exact size.
    require(raw.size() == frame.height * (1 + frame.width * pixel_size), "bad image size");
    for (std::size_t p = 0; p < raw.size(); p += 1 + frame.width * pixel_size) {
        require(raw[p] == 0, "filtered scanline");
        for (unsigned x = 0; x < frame.width; ++x) {
            const std::uint8_t* pixel = &raw[p + 1 + x * pixel_size];
            if (colour_type == 3) {
                // Index 5 uses palette bytes 15 to 17, so the last of the three must exist.
                require(3u * *pixel + 2 < palette.size(), "index beyond the palette");
                pixel = &palette[3u * *pixel];
            }
            frame.pixels.push_back(std::uint32_t{pixel[0]} << 16 | pixel[1] << 8 | pixel[2]);
        }
    }
    return frame;
}

IndexedPicture read_indexed_png(const std::filesystem::path& path) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    // With no error handlers given, libpng reports a decoding error by jumping back to the setjmp
    // below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    IndexedPicture picture;
    std::vector<png_bytep> rows; // made before libpng may jump back over the code below
    std::string problem;
    if (info == nullptr) {
        problem = "libpng cannot start";
    } else if (setjmp(png_jmpbuf(png))) {
        problem = "libpng cannot decode it";
    } else {
        png_init_io(png, file.get());
        png_read_info(png, info);
        if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
            problem = "it has no palette";
        } else {
            png_set_packing(png); // one byte per index at any bit depth
            // Updates the row size to match the unpacked indices, which the one-byte-per-pixel
            // buffer below depends on.
            png_read_update_info(png, info);
            picture.width = png_get_image_width(png, info);
            picture.height = png_get_image_height(png, info);
            png_colorp colours = nullptr;
            int count = 0;
            // The colours belong to libpng, so they are copied before the read structure is
            // destroyed.
            png_get_PLTE(png, info, &colours, &count);
            for (int n = 0; n < count; ++n)
                picture.palette.push_back(std::uint32_t{colours[n].red} << 16 |
                                          colours[n].green << 8 | colours[n].blue);
            picture.indices.resize(std::size_t{picture.width} * picture.height);
            // The row pointers are taken after the resize, as a later reallocation would leave
            // them dangling.
            for (unsigned y = 0; y < picture.height; ++y)
                rows.push_back(&picture.indices[std::size_t{y} * picture.width]);
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
        }
    }
    // Success, a decoding error and a failed start all reach this call, so the structures are
    // released before an exception is thrown.
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (!problem.empty()) throw std::runtime_error(path.string() + ": " + problem);
    for (std::uint8_t index : picture.indices)
        if (index >= picture.palette.size())
            throw std::runtime_error(path.string() + ": an index beyond the palette");
    return picture;
}

::testing::AssertionResult shows_colours(const Frame& screen, unsigned width, unsigned height,
                                         const std::vector<std::uint16_t>& colour,
                                         const std::vector<bool>& selected) {
    // The size is compared first because the loops and the index into colour and selected assume
    // width x height entries.
    if (screen.width != width || screen.height != height)
        return ::testing::AssertionFailure()
               << "the screen is " << screen.width << " x " << screen.height;
    unsigned compared = 0;
    unsigned wrong = 0;
    std::ostringstream examples;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const std::size_t at = std::size_t{y} * width + x;
            if (!selected[at]) continue;
            ++compared;
            const std::uint16_t seen = snes_colour(screen.at(x, y));
            // The counter grows for each differing pixel, but only the first five are described.
            if (seen != colour[at] && ++wrong <= 5)
                examples << "\n  (" << x << ", " << y << ") shows $" << std::hex << seen
                         << ", expected $" << colour[at] << std::dec;
        }
    // An empty selection fails, since otherwise a part missing from the expected screen would pass
    // without a comparison.
    if (compared == 0) return ::testing::AssertionFailure() << "no pixel belongs to this part";
    if (wrong > 0)
        return ::testing::AssertionFailure()
               << wrong << " of " << compared << " pixels differ:" << examples.str();
    return ::testing::AssertionSuccess();
}

} // namespace snes_emu::support
