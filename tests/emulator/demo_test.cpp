// The bundled demo, built by examples/build-demo.sh with the vorn and pelkor of this build and
// run for one second in an emulator core: what it leaves in work RAM and what it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <sstream>
#include <string_view>

#include "png_writer.hpp"
#include "retro_core.hpp"
#include "test_support.hpp"

namespace snes_emu {
namespace {

namespace fs = std::filesystem;
using support::little_endian;
using support::tile_pixel;

constexpr unsigned frames_run = 60; // one second of NTSC video
constexpr unsigned screen_width = 256;
constexpr unsigned screen_height = 224;
constexpr std::string_view message = "BUILT WITH VORN AND PELKOR!";

struct DemoRun {
    std::vector<std::uint8_t> ram;
    Frame screen;
};

DemoRun run_rom(const fs::path& rom) {
    RetroCore core(configured_core_path());
    core.load_rom(rom.string());
    core.run_frames(frames_run);
    const auto ram = core.work_ram();
    return {{ram.begin(), ram.end()}, native_resolution(core.frame())};
}

// What the screen must show, as SNES colours, and which part each pixel belongs to.
struct ExpectedScreen {
    enum class Part { backdrop, picture, text };
    std::vector<std::uint16_t> colour = std::vector<std::uint16_t>(screen_width * screen_height);
    std::vector<Part> part = std::vector<Part>(screen_width * screen_height, Part::backdrop);
    unsigned glyph_pixels = 0;
};

class Demo : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch = new support::ScratchDir;
        try {
            build_demo();
            if (failure.empty()) first_run = run_rom(out() / "demo.smc");
        } catch (const CoreUnavailable& missing) {
            skip_reason = missing.what();
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }

    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(failure.empty()) << failure;
        if (!skip_reason.empty()) GTEST_SKIP() << "the emulator core cannot run: " << skip_reason;
    }

    static const fs::path& out() { return scratch->path(); }

    static std::uint32_t symbol(const std::string& name) {
        const auto found = symbols.find(name);
        if (found == symbols.end()) {
            ADD_FAILURE() << name << " is not in demo.sym";
            return 0;
        }
        return found->second;
    }

    // The `size`-byte little-endian value the first run left at the address of a symbol.
    static std::uint32_t ram_value(const std::string& name, std::size_t size) {
        return little_endian(first_run.ram, support::work_ram_offset(symbol(name)), size);
    }

    static ExpectedScreen expected_screen();

    static inline support::ScratchDir* scratch = nullptr;
    static inline std::string failure;
    static inline std::string skip_reason;
    static inline std::map<std::string, std::uint32_t> symbols;
    static inline DemoRun first_run;

  private:
    static void build_demo() {
        failure = support::build_example(BUILD_DEMO_SCRIPT, VORN_PATH, PELKOR_PATH, BINARY_DIR,
                                         out(), out() / "build.log");
        if (failure.empty()) symbols = support::read_symbol_file(out() / "demo.sym");
    }
};

