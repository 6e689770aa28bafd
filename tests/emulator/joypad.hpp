// Scripted joypad input: which buttons are held in which frames of a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace snes_emu {

// The buttons of a SNES joypad, one bit each, in the order of the libretro joypad ids.
namespace button {
inline constexpr std::uint16_t b = 1 << 0;
inline constexpr std::uint16_t y = 1 << 1;
inline constexpr std::uint16_t select = 1 << 2;
inline constexpr std::uint16_t start = 1 << 3;
inline constexpr std::uint16_t up = 1 << 4;
inline constexpr std::uint16_t down = 1 << 5;
inline constexpr std::uint16_t left = 1 << 6;
inline constexpr std::uint16_t right = 1 << 7;
inline constexpr std::uint16_t a = 1 << 8;
inline constexpr std::uint16_t x = 1 << 9;
inline constexpr std::uint16_t l = 1 << 10;
inline constexpr std::uint16_t r = 1 << 11;
} // namespace button

// Buttons held from frame `first` to frame `last`, both included; frame 0 is the first frame
// a core runs after loading the ROM.
struct HeldButtons {
    unsigned first;
    unsigned last;
    std::uint16_t buttons;
};

// The input of a whole run. Spans may overlap: the buttons of all spans that contain a frame
// are held in it; in frames outside every span nothing is held.
using JoypadScript = std::vector<HeldButtons>;

std::uint16_t buttons_held(const JoypadScript& script, unsigned frame);

// Reads a script written as comma-separated spans FIRST-LAST:BUTTONS or FRAME:BUTTONS, the
// buttons named as in "right+down" (b y select start up down left right a x l r), e.g.
// "30-59:right,60-79:down+b". An empty text is an empty script. Throws std::invalid_argument
// naming what is wrong.
JoypadScript parse_joypad_script(std::string_view text);

} // namespace snes_emu
