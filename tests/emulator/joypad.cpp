/*
 * Turns a written input script into a list of held-button spans and tells which buttons a frame
 * holds. Parsing goes inwards: the text is cut at commas, each piece at its colon and dash, and
 * the button part at plus signs. Text that does not fit ends in refuse, which throws with the
 * whole span quoted, so a caller gets a complete script or an exception. Looking up a frame is a
 * separate step that keeps no state.
 */
#include "joypad.hpp"

#include <charconv>
#include <stdexcept>

namespace snes_emu {
namespace {

struct ButtonName {
    std::string_view name;
    std::uint16_t bit;
};

constexpr ButtonName button_names[] = {
    {"b", button::b},         {"y", button::y},         {"select", button::select},
    {"start", button::start}, {"up", button::up},       {"down", button::down},
    {"left", button::left},   {"right", button::right}, {"a", button::a},
    {"x", button::x},         {"l", button::l},         {"r", button::r},
};

[[noreturn]] void refuse(std::string_view span, std::string_view why) {
    std::string message = "joypad span \"";
    message.append(span).append("\": ").append(why);
    throw std::invalid_argument(message);
}

// The same with a part of the span in quotes between the two halves of the reason.
[[noreturn]] void refuse(std::string_view span, std::string_view before, std::string_view part,
                         std::string_view after) {
    std::string why(before);
    why.append("\"").append(part).append("\"").append(after);
    refuse(span, why);
}

// from_chars skips no blanks and takes no sign for an unsigned type, and the check of the end
// pointer refuses trailing characters. So "30 " and "-30" are refused, and so is a number too
// large for unsigned.
unsigned frame_number(std::string_view text, std::string_view span) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        refuse(span, "", text, " is not a frame number");
    return value;
}

std::uint16_t buttons_named(std::string_view names, std::string_view span) {
    std::uint16_t buttons = 0;
    while (true) {
        const auto plus = names.find('+');
        // Without a plus sign find gives npos, and substr(0, npos) is the whole rest, so the last
        // name needs no case of its own.
        const std::string_view name = names.substr(0, plus);
        bool known = false;
        for (const auto& button : button_names)
            if (button.name == name) {
                buttons |= button.bit;
                known = true;
            }
        if (!known) refuse(span, "no button is called ", name, "");
        if (plus == std::string_view::npos) return buttons;
        // After "right+" an empty name is left, which matches no button and is refused on the next
        // round.
        names.remove_prefix(plus + 1);
    }
}

HeldButtons parse_span(std::string_view span) {
    const auto colon = span.find(':');
    if (colon == std::string_view::npos) refuse(span, "frames and buttons go apart by ':'");
    const std::string_view frames = span.substr(0, colon);
    const auto dash = frames.find('-');
    HeldButtons held{};
    held.first = frame_number(frames.substr(0, dash), span);
    // A span without a dash covers one frame: "5:start" gives first 5 and last 5.
    held.last =
        dash == std::string_view::npos ? held.first : frame_number(frames.substr(dash + 1), span);
    if (held.last < held.first) refuse(span, "the last frame comes before the first");
    held.buttons = buttons_named(span.substr(colon + 1), span);
    return held;
}

} // namespace

std::uint16_t buttons_held(const JoypadScript& script, unsigned frame) {
    std::uint16_t buttons = 0;
    // The bits are joined with OR, so spans may overlap and stand in any order.
    for (const auto& held : script)
        if (held.first <= frame && frame <= held.last) buttons |= held.buttons;
    return buttons;
}

JoypadScript parse_joypad_script(std::string_view text) {
    JoypadScript script;
    if (text.empty()) return script;
    while (true) {
        const auto comma = text.find(',');
        // A comma at the end leaves an empty piece, which parse_span refuses because it has no
        // colon.
        script.push_back(parse_span(text.substr(0, comma)));
        if (comma == std::string_view::npos) return script;
        text.remove_prefix(comma + 1);
    }
}

} // namespace snes_emu
