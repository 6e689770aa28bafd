// A headless libretro front end: loads a core with dlopen, runs a ROM with the joypad input of
// a script (none unless one is given), and hands out the core's work RAM and its last video
// frame. Audio is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame.hpp"
#include "joypad.hpp"

namespace snes_emu {

// There is no core to run: none was found when the build was configured, the file is gone, or
// the front end was built without the libretro header.
struct CoreUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The core exists but misbehaved: it cannot be loaded, lacks an entry point or refuses the ROM.
struct CoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The path of the SNES core found when the build was configured; empty when none was found.
std::string configured_core_path();

// One loaded core. The libretro callbacks carry no context, so only one may exist at a time.
class RetroCore {
  public:
    explicit RetroCore(const std::string& core_path);
    ~RetroCore();
    RetroCore(const RetroCore&) = delete;
    RetroCore& operator=(const RetroCore&) = delete;

    // Loads a ROM image; a 512-byte copier header (as in an SMC file) is dropped first.
    void load_rom(const std::string& path);
    // The buttons held on joypad 1 in each frame, counted from the loading of the ROM; the
    // frames already run keep what they had.
    void set_joypad_script(JoypadScript script);
    void run_frames(unsigned count);
    // The frames run since the ROM was loaded.
    unsigned frames_run() const;

    // The 128 KB of work RAM, banks $7E-$7F; empty when the core does not expose it.
    std::span<const std::uint8_t> work_ram() const;
    // The last frame the core sent (empty before the first one).
    const Frame& frame() const;
    // What the core wrote through the log interface, and the environment calls left unanswered.
    const std::vector<std::string>& log() const;

    struct State; // defined by the implementation, which its callbacks reach

  private:
    std::unique_ptr<State> state_;
};

} // namespace snes_emu
