// Runs pelkor under a pseudo-terminal, where it picks the terminal preview, and checks what
// reached the terminal.

#include "png_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelkor {
namespace {

using test::TempDir;

struct TerminalRun {
    int status = -1;
    std::string output;
};

// The terminal preview shows the cursor just before it waits for a reply.
const std::string waiting = "\x1b[?25h";
const std::string restored = "\x1b[0m\x1b[?25h\x1b[?1049l";

// Starts pelkor on a terminal of `size` and types the replies in turn, each when the preview
// waits for one (Enter on a terminal sends a carriage return).
TerminalRun run_on_terminal(const TempDir& dir, std::vector<const char*> arguments, winsize size,
                            const std::vector<std::string>& replies = {}) {
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        arguments.insert(arguments.begin(), PELKOR_PATH);
        arguments.push_back(nullptr);
        execv(PELKOR_PATH, const_cast<char* const*>(arguments.data()));
        _exit(127);
    }
    TerminalRun run;
    std::size_t typed = 0;
    std::size_t searched_up_to = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0) continue;
        char buffer[4096];
        const ssize_t count = read(master, buffer, sizeof buffer);
        if (count <= 0) break; // EIO once the child has closed the terminal
        run.output.append(buffer, static_cast<std::size_t>(count));
        std::size_t found = 0;
        while (typed < replies.size() &&
               (found = run.output.find(waiting, searched_up_to)) != std::string::npos) {
            const std::string keys = replies[typed++] + "\r";
            if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
            searched_up_to = found + waiting.size();
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// What reached the terminal after the preview gave it back.
std::string after_preview(const TerminalRun& run) {
    const std::size_t end = run.output.rfind(restored);
    return end == std::string::npos ? "(terminal not restored)"
                                    : run.output.substr(end + restored.size());
}

std::string rgb_text(int red, int green, int blue) {
    return std::to_string(red) + ";" + std::to_string(green) + ";" + std::to_string(blue);
}

// The colour sequence of a cell whose top and bottom halves show these colours.
std::string two_colours(const std::string& top, const std::string& bottom) {
    return "\x1b[38;2;" + top + ";48;2;" + bottom + "m";
}

std::string cell_colour(int red, int green, int blue) {
    return two_colours(rgb_text(red, green, blue), rgb_text(red, green, blue));
}

const std::string block = "\xe2\x96\x80";

// Wide and tall enough for one canvas pixel per cell column and half row.
constexpr winsize full_size{110, 320, 0, 0};

TEST(TerminalPreview, DrawsThePaletteBarAndThePromptThenRestoresTheTerminal) {
    TempDir dir;
    dir.write("bar.pal", test::bytes_of("h\nh\nh\n0 0 0\n255 0 0\n0 255 0\n0 0 255\n"));
    const TerminalRun run = run_on_terminal(dir, {"-p4", "bar", "0", "2"}, full_size, {""});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string& out = run.output;
    const std::size_t start = out.find("\x1b[?1049h\x1b[?25l");
    ASSERT_NE(start, std::string::npos);
    // Canvas rows 18 and 19 share terminal row 10: colours 0..3, one column each, then black.
    EXPECT_NE(out.find("\x1b[10;1H" + cell_colour(0, 0, 0) + block + cell_colour(251, 0, 0) +
                       block + cell_colour(0, 251, 0) + block + cell_colour(0, 0, 251) + block +
                       cell_colour(0, 0, 0) + block + block),
              std::string::npos);
    EXPECT_NE(out.find("\x1b[9;1H" + cell_colour(0, 0, 0) + block + block + block + block + block),
              std::string::npos);
    EXPECT_NE(out.find("\x1b[1;1H\x1b[0mpress Enter to continue."), std::string::npos);
    // The banner comes before the preview, the summary after the terminal is given back.
    EXPECT_NE(out.rfind("Convert RAW image to SNES tile format.", start), std::string::npos);
    EXPECT_EQ(after_preview(run), "\r\ncolours converted: 4\r\n\r\n");
}

// Two pixel rows of an 8 x 2 image in colours 1 over 2, then 3 over 0.
void add_tiny_image(const TempDir& dir) {
    dir.write("img.pal", test::bytes_of("h\nh\nh\n0 0 0\n255 0 0\n0 255 0\n0 0 255\n"));
    test::Bytes raw(16, 0);
    raw[0] = 1;
    raw[8] = 2;
    raw[1] = 3;
    dir.write("img.raw", raw);
}

const std::string tiny_image_row = "\x1b[1;1H" +
                                   two_colours(rgb_text(251, 0, 0), rgb_text(0, 251, 0)) + block +
                                   two_colours(rgb_text(0, 0, 251), rgb_text(0, 0, 0)) + block;

TEST(TerminalPreview, NormalAndRedrawModesShowTheImage) {
    TempDir dir;
    add_tiny_image(dir);
    const TerminalRun normal = run_on_terminal(dir, {"img", "8", "2"}, full_size, {""});
    ASSERT_EQ(normal.status, 0) << normal.output;
    EXPECT_NE(normal.output.find(tiny_image_row), std::string::npos);
    EXPECT_EQ(after_preview(normal), "\r\nimage         : img (8x2 pixels)\r\n"
                                     "clipped image : 1x1 tiles\r\n"
                                     "bitplanes     : 2\r\n"
                                     "tiles used    : 1\r\n"
                                     "mapped tiles  : 1\r\n\r\n");

    const TerminalRun redraw = run_on_terminal(dir, {"-r", "img", "0", "2"}, full_size, {""});
    ASSERT_EQ(redraw.status, 0) << redraw.output;
    EXPECT_NE(redraw.output.find(tiny_image_row), std::string::npos);
    EXPECT_EQ(after_preview(redraw), "\r\nimage         : img (8x8 pixels)\r\n"
                                     "clipped image : 1x1 tiles\r\n"
                                     "bitplanes     : 2\r\n"
                                     "tiles used    : 1\r\n"
                                     "mapped tiles  : 1\r\n\r\n");
}

TEST(TerminalPreview, FontModeAsksAtThePictureAndReadsTypedReplies) {
    TempDir dir;
    // Glyphs 1 and 2 columns wide in colour 1, then a blank cell.
    test::Bytes raw;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            raw.push_back(x == 0 || x == 2 || x == 3 ? 1 : 0);
    dir.write("fnt.raw", raw);
    dir.write("fnt.pal", test::bytes_of("h\nh\nh\n0 0 0\n255 255 255\n"));
    const TerminalRun run =
        run_on_terminal(dir, {"-f8", "fnt", "12", "2"}, {24, 80, 0, 0}, {"i", "m", "n", "", ""});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\x1b[1;1H\x1b[0msize: 2x8"), std::string::npos);
    EXPECT_NE(run.output.find("\x1b[2;1H\x1b[0mPress match key for image #1"), std::string::npos);
    EXPECT_NE(run.output.find("\x1b[8;1H\x1b[0mCenter images (y/n)? "), std::string::npos);
    EXPECT_EQ(after_preview(run), "\r\nimage         : fnt (12x8 pixels)\r\n"
                                  "clipped image : 1x1 tiles\r\n"
                                  "bitplanes     : 2\r\n"
                                  "tiles used    : 16\r\n"
                                  "mapped tiles  : 16\r\n\r\n");
    const test::Bytes fnt = dir.read("fnt.fnt");
    EXPECT_EQ(fnt[256 + 'i'], 1);
    EXPECT_EQ(fnt[256 + 'm'], 2);
    EXPECT_EQ(fnt[256 + ' '], 4);
}

TEST(TerminalPreview, RestoresTheTerminalBeforeARunTimeErrorOrARefusal) {
    TempDir dir;
    dir.write("img.pal", test::bytes_of("h\nh\nh\n0 0 0\n"));
    const TerminalRun missing = run_on_terminal(dir, {"img", "8", "4"}, {24, 80, 0, 0});
    EXPECT_EQ(missing.status, 2);
    EXPECT_GT(missing.output.rfind(restored), missing.output.find("\x1b[?1049h"));
    EXPECT_EQ(after_preview(missing), "Runtime error 2\r\n");

    add_tiny_image(dir);
    const TerminalRun refused = run_on_terminal(dir, {"img", "400", "4"}, {24, 80, 0, 0});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(after_preview(refused),
              "pelkor: x-width 400 does not fit the canvas (1 to 320 pixels)\r\n");
}

} // namespace
} // namespace pelkor

namespace pelkor {
namespace {

TEST(TerminalPreview, APngConversionShowsThePictureRebuiltFromItsFiles) {
    TempDir dir;
    // 16 x 8: red on the left half, blue on the right, over a black top-left colour.
    std::vector<test::Colour> pixels(16 * 8, test::Colour{0, 0, 0, 255});
    for (int y = 2; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[16 * y + x] =
                x < 8 ? test::Colour{255, 0, 0, 255} : test::Colour{0, 0, 255, 255};
    dir.write("tiny.png", test::rgba_png(16, 8, pixels));
    const TerminalRun run = run_on_terminal(dir, {"tiny.png", "2"}, full_size, {""});
    ASSERT_EQ(run.status, 0) << run.output;
    // Terminal row 2 shows pixel rows 2 and 3: red cells, then blue ones.
    EXPECT_NE(run.output.find("\x1b[2;1H" + cell_colour(255, 0, 0) + block), std::string::npos);
    EXPECT_NE(run.output.find(cell_colour(0, 0, 255) + block), std::string::npos);
    EXPECT_NE(after_preview(run).find("palettes      : 1\r\n"), std::string::npos);
    EXPECT_TRUE(dir.exists("tiny.chr"));

    const TerminalRun missing = run_on_terminal(dir, {"missing.png"}, full_size);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("pelkor: cannot open missing.png: No such file or directory\r\n"),
              std::string::npos);
}

} // namespace
} // namespace pelkor
