// The .raw path keeps its console and files, and says on standard error what it loses.
#include "run_error.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace pelkor {
namespace {

using test::Bytes;

// Three header lines come before the colours.
const std::string black_and_white = "a\nb\nc\n0 0 0\n255 255 255\n";

// Sets just the second pixel, so the image needs at least two. The cast comes first so that the
// product is computed as size_t.
Bytes raw_of(int width, int height, std::uint8_t colour) {
    Bytes raw(static_cast<std::size_t>(width) * height, 0);
    raw[1] = colour;
    return raw;
}

// 320 x 200 pixels, every tile distinct.
Bytes thousand_tiles() {
    Bytes raw(320 * 200, 0);
    for (int tile = 0; tile < 1000; ++tile) {
        // Tile 41 is row 1, column 1 of the 40-tile rows, so its corner is at 8 * 320 + 8 = 2568.
        const std::size_t corner = (8 * (tile / 40)) * 320 + 8 * (tile % 40);
        raw[corner] = static_cast<std::uint8_t>(tile % 256);
        // The two corner pixels together encode the tile number: 257 gives 1 and 2. The added 1
        // keeps this pixel nonzero, so tile 0 is not blank.
        raw[corner + 1] = static_cast<std::uint8_t>(tile / 256 + 1);
    }
    return raw;
}

// One run and the exact text expected on standard error, empty when nothing is lost. The name
// becomes part of the test name, so it must be unique and made of letters, digits or underscores.
struct LossCase {
    const char* name;
    std::vector<std::string> arguments;
    Bytes raw;
    std::string errors;
};

class LostData : public testing::TestWithParam<LossCase> {};

TEST_P(LostData, IsNamedOnStandardErrorWithTheSameConsoleAndStatus) {
    const LossCase& loss = GetParam();
    test::MemoryRun run;
    run.files.files["img.pal"] = test::bytes_of(black_and_white);
    run.files.files["img.raw"] = loss.raw;
    run.run(loss.arguments);
    EXPECT_EQ(run.status, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // no warning may slip into the console before the summary.
    EXPECT_EQ(run.console.rfind(test::banner() + "\nimage         : img (", 0), 0u) << run.console;
    EXPECT_EQ(run.errors, loss.errors);
}

// Colour 15 is the highest that fits 4 bitplanes, so the first case is silent and 17 is not. The
// last case needs more than 256 distinct tiles, since eight bits cannot number them.
INSTANTIATE_TEST_SUITE_P(
    Cases, LostData,
    testing::Values(
        LossCase{"NothingLost", {"img", "8", "4"}, raw_of(8, 8, 15), ""},
        LossCase{"ColoursFolded",
                 {"img", "8", "4"},
                 raw_of(8, 8, 17),
                 "pelkor: warning: img.raw: colours 16 and above are folded into 4 bitplanes\n"},
        LossCase{"PlanesDropped",
                 {"img", "8", "5"},
                 raw_of(8, 8, 3),
                 "pelkor: warning: 5 bitplanes are written as 2: img.chr keeps planes 0 and 1 "
                 "only\n"},
        LossCase{"ModeSevenTileNumbersCut",
                 {"img", "320", "7"},
                 thousand_tiles(),
                 "pelkor: warning: 1000 distinct tiles in Mode 7: img.map keeps only the low 8 "
                 "bits of each tile number\n"}),
    [](const auto& info) { return info.param.name; });

TEST(RawPathMessages, ACutNameAndARunTimeErrorAreExplained) {
    test::MemoryRun run;
    // No files are supplied, so the run stops at the palette. The cut name shows up in the error
    // too, after the warning that explains it.
    run.run({"art/background", "64", "4"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.console, test::banner() + "Runtime error 2\n");
    EXPECT_EQ(run.errors, "pelkor: warning: image name art/background is cut to 8 characters: "
                          "art/back\npelkor: cannot open art/back.pal: No such file or "
                          "directory\n");
}

TEST(RawPathMessages, RefusalsComeBeforeAnyFileIsWrittenAndEchoTheWidthGiven) {
    // The first case fails on the width alone, the second by one row: 8 * 201 pixels at width 8.
    // The palette is valid in both, so a missing img.rgb shows that the size check came before the
    // palette was written.
    for (const auto& [width, raw, message] :
         std::vector<std::tuple<std::string, Bytes, std::string>>{
             {"99999", Bytes(64, 0), "x-width 99999 does not fit the canvas (1 to 320 pixels)"},
             {"8", Bytes(8 * 201, 0),
              "image of 201 rows at x-width 8 does not fit the canvas (at most 200 rows)"}}) {
        test::MemoryRun run;
        run.files.files["img.pal"] = test::bytes_of(black_and_white);
        run.files.files["img.raw"] = raw;
        run.run({"img", width, "4"});
        EXPECT_EQ(run.status, refusal_status);
        EXPECT_EQ(run.console, test::banner() + "pelkor: " + message + "\n");
        EXPECT_EQ(run.files.files.count("img.rgb"), 0u) << message;
    }
}

} // namespace
} // namespace pelkor
