// The pelkor command: a terminal preview when both standard input and output are a terminal,
// otherwise a headless one for pipes and scripts.

#include "pelkor.hpp"
#include "terminal_display.hpp"

#include <csignal>
#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

pelkor::TerminalSize terminal_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return {};
    return {size.ws_col, size.ws_row};
}

// An interrupted preview still gives the terminal back as it was.
extern "C" void restore_terminal_and_stop(int signal_number) {
    const std::string_view restore = pelkor::TerminalDisplay::restore_sequence;
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, restore.data(), restore.size());
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    pelkor::DiskFiles files;
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(signal_number, restore_terminal_and_stop);
        pelkor::TerminalDisplay display(std::cin, std::cout, terminal_size);
        return pelkor::run_pelkor(
            arguments, {std::cout, display, files, std::cerr, isatty(STDERR_FILENO) != 0});
    }
    pelkor::HeadlessDisplay display(std::cin, std::cout);
    return pelkor::run_pelkor(arguments, {std::cout, display, files});
}
