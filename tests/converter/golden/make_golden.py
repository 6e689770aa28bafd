#!/usr/bin/env python3
"""Writes the golden test image (small.raw, small.pal) and the tile, map and colour files
expected from converting it at every depth (small_<depth>.chr/.map/.rgb, depth 7 = Mode 7).

The expected files come from this independent, deliberately plain model of the SNES layouts,
not from the converter itself. Run it from this directory: python3 make_golden.py
"""

WIDTH, HEIGHT = 20, 16  # a 3 x 2 grid whose right column holds half-width tiles


def tile_a(x, y):
    return (x * 37 + y * 11 + 5) & 0xFF


def tile_b(x, y):
    return (x * 3 + y * 29 + 200) & 0xFF


def tile_c(x, y):
    return (x * 53 + y * 7 + 1) & 0xFF


def pixel(x, y):
    column, row, tx, ty = x // 8, y // 8, x % 8, y % 8
    if column == 0:
        value = tile_a(tx, ty)
        # The lower copy of A differs in bit 7 of one pixel: equal below 8 bitplanes.
        if row == 1 and (tx, ty) == (3, 3):
            value ^= 0x80
        return value
    if column == 1:
        return tile_b(tx, ty)  # an exact duplicate below
    value = tile_c(tx, ty)
    # The lower copy of C differs in bit 2 of one pixel: equal only at 2 bitplanes.
    if row == 1 and (tx, ty) == (1, 6):
        value ^= 0x04
    return value


def image():
    return [[pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]


def palette_lines():
    return ["%d %d %d" % (i, 255 - i, (i * 7) % 256) for i in range(256)]


def tiles_of(img):
    """8 x 8 pixel blocks row by row, with pixels outside the image as 0."""
    tiles = []
    for row in range(2):
        for column in range(3):
            tile = []
            for ty in range(8):
                for tx in range(8):
                    x, y = column * 8 + tx, row * 8 + ty
                    tile.append(img[y][x] if x < WIDTH and y < HEIGHT else 0)
            tiles.append(tile)
    return tiles


def plane_byte(tile, plane, ty):
    value = 0
    for tx in range(8):
        if tile[ty * 8 + tx] >> plane & 1:
            value |= 0x80 >> tx
    return value


def planar_bytes(tile, depth):
    pairs = {4: [(0, 1), (2, 3)], 8: [(0, 1), (2, 3), (4, 5), (6, 7)]}.get(depth, [(0, 1)])
    out = []
    for low, high in pairs:
        for ty in range(8):
            out += [plane_byte(tile, low, ty), plane_byte(tile, high, ty)]
    return out


def convert(depth):
    mode7 = depth == 7
    bits = 8 if mode7 else depth
    mask = (1 << bits) - 1
    distinct, keys, entries = [], [], []
    for tile in tiles_of(image()):
        key = [p & mask for p in tile]
        if key not in keys:
            keys.append(key)
            distinct.append(tile)
        entries.append(keys.index(key))
    chr_bytes = []
    for tile in distinct:
        chr_bytes += tile if mode7 else planar_bytes(tile, depth)
    map_bytes = [3, 2]
    for entry in entries:
        map_bytes += [entry & 0xFF] if mode7 else [entry & 0xFF, entry >> 8]
    rgb = []
    for line in palette_lines()[: 1 << bits]:
        r, g, b = (int(v) for v in line.split())
        word = (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10
        rgb += [word & 0xFF, word >> 8]
    return bytes(chr_bytes), bytes(map_bytes), bytes(rgb), len(distinct)


def main():
    with open("small.raw", "wb") as raw:
        raw.write(bytes(p for row in image() for p in row))
    with open("small.pal", "w", newline="\n") as pal:
        pal.write("JASC-PAL\n0100\n256\n" + "\n".join(palette_lines()) + "\n")
    for depth in (2, 3, 4, 5, 6, 7, 8):
        chr_bytes, map_bytes, rgb, count = convert(depth)
        for extension, data in (("chr", chr_bytes), ("map", map_bytes), ("rgb", rgb)):
            with open("small_%d.%s" % (depth, extension), "wb") as out:
                out.write(data)
        print("depth %d: %d distinct tiles" % (depth, count))


if __name__ == "__main__":
    main()