// The picture comes straight from the bundled art (its image and palette files), the text from
// the font that pelkor extracted, laid out glyph after glyph with one blank column between
// them and centred on the line.
ExpectedScreen Demo::expected_screen() {
    ExpectedScreen screen;
    const auto picture_colours = support::read_bytes(out() / "picture.rgb");
    const std::uint16_t backdrop = static_cast<std::uint16_t>(little_endian(picture_colours, 0, 2));
    std::fill(screen.colour.begin(), screen.colour.end(), backdrop);

    const auto raw = support::read_bytes(fs::path(ART_DIR) / "picture.raw");
    const auto palette = support::read_text_palette(fs::path(ART_DIR) / "picture.pal");
    const auto map = support::read_bytes(out() / "picture.map");
    const unsigned width = 8u * map.at(0);
    const unsigned height = 8u * map.at(1);
    const unsigned left = 8 * symbol("PIC_COL");
    const unsigned top = 8 * symbol("PIC_ROW");
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const std::size_t source = std::size_t{y} * width + x;
            const std::size_t at = (top + y) * screen_width + left + x;
            screen.colour.at(at) = palette.at(source < raw.size() ? raw[source] : 0);
            screen.part.at(at) = ExpectedScreen::Part::picture;
        }

    const auto font = support::read_bytes(out() / "font.fnt");
    const auto glyphs = support::read_bytes(out() / "font.chr");
    const auto font_colours = support::read_bytes(out() / "font.rgb");
    const auto glyph_width = [&](char c) { return font.at(256 + (c & 0x7F)); };
    unsigned line_width = 0;
    for (char c : message)
        line_width += glyph_width(c) > 0 ? glyph_width(c) + 1 : 0;
    const unsigned start = (screen_width + 1 - line_width) / 2; // the last blank column is no width
    const unsigned text_top = 8 * symbol("TEXT_ROW");
    for (unsigned y = 0; y < 8; ++y) {
        std::vector<unsigned> line(screen_width + 8, 0); // glyphs are ORed, as tiles are
        unsigned pen = start;
        for (char c : message) {
            if (glyph_width(c) == 0) continue;
            const unsigned tile = little_endian(font, 2 * (c & 0x7F), 2);
            const auto pixels = std::span(glyphs).subspan(32 * tile, 32);
            for (unsigned x = 0; x < 8; ++x)
                line.at(pen + x) |= tile_pixel(pixels, x, y);
            pen += glyph_width(c) + 1;
        }
        for (unsigned x = 0; x < screen_width; ++x) {
            const std::size_t at = (text_top + y) * screen_width + x;
            screen.part.at(at) = ExpectedScreen::Part::text;
            if (line[x] != 0) {
                screen.colour.at(at) =
                    static_cast<std::uint16_t>(little_endian(font_colours, 2 * line[x], 2));
                ++screen.glyph_pixels;
            }
        }
    }
    return screen;
}

// Compares the pixels of one part of the screen; lists the first few that differ.
::testing::AssertionResult shows(const Frame& screen, const ExpectedScreen& expected,
                                 ExpectedScreen::Part part) {
    return support::shows_part(screen, screen_width, screen_height, expected, part);
}

TEST_F(Demo, RunsItsComputationsToTheEnd) {
    EXPECT_EQ(ram_value("RES_DONE", 2), 0xC0DEu);
}

TEST_F(Demo, MultipliesSixteenBitNumbersByShiftAndAdd) {
    EXPECT_EQ(ram_value("RES_PRODUCT1", 4), 1234u * 5678u);
    EXPECT_EQ(ram_value("RES_PRODUCT2", 4), 0xFFFFu * 0xFFFFu); // every partial sum carries
}

TEST_F(Demo, ReadsATableInAnotherBankWithLongIndexedAddressing) {
    const unsigned primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
    EXPECT_EQ(symbol("PRIMES") >> 16, 1u) << "the table belongs in bank 1";
    EXPECT_EQ(ram_value("RES_LOOKUP", 2), primes[9]);
    EXPECT_EQ(ram_value("RES_SUM", 2), std::accumulate(std::begin(primes), std::end(primes), 0u));
    // $7EFFF0 indexed by $11 is $7F0001: the index carries into the next bank.
    EXPECT_EQ(first_run.ram.at(support::work_ram_offset(0x7F0001)), 0x5A);
    EXPECT_EQ(ram_value("RES_CROSS", 1), 0x5Au);
}

TEST_F(Demo, CallsSubroutinesInItsOwnBankAndInAnother) {
    EXPECT_EQ(symbol("MULTIPLY") >> 16, 0u);    // JSR and RTS
    EXPECT_EQ(symbol("FAR_ROUTINE") >> 16, 1u); // JSL and RTL
    EXPECT_EQ(ram_value("RES_FARBANK", 1), 1u);
    EXPECT_EQ(ram_value("RES_FARWORD", 2), 2u * 0x1234u) << "read through the data bank register";
}

TEST_F(Demo, ComputesInTheWidthsThatRepAndSepSelect) {
    const struct {
        const char* name;
        std::size_t size;
        std::uint32_t value;
    } results[] = {
        {"RES_ADD8", 1, 0x15},    // $F0 + $25 in 8 bits ...
        {"RES_CARRY8", 1, 1},     // ... carries
        {"RES_ADD16", 2, 0x115},  // and keeps its ninth bit in 16 bits
        {"RES_MIXED", 2, 0xFF12}, // an 8-bit store over a 16-bit one changes one byte
        {"RES_X8", 1, 0x01},      // $FE + 3 in an 8-bit index register wraps
        {"RES_X16", 2, 0x101},    // and does not in a 16-bit one
    };
    for (const auto& result : results)
        EXPECT_EQ(ram_value(result.name, result.size), result.value) << result.name;
}

