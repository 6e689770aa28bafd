#!/usr/bin/env python3
"""Makes the bundled example art: picture.raw/.pal (a 64 x 48 landscape in ten colours),
font.raw/.pal (a proportional 8 x 8 font, glyphs side by side in one row with a blank column
between each two) and font_replies.txt (the glyph names, in image order, for a scripted font
extraction). Run it from this directory: python3 make_art.py
"""

import math

PICTURE_WIDTH, PICTURE_HEIGHT = 64, 48

PICTURE_COLOURS = [
    (112, 168, 248),  # 0 sky
    (255, 255, 255),  # 1 cloud
    (248, 216, 64),   # 2 sun
    (72, 176, 72),    # 3 hill
    (32, 112, 48),    # 4 far hill
    (152, 104, 56),   # 5 ground
    (96, 64, 32),     # 6 soil
    (200, 48, 40),    # 7 roof
    (232, 216, 176),  # 8 wall
    (40, 56, 104),    # 9 window and door
]


def picture_pixel(x, y):
    if 40 <= y:
        return 6 if (x * 7 + y * 3) % 11 == 0 else 5
    if 22 <= x <= 33 and 30 <= y:  # house walls, with a window and a door
        if 24 <= x <= 26 and 32 <= y <= 34 or 29 <= x <= 31 and 34 <= y:
            return 9
        return 8
    if 20 <= x <= 35 and 23 <= y < 30 and abs(x - 27.5) <= (y - 22) * 1.2:
        return 7
    if y >= 34 + 3 * math.sin(x / 7.0):
        return 3
    if y >= 26 + 5 * math.sin(x / 11.0 + 1.5):
        return 4
    if (x - 51) ** 2 + (y - 9) ** 2 <= 30:
        return 2
    if ((x - 15) / 9.0) ** 2 + ((y - 9) / 3.5) ** 2 <= 1 or ((x - 22) / 6.0) ** 2 + (
        (y - 7) / 3.0
    ) ** 2 <= 1:
        return 1
    return 0


GLYPHS = {
    "A": [".##.", "#..#", "#..#", "####", "#..#", "#..#", "#..#"],
    "B": ["###.", "#..#", "#..#", "###.", "#..#", "#..#", "###."],
    "C": [".###", "#...", "#...", "#...", "#...", "#...", ".###"],
    "D": ["###.", "#..#", "#..#", "#..#", "#..#", "#..#", "###."],
    "E": ["####", "#...", "#...", "###.", "#...", "#...", "####"],
    "F": ["####", "#...", "#...", "###.", "#...", "#...", "#..."],
    "G": [".###", "#...", "#...", "#.##", "#..#", "#..#", ".###"],
    "H": ["#..#", "#..#", "#..#", "####", "#..#", "#..#", "#..#"],
    "I": ["###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    "J": ["..##", "...#", "...#", "...#", "#..#", "#..#", ".##."],
    "K": ["#..#", "#.#.", "##..", "##..", "#.#.", "#..#", "#..#"],
    "L": ["#...", "#...", "#...", "#...", "#...", "#...", "####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#..#", "##.#", "##.#", "#.##", "#.##", "#..#", "#..#"],
    "O": [".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."],
    "P": ["###.", "#..#", "#..#", "###.", "#...", "#...", "#..."],
    "Q": [".##.", "#..#", "#..#", "#..#", "#..#", "#.#.", ".#.#"],
    "R": ["###.", "#..#", "#..#", "###.", "#.#.", "#..#", "#..#"],
    "S": [".###", "#...", "#...", ".##.", "...#", "...#", "###."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#..#", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "Z": ["####", "...#", "..#.", ".#..", "#...", "#...", "####"],
    "0": [".##.", "#..#", "#.##", "##.#", "#..#", "#..#", ".##."],
    "1": [".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"],
    "2": [".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"],
    "3": ["###.", "...#", "...#", ".##.", "...#", "...#", "###."],
    "4": ["#..#", "#..#", "#..#", "####", "...#", "...#", "...#"],
    "5": ["####", "#...", "#...", "###.", "...#", "...#", "###."],
    "6": [".##.", "#...", "#...", "###.", "#..#", "#..#", ".##."],
    "7": ["####", "...#", "...#", "..#.", ".#..", ".#..", ".#.."],
    "8": [".##.", "#..#", "#..#", ".##.", "#..#", "#..#", ".##."],
    "9": [".##.", "#..#", "#..#", ".###", "...#", "...#", ".##."],
    ".": [".", ".", ".", ".", ".", ".", "#"],
    ",": ["..", "..", "..", "..", "..", ".#", ".#", "#."],
    "!": ["#", "#", "#", "#", "#", ".", "#"],
    "?": [".##.", "#..#", "...#", "..#.", ".#..", "....", ".#.."],
    "-": ["...", "...", "...", "###"],
    ":": [".", "#", ".", ".", ".", "#"],
    "'": ["#", "#"],
    "(": [".#", "#.", "#.", "#.", "#.", "#.", ".#"],
    ")": ["#.", ".#", ".#", ".#", ".#", ".#", "#."],
}

FONT_HEIGHT = 8
# Blank columns after the last glyph: a whole cell, which the space character is taken from.
FONT_TRAILING = 8
FONT_COLOURS = [(0, 0, 0), (255, 255, 255), (160, 160, 160)]


def glyph_columns(rows):
    width = len(rows[0])
    columns = []
    for x in range(width):
        column = [1 if y < len(rows) and rows[y][x] == "#" else 0 for y in range(FONT_HEIGHT)]
        assert any(column), "a blank column would split the glyph"
        columns.append(column)
    return columns


def font_image():
    columns = []
    for name, rows in GLYPHS.items():
        assert all(len(row) == len(rows[0]) for row in rows), name
        if columns:
            columns.append([0] * FONT_HEIGHT)
        columns += glyph_columns(rows)
    columns += [[0] * FONT_HEIGHT] * FONT_TRAILING
    return [[column[y] for column in columns] for y in range(FONT_HEIGHT)]


def write_palette(name, colours, count):
    with open(name, "w", newline="\n") as pal:
        pal.write("JASC-PAL\n0100\n%d\n" % count)
        for red, green, blue in colours + [(0, 0, 0)] * (count - len(colours)):
            pal.write("%d %d %d\n" % (red, green, blue))


def write_raw(name, rows):
    with open(name, "wb") as raw:
        raw.write(bytes(pixel for row in rows for pixel in row))


def main():
    picture = [[picture_pixel(x, y) for x in range(PICTURE_WIDTH)] for y in range(PICTURE_HEIGHT)]
    write_raw("picture.raw", picture)
    write_palette("picture.pal", PICTURE_COLOURS, 16)
    font = font_image()
    write_raw("font.raw", font)
    write_palette("font.pal", FONT_COLOURS, 16)
    with open("font_replies.txt", "w", newline="\n") as replies:
        # One name per glyph, "n" to keep the glyphs left-aligned, then Enter per sheet row.
        replies.write("".join(name + "\n" for name in GLYPHS) + "n\n" + "\n" * 4)
    print("picture.raw: %dx%d, font.raw: %dx%d, %d glyphs"
          % (PICTURE_WIDTH, PICTURE_HEIGHT, len(font[0]), FONT_HEIGHT, len(GLYPHS)))


if __name__ == "__main__":
    main()
