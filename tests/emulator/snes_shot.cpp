// snes_shot ROM FRAMES OUT.png: runs a ROM headless for a number of frames, without input, and
// writes the last frame as a PNG file at the console's own resolution.
//
// Exit status: 0 written, 1 failure, 2 usage, 77 no emulator core to run (the screenshot is
// optional for the callers, who tell this case apart).
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "png_writer.hpp"
#include "retro_core.hpp"

namespace {

constexpr int exit_no_core = 77;

bool parse_count(const std::string& text, unsigned& count) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value == 0 || value > 1000000) return false;
    count = static_cast<unsigned>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    unsigned frames = 0;
    if (argc != 4 || !parse_count(argv[2], frames)) {
        std::cerr << "usage: snes_shot ROM FRAMES OUT.png\n";
        return 2;
    }
    try {
        snes_emu::RetroCore core(snes_emu::configured_core_path());
        core.load_rom(argv[1]);
        core.run_frames(frames);
        if (core.frame().pixels.empty()) {
            std::cerr << "snes_shot: the core sent no frame\n";
            return 1;
        }
        snes_emu::write_png(argv[3], snes_emu::native_resolution(core.frame()));
        return 0;
    } catch (const snes_emu::CoreUnavailable& missing) {
        std::cerr << "snes_shot: " << missing.what() << '\n';
        return exit_no_core;
    } catch (const std::exception& failure) {
        std::cerr << "snes_shot: " << failure.what() << '\n';
        return 1;
    }
}
