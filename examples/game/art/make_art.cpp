// Draws the art of the game example as indexed PNG files:
//   park.png    the 256 x 224 background, in four 16-colour palette rows (sky, stone, plants,
//               water). Every 8 x 8 tile takes its colours from one row; colour 0, the sky, is
//               shared. The sun, the tree tops and the pond are symmetric about their middles,
//               so many of their tiles are mirror images of others.
//   walker.png  a 128 x 16 sprite sheet whose first 16 x 16 cell is the walking figure;
//               colour 0 is transparent.
//
// The build makes it as the target game_art (the emulator test checks that the files here are
// what it draws); run it in this directory to write them again:
//   cmake --build build --target game_art
//   cd examples/game/art && ../../../build/tests/emulator/game_art
#include <png.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Colour {
    std::uint8_t red, green, blue;
};

struct Picture {
    int width;
    int height;
    std::vector<std::uint8_t> pixels; // palette indices, row by row
    std::vector<Colour> palette;

    void set(int x, int y, int index) { pixels[static_cast<std::size_t>(y) * width + x] = index; }
};

// Palette rows of the background (entry 0 of each row repeats the sky).
enum : int {
    sky = 0,
    sky_middle,
    sky_high,
    cloud,
    cloud_shade,
    sun,
    sun_rim,

    brick = 17,
    mortar,
    brick_dark,
    stone,
    stone_dark,
    stone_light,
    gate,

    leaf_light = 33,
    leaf,
    leaf_dark,
    trunk,
    trunk_dark,
    grass,
    grass_dark,
    flower,
    flower_middle,

    water_grass = 49,
    water_light,
    water,
    water_deep,
    sand,
};

std::vector<Colour> park_palette() {
    std::vector<Colour> palette(64, Colour{0, 0, 0});
    const Colour sky_colour{136, 192, 248};
    for (int row = 0; row < 4; ++row)
        palette[16 * row] = sky_colour;
    palette[sky_middle] = {104, 160, 240};
    palette[sky_high] = {72, 120, 224};
    palette[cloud] = {248, 248, 248};
    palette[cloud_shade] = {200, 216, 240};
    palette[sun] = {248, 224, 80};
    palette[sun_rim] = {248, 160, 48};

    palette[brick] = {184, 72, 48};
    palette[mortar] = {224, 200, 168};
    palette[brick_dark] = {128, 48, 32};
    palette[stone] = {160, 160, 168};
    palette[stone_dark] = {104, 104, 120};
    palette[stone_light] = {208, 208, 216};
    palette[gate] = {40, 32, 48};

    palette[leaf_light] = {120, 200, 80};
    palette[leaf] = {64, 160, 56};
    palette[leaf_dark] = {32, 104, 48};
    palette[trunk] = {136, 88, 48};
    palette[trunk_dark] = {88, 56, 32};
    palette[grass] = {88, 176, 64};
    palette[grass_dark] = {56, 136, 48};
    palette[flower] = {248, 120, 160};
    palette[flower_middle] = {248, 232, 96};

    palette[water_grass] = palette[grass];
    palette[water_light] = {104, 176, 232};
    palette[water] = {56, 120, 208};
    palette[water_deep] = {32, 72, 168};
    palette[sand] = {208, 184, 120};
    return palette;
}

// Twice the distance of a pixel's centre from a point given in doubled coordinates, so that
// shapes centred between two pixels stay exactly symmetric.
double doubled_distance(int x, int y, int doubled_x, int doubled_y) {
    return std::hypot(2 * x + 1 - doubled_x, 2 * y + 1 - doubled_y);
}

void draw_sky(Picture& park) {
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool odd = (x + y) % 2 != 0;
            int colour = sky;
            if (y < 16)
                colour = sky_high;
            else if (y < 24)
                colour = odd ? sky_middle : sky_high;
            else if (y < 40)
                colour = sky_middle;
            else if (y < 48)
                colour = odd ? sky : sky_middle;
            park.set(x, y, colour);
        }
}

// A disc on the corner of four tiles: tiles 25-26 across, 3-4 down.
void draw_sun(Picture& park) {
    for (int y = 24; y < 40; ++y)
        for (int x = 200; x < 216; ++x) {
            const double d = doubled_distance(x, y, 2 * 208, 2 * 32) / 2;
            if (d < 5.5)
                park.set(x, y, sun);
            else if (d < 7.5)
                park.set(x, y, sun_rim);
        }
}

