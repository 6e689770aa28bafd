// The game example, built by examples/build-game.sh with the vorn and pelkor of this build and
// run in an emulator core with scripted joypad input: where the walker goes, in work RAM and on
// the screen, and that the screen shows the PNG art pixel for pixel.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "retro_core.hpp"
#include "test_support.hpp"

namespace snes_emu {
namespace {

namespace fs = std::filesystem;
using support::little_endian;
using support::tile_pixel;

constexpr unsigned screen_width = 256;
constexpr unsigned screen_height = 224;
constexpr unsigned sprite_side = 16;
constexpr std::string_view title = "A WALK IN THE PARK";

struct Position {
    unsigned x;
    unsigned y;
    bool operator==(const Position&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Position& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

// A run with a joypad script: the walker's position after each stop (frames run from the
// start), and the last frame.
struct Walk {
    std::vector<Position> positions;
    Frame screen;
};

// What the screen must show, as SNES colours, and which part each pixel belongs to.
struct ExpectedScreen {
    enum class Part { park, title, walker };
    std::vector<std::uint16_t> colour = std::vector<std::uint16_t>(screen_width * screen_height);
    std::vector<Part> part = std::vector<Part>(screen_width * screen_height, Part::park);
};

// The first walk: half a second of nothing, then Right for 30 frames and Down for 20.
const std::string first_script = "30-59:right,60-79:down";
constexpr unsigned first_stops[] = {30, 60, 100};

class Game : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch = new support::ScratchDir;
        try {
            build_game();
            if (failure.empty()) first_walk = walk(first_script, first_stops);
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
        if (found == symbols.end()) throw std::runtime_error(name + " is not in game.sym");
        return found->second;
    }

    static Position start() { return {symbol("START_X"), symbol("START_Y")}; }

    static Walk walk(const std::string& script, std::span<const unsigned> stops) {
        RetroCore core(configured_core_path());
        core.load_rom((out() / "game.smc").string());
        core.set_joypad_script(parse_joypad_script(script));
        Walk result;
        for (unsigned stop : stops) {
            core.run_frames(stop - core.frames_run());
            const auto ram = core.work_ram();
            if (ram.empty()) throw std::runtime_error("the core shows no work RAM");
            result.positions.push_back(
                {little_endian(ram, support::work_ram_offset(symbol("PLAYER_X")), 2),
                 little_endian(ram, support::work_ram_offset(symbol("PLAYER_Y")), 2)});
        }
        result.screen = native_resolution(core.frame());
        return result;
    }

    static ExpectedScreen expected_screen(Position walker);

    static inline support::ScratchDir* scratch = nullptr;
    static inline std::string failure;
    static inline std::string skip_reason;
    static inline std::map<std::string, std::uint32_t> symbols;
    static inline Walk first_walk;

  private:
    static void build_game() {
        failure = support::build_example(BUILD_GAME_SCRIPT, VORN_PATH, PELKOR_PATH, BINARY_DIR,
                                         out(), out() / "build.log");
        if (failure.empty()) symbols = support::read_symbol_file(out() / "game.sym");
    }
};

// The park comes straight from its PNG, the walker from its sprite sheet (colour 0 is
// transparent) and the title from the font that pelkor extracted, a glyph to a map cell.
ExpectedScreen Game::expected_screen(Position walker) {
    ExpectedScreen screen;
    const auto park = support::read_indexed_png(fs::path(GAME_ART_DIR) / "park.png");
    if (park.width != screen_width || park.height != screen_height)
        throw std::runtime_error("park.png is not as large as the screen");
    for (unsigned y = 0; y < screen_height; ++y)
        for (unsigned x = 0; x < screen_width; ++x)
            screen.colour[y * screen_width + x] = snes_colour(park.colour_at(x, y));

    const auto font = support::read_bytes(out() / "font.fnt");
    const auto glyphs = support::read_bytes(out() / "font.chr");
    const auto font_colours = support::read_bytes(out() / "font.rgb");
    const unsigned left = 8 * symbol("TEXT_COL");
    const unsigned top = 8 * symbol("TEXT_ROW");
    for (std::size_t n = 0; n < title.size(); ++n) {
        const unsigned code = title[n] & 0x7F;
        if (font.at(256 + code) == 0) continue; // no glyph: an empty cell
        const auto tile = std::span(glyphs).subspan(32 * little_endian(font, 2 * code, 2), 32);
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 0; x < 8; ++x) {
                const unsigned index = tile_pixel(tile, x, y);
                if (index == 0) continue;
                const std::size_t at = (top + y) * screen_width + left + 8 * n + x;
                screen.colour.at(at) =
                    static_cast<std::uint16_t>(little_endian(font_colours, 2 * index, 2));
                screen.part.at(at) = ExpectedScreen::Part::title;
            }
    }

