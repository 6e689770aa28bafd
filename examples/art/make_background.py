#!/usr/bin/env python3
"""Makes background.png, a 256 x 224 screen for the PNG path of pelkor: a sky of colour
bands with clouds, mirrored mountains, a house and brick ground, in groups of colours that
need several sub-palettes, with many tiles that are mirror images of others. Writes a PPM and
has ImageMagick's convert turn it into an RGB PNG. Run it from this directory:
python3 make_background.py
"""

import subprocess

WIDTH, HEIGHT = 256, 224

SKY = [(64, 96, 200), (72, 112, 208), (88, 128, 216), (104, 144, 224), (120, 160, 232),
       (136, 176, 240), (152, 192, 248), (168, 208, 248)]
CLOUD = [(255, 255, 255), (224, 232, 248), (192, 208, 240)]
ROCK = [(96, 88, 104), (128, 120, 136), (160, 152, 168), (232, 232, 240)]
GRASS = [(40, 120, 48), (64, 160, 64), (96, 192, 80), (24, 88, 40)]
BRICK = [(152, 80, 48), (184, 104, 64), (112, 56, 40), (208, 184, 152)]
HOUSE = [(200, 48, 40), (232, 216, 176), (40, 56, 104), (248, 216, 64), (120, 40, 32)]


def sky(y):
    return SKY[min(y // 16, len(SKY) - 1)]


def cloud(x, y, cx, cy):
    # A symmetric cloud: its right half mirrors its left half.
    dx, dy = abs(x - cx + 0.5), y - cy
    if dy < -10 or dy > 7:
        return None
    for bx, by, r in ((0, -2, 9), (11, 1, 7), (20, 3, 5)):
        if (dx - bx) ** 2 + (dy - by) ** 2 <= r * r:
            return CLOUD[0] if dy < 0 else CLOUD[1] if dy < 4 else CLOUD[2]
    return None


def mountain(x, y, cx, top, base):
    # A peak mirrored about its centre column.
    dx = abs(x - cx + 0.5)
    if y < top or y >= base or dx > (y - top) * 1.5:
        return None
    if y < top + 12:
        return ROCK[3]
    return ROCK[0] if dx < (y - top) * 0.3 else ROCK[1] if dx < (y - top) * 0.9 else ROCK[2]


def house(x, y):
    left, right, roof, floor = 160, 208, 120, 160
    if not (left <= x < right and roof - 16 <= y < floor):
        return None
    if y < roof:
        dx = abs(x - (left + right) / 2 + 0.5)
        return HOUSE[0] if dx <= (y - roof + 17) * 1.5 else None
    if 168 <= x < 176 and 128 <= y < 136 or 192 <= x < 200 and 128 <= y < 136:
        return HOUSE[3]
    if 180 <= x < 188 and y >= 140:
        return HOUSE[2] if x != 186 else HOUSE[4]
    return HOUSE[1]


def pixel(x, y):
    if y >= 192:  # brick ground, each row of bricks shifted by half a brick
        row, offset = (y - 192) // 8, 8 * ((y - 192) // 8 % 2)
        if (y - 192) % 8 == 7 or (x + offset) % 16 == 15:
            return BRICK[3]
        return BRICK[0] if (x + offset) // 16 % 3 else BRICK[1] if row % 2 else BRICK[2]
    if y >= 160:  # grass with a repeating tuft pattern
        tuft = (x % 16, y - 160)
        if tuft[1] < 4 and tuft[0] in (3, 12) or tuft[1] < 2 and tuft[0] in (4, 11):
            return GRASS[2]
        return GRASS[1] if (y // 8) % 2 else GRASS[0] if (x // 8) % 2 else GRASS[3]
    shape = house(x, y)
    if shape:
        return shape
    for cx, top, base in ((48, 72, 160), (112, 96, 160), (232, 104, 160)):
        shape = mountain(x, y, cx, top, base)
        if shape:
            return shape
    for cx, cy in ((56, 32), (168, 24), (216, 56)):
        shape = cloud(x, y, cx, cy)
        if shape:
            return shape
    return sky(y)


def main():
    data = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            data.extend(pixel(x, y))
    with open("background.ppm", "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + bytes(data))
    subprocess.run(["convert", "background.ppm", "-strip", "PNG24:background.png"], check=True)


if __name__ == "__main__":
    main()