// A cloud of 4 x 2 tiles, symmetric left to right, with its top left tile at (column, row).
void draw_cloud(Picture& park, int column, int row) {
    const int left = 8 * column;
    const int top = 8 * row;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const double u = std::abs(2 * x + 1 - 32) / 2.0; // from the middle
            const double big = std::hypot(u / 9.0, (y - 8.5) / 6.5);
            const double side = std::hypot((u - 9.5) / 6.0, (y - 11.0) / 4.5);
            if (big <= 1 || side <= 1) park.set(left + x, top + y, y >= 12 ? cloud_shade : cloud);
        }
}

// A wall of bricks from column 18 to 29, rows 11-15, with battlements, pillars at both ends
// and an arched gate in the middle.
void draw_wall(Picture& park) {
    const int left = 144, right = 240, top = 88, bottom = 128;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const int lx = x % 8, ly = y % 8;
            int colour;
            if (y < 96) { // battlements: a merlon on every other tile
                const bool merlon = (x / 8) % 2 == 0;
                if (!merlon && ly < 4) continue;
                colour = ly == 0 || (!merlon && ly == 4) ? stone_light : stone;
                if (lx == 7 && merlon) colour = stone_dark;
            } else {
                const int course = (y - 96) / 4;
                if (y % 4 == 3 || (x + course % 2 * 4) % 8 == 7)
                    colour = mortar;
                else
                    colour = (lx * 3 + ly * 5) % 7 == 0 ? brick_dark : brick;
            }
            park.set(x, y, colour);
        }
    // Pillars, mirror images of each other.
    for (int y = 96; y < bottom; ++y)
        for (int edge = 0; edge < 8; ++edge) {
            const int colour = edge == 0      ? stone_dark
                               : edge == 7    ? stone_light
                               : (y % 8 == 0) ? stone_dark
                                              : stone;
            park.set(left + edge, y, colour);
            park.set(right - 1 - edge, y, colour);
        }
    // The gate, 16 pixels wide about x = 192, its arch centred on (192, 112).
    for (int y = 104; y < bottom; ++y)
        for (int x = 184; x < 200; ++x) {
            const double u = std::abs(2 * x + 1 - 384) / 2.0;
            const double d = y >= 112 ? u : std::hypot(u, 112 - y - 0.5);
            if (d < 6)
                park.set(x, y, gate);
            else if (d < 7.5)
                park.set(x, y, stone_light);
        }
}

// A tree two tiles wide: a round top on the corner of four tiles at row 12, a trunk below.
void draw_tree(Picture& park, int column) {
    const int middle = 8 * column + 8;
    for (int y = 96; y < 112; ++y)
        for (int x = middle - 8; x < middle + 8; ++x) {
            const double d = doubled_distance(x, y, 2 * middle, 2 * 104) / 2;
            if (d < 3.5)
                park.set(x, y, leaf_light);
            else if (d < 6.5)
                park.set(x, y, leaf);
            else if (d < 8)
                park.set(x, y, leaf_dark);
        }
    for (int y = 112; y < 128; ++y)
        for (int x = middle - 8; x < middle + 8; ++x) {
            const double u = std::abs(2 * x + 1 - 2 * middle) / 2.0;
            const double half = y >= 124 ? 2.5 + (y - 123) : 2.5;
            if (u < half - 1)
                park.set(x, y, trunk);
            else if (u < half)
                park.set(x, y, trunk_dark);
        }
}

void draw_field(Picture& park) {
    static const int blade[8] = {3, 5, 2, 6, 4, 3, 5, 2};
    for (int x = 0; x < 256; ++x)
        for (int y = 128; y < 136; ++y) {
            const int depth = 136 - y; // 8 at the top of the row
            if (depth <= blade[x % 8]) park.set(x, y, depth == blade[x % 8] ? grass_dark : grass);
        }
    for (int y = 136; y < 208; ++y)
        for (int x = 0; x < 256; ++x) {
            const int lx = x % 16, ly = y % 16;
            park.set(x, y, (lx == 3 && ly % 8 == 5) || (lx == 11 && ly == 13) ? grass_dark : grass);
        }
    // Flowers, each one symmetric tile.
    const int flowers[][2] = {{20, 18}, {25, 21}, {17, 24}, {28, 19}, {2, 22}, {22, 25}};
    for (const auto& place : flowers)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int u = std::abs(2 * x - 7), v = std::abs(2 * y - 7); // 1, 3, 5 or 7
                const int colour = u + v == 2 ? flower_middle : u + v <= 6 ? flower : -1;
                if (colour >= 0) park.set(8 * place[0] + x, 8 * place[1] + y, colour);
            }
}

