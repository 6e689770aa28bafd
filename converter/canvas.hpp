#pragma once

#include <array>
#include <cstdint>

namespace pelkor {

inline constexpr int canvas_width = 320;
inline constexpr int canvas_height = 200;

// The 320 x 200 preview picture, one palette index per pixel. Reads outside it give 0 and
// writes outside it are dropped, so no caller can reach beyond the buffer.
struct Canvas {
    std::array<std::uint8_t, canvas_width * canvas_height> pixels{};

    static bool contains(int x, int y) {
        return x >= 0 && x < canvas_width && y >= 0 && y < canvas_height;
    }
    std::uint8_t at(int x, int y) const { return contains(x, y) ? pixels[index(x, y)] : 0; }
    void set(int x, int y, std::uint8_t value) {
        if (contains(x, y)) pixels[index(x, y)] = value;
    }
    void clear() { pixels.fill(0); }

  private:
    static int index(int x, int y) { return canvas_width * y + x; }
};

} // namespace pelkor