    const auto sheet = support::read_indexed_png(fs::path(GAME_ART_DIR) / "walker.png");
    for (unsigned y = 0; y < sprite_side; ++y)
        for (unsigned x = 0; x < sprite_side; ++x) {
            if (sheet.index_at(x, y) == 0) continue;
            const std::size_t at = (walker.y + y) * screen_width + walker.x + x;
            screen.colour.at(at) = snes_colour(sheet.colour_at(x, y));
            screen.part.at(at) = ExpectedScreen::Part::walker;
        }
    return screen;
}

// Compares the pixels of one part of the screen; lists the first few that differ.
::testing::AssertionResult shows(const Frame& screen, const ExpectedScreen& expected,
                                 ExpectedScreen::Part part) {
    return support::shows_part(screen, screen_width, screen_height, expected, part);
}

TEST_F(Game, WalksOnePixelForEveryFrameADirectionIsHeld) {
    const Position from = start();
    const Position expected[] = {
        from,                       // no button yet
        {from.x + 30, from.y},      // 30 frames of Right
        {from.x + 30, from.y + 20}, // then 20 of Down, then 20 of nothing
    };
    ASSERT_EQ(first_walk.positions.size(), std::size(expected));
    for (std::size_t n = 0; n < std::size(expected); ++n)
        EXPECT_EQ(first_walk.positions[n], expected[n]) << "after " << first_stops[n] << " frames";
}

// Held long enough, the walker stops at the edges, and the sprite is drawn there too.
TEST_F(Game, StopsAtTheEdgesOfTheScreen) {
    const struct {
        const char* script;
        Position end;
    } walks[] = {
        {"30-169:left+up,100-109:a+b+start", {0, 0}}, // the other buttons do nothing
        {"30-169:right+down", {screen_width - sprite_side, screen_height - sprite_side}},
    };
    constexpr unsigned stops[] = {180};
    for (const auto& w : walks) {
        SCOPED_TRACE(w.script);
        const Walk walked = walk(w.script, stops);
        EXPECT_EQ(walked.positions.at(0), w.end);
        EXPECT_TRUE(shows(walked.screen, expected_screen(w.end), ExpectedScreen::Part::walker));
    }
}

// Several sub-palettes and tiles kept once for their mirror images: the comparisons of the
// screen below check all of them.
TEST_F(Game, ParkIsConvertedWithSeveralPalettesAndMirroredTiles) {
    const auto map = support::read_bytes(out() / "park.map");
    ASSERT_EQ(map.size(), 2u * 32 * 28) << "one word per cell of a 32 x 28 map";
    std::set<unsigned> palettes;
    unsigned flips[4] = {};
    for (std::size_t at = 0; at < map.size(); at += 2) {
        const unsigned word = little_endian(map, at, 2);
        palettes.insert(word >> 10 & 7);
        ++flips[word >> 14];
    }
    EXPECT_GE(palettes.size(), 3u);
    EXPECT_GT(flips[1], 0u) << "mirrored left to right";
    EXPECT_GT(flips[2], 0u) << "mirrored top to bottom";
    EXPECT_GT(flips[3], 0u) << "mirrored both ways";
}

TEST_F(Game, ShowsTheParkPixelForPixelAsThePngDrawsIt) {
    EXPECT_TRUE(shows(first_walk.screen, expected_screen(first_walk.positions.back()),
                      ExpectedScreen::Part::park));
}

TEST_F(Game, ShowsTheWalkerWhereItWent) {
    EXPECT_TRUE(shows(first_walk.screen, expected_screen(first_walk.positions.back()),
                      ExpectedScreen::Part::walker));
}

TEST_F(Game, WritesTheTitleInTheFont) {
    EXPECT_TRUE(shows(first_walk.screen, expected_screen(first_walk.positions.back()),
                      ExpectedScreen::Part::title));
}

// The screenshot tool runs the same script in a process of its own.
TEST_F(Game, ShowsTheSameFrameInTheScreenshotOfAFreshProcess) {
    const fs::path png = out() / "shot.png";
    const std::string command = support::shell_quoted(SNES_SHOT_PATH) + " --input " +
                                support::shell_quoted(first_script) + " " +
                                support::shell_quoted((out() / "game.smc").string()) + " " +
                                std::to_string(first_stops[std::size(first_stops) - 1]) + " " +
                                support::shell_quoted(png.string());
    ASSERT_EQ(support::run_shell(command, out() / "shot.log"), 0)
        << support::read_text(out() / "shot.log");
    const Frame saved = support::decode_stored_png(support::read_bytes(png));
    ASSERT_EQ(saved.pixels.size(), first_walk.screen.pixels.size());
    std::size_t differing = 0;
    for (std::size_t n = 0; n < saved.pixels.size(); ++n)
        differing += saved.pixels[n] != first_walk.screen.pixels[n];
    EXPECT_EQ(differing, 0u) << "pixels differ from the frame of this process";
}

// The art in the tree is what its program draws: a change to one without the other fails here.
TEST(GameArt, IsWhatMakeArtDraws) {
    const support::ScratchDir scratch;
    const fs::path log = scratch.path() / "make_art.log";
    ASSERT_EQ(support::run_shell("cd " + support::shell_quoted(scratch.path().string()) + " && " +
                                     support::shell_quoted(GAME_ART_PATH),
                                 log),
              0)
        << support::read_text(log);
    for (const char* name : {"park.png", "walker.png"}) {
        SCOPED_TRACE(name);
        const auto drawn = support::read_indexed_png(scratch.path() / name);
        const auto kept = support::read_indexed_png(fs::path(GAME_ART_DIR) / name);
        EXPECT_EQ(drawn.width, kept.width);
        EXPECT_EQ(drawn.height, kept.height);
        EXPECT_EQ(drawn.palette, kept.palette);
        EXPECT_TRUE(drawn.indices == kept.indices) << "the pixels differ";
    }
}

} // namespace
} // namespace snes_emu
