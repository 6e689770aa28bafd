/*
 * Drives the program through the shell, with files in the test directory as its standard streams.
 */
#include "process_run.hpp"

#include <cstdlib>
#include <sys/wait.h>

namespace pelkor::test {

ProcessRun run_pelkor_process(const TempDir& dir, const std::string& arguments,
                              const std::string& input) {
    dir.write("stdin.txt", bytes_of(input));
    // Errors go to their own file, so the returned output lacks them.
    const std::string command = "cd '" + dir.path().string() + "' && '" PELKOR_PATH "' " +
                                arguments + " < stdin.txt > stdout.txt 2> stderr.txt";
    const int raw_status = std::system(command.c_str());
    const Bytes output = dir.read("stdout.txt");
    // Gives -1 when the shell itself did not exit normally.
    return {WIFEXITED(raw_status) ? WEXITSTATUS(raw_status) : -1, {output.begin(), output.end()}};
}

} // namespace pelkor::test
