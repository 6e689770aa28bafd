// vorn: a three-pass cross-assembler for the 65C816.
#include <iostream>
#include <new>

#include "base/atomic_file.hpp"
#include "driver/assembler.hpp"

using namespace vorn;

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    install_output_cleanup();
    RealFileSystem files;
    RunOptions options;
    options.errors = &std::cerr;
    options.grow_stores = true;
    int status = 0;
    try {
        status = run_assembler(arguments, std::cout, files, options);
    } catch (const std::bad_alloc&) {
        // Nothing is left half written: the outputs are kept only when complete.
        std::cout.flush();
        std::cerr << "vorn: error: not enough memory to go on\n";
        return 2;
    }
    std::cout.flush();
    return std::cout ? status : 2;
}
