/*
 * Starts the built program as a separate process in a temporary directory and checks its exit
 * status, output and files. One suite converts a small image at each listed depth, compares the
 * results with stored golden files, and redraws from those same files. The other tests cover error
 * codes, refusals, font extraction with replies on standard input, and the example script.
 */
#include "process_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace pelkor {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TempDir;

const fs::path golden = GOLDEN_DIR;

std::string summary(int width, int depth, int mapped) {
    const std::string bitplanes = depth == 7 ? "8, mode 7" : std::to_string(depth);
    return "\nimage         : small (" + std::to_string(width) +
           "x16 pixels)\nclipped image : 3x2 tiles\nbitplanes     : " + bitplanes +
           "\ntiles used    : 6\nmapped tiles  : " + std::to_string(mapped) + "\n\n";
}

struct DepthCase {
    int depth;
    // Tiles left after duplicates are merged, out of 6 cells. It grows with the depth, from 3 at
    // two bitplanes to 5 at eight.
    int distinct;
};

class GoldenDepth : public testing::TestWithParam<DepthCase> {
  protected:
    static Bytes golden_file(int depth, const char* extension) {
        return test::read_file(golden / ("small_" + std::to_string(depth) + extension));
    }
    TempDir dir;
};

TEST_P(GoldenDepth, ConvertsTheSmallImageToTheGoldenFiles) {
    const auto [depth, distinct] = GetParam();
    dir.write("small.raw", test::read_file(golden / "small.raw"));
    dir.write("small.pal", test::read_file(golden / "small.pal"));
    const test::ProcessRun run = test::run_pelkor_process(dir, "small 20 " + std::to_string(depth));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, test::banner() + summary(20, depth, distinct));
    for (const char* extension : {".chr", ".map", ".rgb"})
        EXPECT_EQ(dir.read(std::string("small") + extension), golden_file(depth, extension))
            << extension;
}

// Needs no raw image or palette. The map stores whole tiles, so the width comes back as 3 x 8 = 24
// rather than the 20 given at conversion.
TEST_P(GoldenDepth, RedrawsTheGoldenFiles) {
    const auto [depth, distinct] = GetParam();
    for (const char* extension : {".chr", ".map", ".rgb"})
        dir.write(std::string("small") + extension, golden_file(depth, extension));
    const test::ProcessRun run =
        test::run_pelkor_process(dir, "-r small 0 " + std::to_string(depth));
    ASSERT_EQ(run.status, 0) << run.output;
    // The depth comes from the colour count: Mode 7 files hold 256 colours.
    EXPECT_EQ(run.output, test::banner() + summary(24, depth, distinct));
}

// Depths 3, 5 and 6 are expected to be kept as given, although the usage text names only 2, 4, 8
// and 7.
INSTANTIATE_TEST_SUITE_P(Depths, GoldenDepth,
                         testing::Values(DepthCase{2, 3}, DepthCase{3, 4}, DepthCase{4, 4},
                                         DepthCase{5, 4}, DepthCase{6, 4}, DepthCase{8, 5},
                                         DepthCase{7, 5}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and each must be unique.
                             return "depth" + std::to_string(info.param.depth);
                         });

class Process : public testing::Test {
  protected:
    void add_small_image() {
        dir.write("img.raw", test::read_file(golden / "small.raw"));
        dir.write("img.pal", test::read_file(golden / "small.pal"));
    }
    TempDir dir;
};

TEST_F(Process, ExitStatusIsTheRunTimeErrorCode) {
    test::ProcessRun run = test::run_pelkor_process(dir, "img 20 4");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, test::banner() + "Runtime error 2\n");

    add_small_image();
    // Opening /dev/full works but writing to it fails, so the run ends at the tile file, before
    // the map is written.
    fs::create_symlink("/dev/full", dir.path() / "img.chr");
    run = test::run_pelkor_process(dir, "img 20 4");
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.output, test::banner() + "Runtime error 101\n");
    EXPECT_FALSE(dir.exists("img.map"));

    // The run before left a regular file here, which must go before a directory can take its name.
    // The colour file is opened ahead of the tile file, so the run stops with EISDIR although
    // img.chr still leads to /dev/full.
    fs::remove(dir.path() / "img.rgb");
    fs::create_directory(dir.path() / "img.rgb");
    run = test::run_pelkor_process(dir, "img 20 4");
    EXPECT_EQ(run.status, EISDIR);
    EXPECT_EQ(run.output, test::banner() + "Runtime error " + std::to_string(EISDIR) + "\n");
}

