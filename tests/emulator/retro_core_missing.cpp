// The front end of a build without the libretro header: there is never a core to run.
#include "retro_core.hpp"

namespace snes_emu {

struct RetroCore::State {};

std::string configured_core_path() {
    return {};
}

RetroCore::RetroCore(const std::string&) {
    throw CoreUnavailable("built without libretro.h (package retroarch-dev)");
}

RetroCore::~RetroCore() = default;
void RetroCore::load_rom(const std::string&) {}
void RetroCore::set_joypad_script(JoypadScript) {}
void RetroCore::run_frames(unsigned) {}
unsigned RetroCore::frames_run() const {
    return 0;
}
std::span<const std::uint8_t> RetroCore::work_ram() const {
    return {};
}

const Frame& RetroCore::frame() const {
    static const Frame none;
    return none;
}

const std::vector<std::string>& RetroCore::log() const {
    static const std::vector<std::string> none;
    return none;
}

} // namespace snes_emu
