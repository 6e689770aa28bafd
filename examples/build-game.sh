#!/bin/sh
# Builds the game example into OUT_DIR: converts its PNG art and the first example's font with
# pelkor, assembles the program with vorn (game.bin, game.smc, game.lst, game.sym) and, when an
# emulator core is installed, runs the ROM headless with the walker led right and down for a
# second and saves the last frame as game.png.
#
# Usage: build-game.sh BUILD_DIR OUT_DIR
# The programs are taken from BUILD_DIR; the variables VORN, PELKOR and SNES_SHOT name other
# ones, and an empty SNES_SHOT skips the screenshot.
set -eu

# shellcheck source-path=SCRIPTDIR source=programs.sh
. "$(dirname "$0")/programs.sh"
frames=120
input=30-89:right+down

if [ ! -x "$pelkor" ]; then
    echo "$0: $pelkor is not a program" >&2
    exit 2
fi
cd "$out"
run_pelkor() {
    if ! run_log=$("$pelkor" "$@"); then
        printf '%s\n' "$run_log" >&2
        echo "pelkor $* failed" >&2
        exit 1
    fi
}
# The park as background tiles and map, the walker as a sprite sheet kept in grid order.
cp "$here/game/art/park.png" "$here/game/art/walker.png" .
rm -f park.chr park.map park.rgb walker.chr walker.rgb
run_pelkor park.png 4 </dev/null
run_pelkor --sprite walker.png 4 </dev/null
# The font as the first example converts it (examples/art/convert.sh).
cp "$here/art/font.raw" "$here/art/font.pal" .
font_width=$(( $(wc -c <font.raw) / 8 )) # the font image is 8 rows tall
run_pelkor -f8 font "$font_width" 4 <"$here/art/font_replies.txt"
rm park.png walker.png font.raw font.pal
for file in park.chr park.map park.rgb walker.chr walker.rgb font.chr font.rgb font.fnt; do
    echo "wrote $out/$file"
done

# The outputs go beside the source, so vorn works on copies in the output directory.
# The game shares the register names and macros of the first example.
cp "$here"/game/*.asm "$here"/game/*.s "$here/demo/hardware.s" "$here/demo/macros.s" .
assemble game --fix-checksum

screenshot game --input "$input"