TEST_F(Process, RefusalsExitNonZero) {
    add_small_image();
    const test::ProcessRun run = test::run_pelkor_process(dir, "img 400 4");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              test::banner() + "pelkor: x-width 400 does not fit the canvas (1 to 320 pixels)\n");
    EXPECT_FALSE(dir.exists("img.chr"));
    EXPECT_FALSE(dir.exists("img.map"));
}

TEST_F(Process, FontModeReadsItsRepliesFromStandardInput) {
    // Two glyphs of colour 1, 2 and 3 columns wide, then eight blank columns.
    const int width = 2 + 1 + 3 + 8;
    Bytes raw;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < width; ++x)
            raw.push_back(x < 2 || (x >= 3 && x < 6) ? 1 : 0);
    dir.write("fnt.raw", raw);
    dir.write("fnt.pal", test::bytes_of("a\nb\nc\n0 0 0\n255 255 255\n"));
    // Three images need only two keys: '!' and 'A' name the glyphs, while the blank stretch is
    // taken as a space without asking. The y answers the question about centring.
    const test::ProcessRun run = test::run_pelkor_process(dir, "-f8 fnt 14 2", "!\nA\ny\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, test::banner() +
                              "size: 2x8\nPress match key for image #0\nblank to skip\n"
                              "size: 3x8\nPress match key for image #1\nblank to skip\n"
                              "size: 0x8\nImage #2 is a space\n"
                              "Center images (y/n)? \n0\n16\n"
                              "\nimage         : fnt (14x8 pixels)\nclipped image : 1x1 tiles\n"
                              "bitplanes     : 2\ntiles used    : 16\nmapped tiles  : 16\n\n");
    // 128 tile words, then 128 width bytes from offset 256. '!' is code 33, so its tile number
    // sits at byte 66, low byte first, and its width at byte 289.
    Bytes fnt(384, 0);
    fnt[2 * '!'] = 1;
    fnt[2 * 'A'] = 2;
    fnt[256 + ' '] = 4;
    fnt[256 + '!'] = 2;
    fnt[256 + 'A'] = 3;
    EXPECT_EQ(dir.read("fnt.fnt"), fnt);
    const Bytes chr = dir.read("fnt.chr");
    ASSERT_EQ(chr.size(), 16u * 16);
    EXPECT_EQ(chr[16 * 1], 0x18); // '!' centred: 2 of 8 columns, offset 3
    // Five spare columns do not split evenly: two go to the left and three to the right, giving
    // 00111000.
    EXPECT_EQ(chr[16 * 2], 0x38); // 'A': 3 columns, offset 2
}

TEST_F(Process, TheBundledArtConverts) {
    const fs::path out = dir.path() / "out";
    // The single quotes keep paths with spaces whole. The log lies beside the output directory,
    // not in it.
    const std::string command = "sh '" EXAMPLES_DIR "/convert.sh' '" PELKOR_PATH "' '" +
                                out.string() + "' > '" + (dir.path() / "log.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name :
         {"picture.chr", "picture.map", "picture.rgb", "font.chr", "font.rgb", "font.fnt"})
        EXPECT_TRUE(fs::exists(out / name)) << name;
    EXPECT_EQ(fs::file_size(out / "picture.rgb"), 32u);
    EXPECT_EQ(fs::file_size(out / "font.fnt"), 384u);
    const Bytes fnt = test::read_file(out / "font.fnt");
    // A letter that was not extracted would keep width 0, as the unnamed characters do in the font
    // test above.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        EXPECT_GT(fnt[256 + letter], 0) << letter;
    EXPECT_FALSE(fs::exists(out / "picture.raw"));
}

} // namespace
} // namespace pelkor
