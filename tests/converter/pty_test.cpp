// Runs pelkor under a pseudo-terminal, where it picks the terminal preview, and checks what
// reached the terminal.

#include "test_support.h"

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

// Starts pelkor on a terminal of `size`; each time `prompt` appears (counting from where the
// last one was answered) the next reply is typed.
TerminalRun run_on_terminal(const TempDir& dir, std::vector<const char*> arguments, winsize size,
                            const std::string& prompt, int replies) {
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
    std::size_t answered_up_to = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0) continue;
        char buffer[4096];
        const ssize_t count = read(master, buffer, sizeof buffer);
        if (count <= 0) break; // EIO once the child has closed the terminal
        run.output.append(buffer, static_cast<std::size_t>(count));
        const std::size_t found = run.output.find(prompt, answered_up_to);
        if (replies > 0 && found != std::string::npos) {
            // Enter on a terminal sends a carriage return.
            if (write(master, "\r", 1) != 1) break;
            answered_up_to = found + prompt.size();
            --replies;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string cell_colour(int red, int green, int blue) {
    const std::string rgb =
        std::to_string(red) + ";" + std::to_string(green) + ";" + std::to_string(blue);
    return "\x1b[38;2;" + rgb + ";48;2;" + rgb + "m";
}

const std::string block = "\xe2\x96\x80";

TEST(TerminalPreview, DrawsThePaletteBarAndThePromptThenRestoresTheTerminal) {
    TempDir dir;
    dir.write("bar.pal", test::bytes_of("h\nh\nh\n0 0 0\n255 0 0\n0 255 0\n0 0 255\n"));
    // Wide and tall enough for one canvas pixel per cell column and half row.
    const TerminalRun run = run_on_terminal(dir, {"-p4", "bar", "0", "2"}, {110, 320, 0, 0},
                                            "press Enter to continue.", 1);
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
    const std::size_t restored = out.find("\x1b[0m\x1b[?25h\x1b[?1049l");
    ASSERT_NE(restored, std::string::npos);
    EXPECT_EQ(out.substr(restored + 18), "\r\ncolours converted: 4\r\n\r\n");
}

TEST(TerminalPreview, RestoresTheTerminalBeforeARunTimeError) {
    TempDir dir;
    dir.write("img.pal", test::bytes_of("h\nh\nh\n0 0 0\n"));
    const TerminalRun run = run_on_terminal(dir, {"img", "8", "4"}, {24, 80, 0, 0}, "", 0);
    EXPECT_EQ(run.status, 2);
    const std::size_t restored = run.output.find("\x1b[0m\x1b[?25h\x1b[?1049l");
    ASSERT_NE(restored, std::string::npos) << run.output;
    EXPECT_GT(restored, run.output.find("\x1b[?1049h"));
    EXPECT_EQ(run.output.substr(restored + 18), "Runtime error 2\r\n");
}

} // namespace
} // namespace pelkor