// A pond over columns 4-13 and rows 19-24: a rounded rectangle with a sandy shore, deeper in
// the middle. Its shape and shading depend on the distance from its centre lines alone, so its
// four corners, and the tiles of opposite edges, mirror each other.
void draw_pond(Picture& park) {
    const int left = 32, top = 152, width = 80, height = 48;
    const double half_width = width / 2.0, half_height = height / 2.0, radius = 14;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            const double u = std::abs(x + 0.5 - (left + half_width));
            const double v = std::abs(y + 0.5 - (top + half_height));
            const double du = std::max(0.0, u - (half_width - radius));
            const double dv = std::max(0.0, v - (half_height - radius));
            const double inside = radius - std::hypot(du, dv); // distance in from the shore
            const double depth = std::min(inside, std::min(half_width - u, half_height - v));
            int colour = water_grass;
            if (inside > 0 && depth > 0) {
                if (depth < 2)
                    colour = sand;
                else if (depth < 5)
                    colour = water_light;
                else if (depth < 10)
                    colour = water;
                else
                    colour = water_deep;
            }
            park.set(x, y, colour);
        }
}

// Slabs of stone along the bottom, rows 26-27.
void draw_path(Picture& park) {
    for (int y = 208; y < 224; ++y)
        for (int x = 0; x < 256; ++x) {
            const int lx = (x + (y >= 216 ? 8 : 0)) % 16, ly = y % 8;
            int colour = stone;
            if (ly == 0 || lx == 0)
                colour = stone_light;
            else if (ly == 7 || lx == 15)
                colour = stone_dark;
            park.set(x, y, colour);
        }
}

Picture park() {
    Picture park{256, 224, std::vector<std::uint8_t>(256 * 224, sky), park_palette()};
    draw_sky(park);
    draw_sun(park);
    draw_cloud(park, 3, 6);
    draw_cloud(park, 13, 6);
    draw_cloud(park, 20, 8);
    draw_wall(park);
    draw_tree(park, 2);
    draw_tree(park, 8);
    draw_tree(park, 13);
    draw_field(park);
    draw_pond(park);
    draw_path(park);
    return park;
}

Picture walker() {
    static const char* const rows[16] = {
        "..11........11..", //
        ".1661......1661.", //
        ".16221111112261.", //
        ".12222222222221.", //
        "1222222222222221", //
        "1224452222544221", //
        "1224452222544221", //
        "1222222112222221", //
        "1662223333222661", //
        ".12233333333221.", //
        ".12333333333321.", //
        ".12333333333321.", //
        "..123333333321..", //
        "...1122222211...", //
        "..17711..11771..", //
        "..1111....1111..", //
    };
    Picture sheet{128, 16, std::vector<std::uint8_t>(128 * 16, 0), {}};
    sheet.palette = {
        {248, 0, 248},   // 0 transparent
        {40, 24, 40},    // 1 outline
        {232, 120, 40},  // 2 fur
        {248, 216, 152}, // 3 belly
        {248, 248, 248}, // 4 eye
        {16, 16, 48},    // 5 pupil
        {248, 144, 176}, // 6 ears and cheeks
        {120, 64, 32},   // 7 feet
    };
    sheet.palette.resize(16, Colour{0, 0, 0});
    for (int y = 0; y < 16; ++y) {
        const std::string row = rows[y];
        if (row.size() != 16) std::abort();
        for (int x = 0; x < 16; ++x)
            sheet.set(x, y, row[x] == '.' ? 0 : row[x] - '0');
    }
    return sheet;
}

bool write_png(const char* path, const Picture& picture) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const Colour& c : picture.palette)
        palette.push_back({c.red, c.green, c.blue});
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, &picture.pixels[static_cast<std::size_t>(y) * picture.width]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace

int main() {
    if (!write_png("park.png", park()) || !write_png("walker.png", walker())) {
        std::perror("make_art");
        return 1;
    }
    std::puts("wrote park.png and walker.png");
    return 0;
}