TEST_F(Demo, MovesABlockFromRomIntoWorkRam) {
    constexpr std::string_view moved = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG";
    const std::size_t start = support::work_ram_offset(symbol("MOVED"));
    const std::string_view in_ram(reinterpret_cast<const char*>(&first_run.ram.at(start)),
                                  moved.size());
    EXPECT_EQ(in_ram, moved);
    EXPECT_EQ(ram_value("RES_MOVE_END", 2), (symbol("MOVED") & 0xFFFF) + moved.size());
}

TEST_F(Demo, CountsOneVerticalBlankInterruptPerFrame) {
    const std::uint32_t frames = ram_value("FRAMES", 2);
    EXPECT_GE(frames, frames_run - 10) << "the set-up takes a few frames, not more";
    EXPECT_LE(frames, frames_run);
}

TEST_F(Demo, ShowsThePictureInItsConvertedColours) {
    EXPECT_TRUE(shows(first_run.screen, expected_screen(), ExpectedScreen::Part::picture));
}

TEST_F(Demo, WritesTheLineOfTextInTheProportionalFont) {
    const ExpectedScreen expected = expected_screen();
    ASSERT_GT(expected.glyph_pixels, 10 * message.size()) << "the font has no glyphs";
    EXPECT_TRUE(shows(first_run.screen, expected, ExpectedScreen::Part::text));
}

TEST_F(Demo, ShowsTheBackdropEverywhereElse) {
    EXPECT_TRUE(shows(first_run.screen, expected_screen(), ExpectedScreen::Part::backdrop));
}

// Power-on leaves random values in video memory and the video registers, different in every
// process; a program that sets up everything it shows looks the same every time. The screenshot
// tool runs the ROM in a process of its own.
TEST_F(Demo, ShowsTheSameFrameInTheScreenshotOfAFreshProcess) {
    const fs::path png = out() / "shot.png";
    const std::string command = support::shell_quoted(SNES_SHOT_PATH) + " " +
                                support::shell_quoted((out() / "demo.smc").string()) + " " +
                                std::to_string(frames_run) + " " +
                                support::shell_quoted(png.string());
    ASSERT_EQ(support::run_shell(command, out() / "shot.log"), 0)
        << support::read_text(out() / "shot.log");
    const Frame saved = support::decode_stored_png(support::read_bytes(png));
    ASSERT_EQ(saved.pixels.size(), first_run.screen.pixels.size());
    std::size_t differing = 0;
    for (std::size_t n = 0; n < saved.pixels.size(); ++n)
        differing += saved.pixels[n] != first_run.screen.pixels[n];
    EXPECT_EQ(differing, 0u) << "pixels differ from the frame of this process";
}

// Built with --fix-checksum, the ROM is padded to the size its cartridge block declares and
// carries a checksum that sums the whole image (and its complement); it runs as before.
TEST_F(Demo, RunsTheSameWithAFixedChecksum) {
    const std::string command = "cd " + support::shell_quoted(out().string()) + " && " +
                                support::shell_quoted(VORN_PATH) +
                                " --fix-checksum -s -o fixed.bin demo.asm";
    ASSERT_EQ(support::run_shell(command, out() / "fixed.log"), 0)
        << support::read_text(out() / "fixed.log");
    const auto image = support::read_bytes(out() / "fixed.bin");
    ASSERT_GE(image.size(), 0x8000u);
    EXPECT_EQ(image.size() & (image.size() - 1), 0u) << "not a power of two: " << image.size();
    const std::uint32_t complement = little_endian(image, 0x7FDC, 2);
    const std::uint32_t checksum = little_endian(image, 0x7FDE, 2);
    EXPECT_EQ(complement ^ checksum, 0xFFFFu);
    const std::uint32_t sum = std::accumulate(image.begin(), image.end(), 0u) & 0xFFFF;
    EXPECT_EQ(sum, checksum);

    const DemoRun fixed = run_rom(out() / "fixed.smc");
    std::size_t differing = 0;
    for (std::size_t n = 0; n < fixed.screen.pixels.size(); ++n)
        differing += fixed.screen.pixels[n] != first_run.screen.pixels[n];
    EXPECT_EQ(differing, 0u) << "pixels differ from the frame of the unpadded ROM";
    EXPECT_EQ(little_endian(fixed.ram, support::work_ram_offset(symbol("RES_PRODUCT1")), 4),
              ram_value("RES_PRODUCT1", 4));
}

} // namespace
} // namespace snes_emu
