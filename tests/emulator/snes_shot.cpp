// snes_shot [--input SCRIPT] ROM FRAMES OUT.png: runs a ROM headless for a number of frames and
// writes the last frame as a PNG file at the console's own resolution. Without --input no
// button is pressed; SCRIPT names the buttons held on joypad 1 frame by frame, as in
// "30-59:right,60-79:down+b" (frames counted from 0, both ends of a span included).
//
// Exit status: 0 written, 1 failure, 2 usage, 77 no emulator core to run (the screenshot is
// optional for the callers, who tell this case apart).
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
    std::vector<std::string> arguments(argv + 1, argv + argc);
    snes_emu::JoypadScript script;
    if (arguments.size() == 5 && arguments[0] == "--input") {
        try {
            script = snes_emu::parse_joypad_script(arguments[1]);
        } catch (const std::invalid_argument& bad) {
            std::cerr << "snes_shot: " << bad.what() << '\n';
            return 2;
        }
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    unsigned frames = 0;
    if (arguments.size() != 3 || !parse_count(arguments[1], frames)) {
        std::cerr << "usage: snes_shot [--input SCRIPT] ROM FRAMES OUT.png\n";
        return 2;
    }
    try {
        snes_emu::RetroCore core(snes_emu::configured_core_path());
        core.load_rom(arguments[0]);
        core.set_joypad_script(std::move(script));
        core.run_frames(frames);
        if (core.frame().pixels.empty()) {
            std::cerr << "snes_shot: the core sent no frame\n";
            return 1;
        }
        snes_emu::write_png(arguments[2], snes_emu::native_resolution(core.frame()));
        return 0;
    } catch (const snes_emu::CoreUnavailable& missing) {
        std::cerr << "snes_shot: " << missing.what() << '\n';
        return exit_no_core;
    } catch (const std::exception& failure) {
        std::cerr << "snes_shot: " << failure.what() << '\n';
        return 1;
    }
}
